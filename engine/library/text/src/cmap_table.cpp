#include <algorithm>

#include "tables.hpp"

namespace morvane::library::text {
namespace {

constexpr std::uint32_t kCodeSpace = 0x110000;
// A subtable cannot map more distinct code points than there are; overlapping or
// repeated segments past this many single look-ups in all subtables together are cut,
// so work stays bounded.
constexpr std::uint32_t kLookupBudget = 2 * kCodeSpace;

// The mapped code points as ranges, gathered in table order and merged once at the end.
// Subtables list their code points in ascending order, so most additions extend the
// last range; a face costs what it maps, not the size of the code space.
class CodeSet {
 public:
  void set(std::uint32_t c) { set_range(c, c); }
  // [lo, hi], clamped to the code space.
  void set_range(std::uint32_t lo, std::uint32_t hi) {
    if (lo >= kCodeSpace) return;
    hi = std::min(hi, kCodeSpace - 1);
    if (lo > hi) return;
    if (!ranges_.empty() && ranges_.back().lo <= lo && lo <= ranges_.back().hi + 1) {
      ranges_.back().hi = std::max(ranges_.back().hi, hi);
      return;
    }
    ranges_.push_back({lo, hi});
    // Disjoint ranges in a code space this size are few; hostile tables that repeat
    // themselves are merged down before they grow the list far.
    if (ranges_.size() >= merged_at_ * 2 + 4096) merge();
  }
  Coverage coverage() {
    merge();
    std::vector<std::uint32_t> runs;
    runs.reserve(ranges_.size() * 2);
    std::uint32_t cursor = 0;  // the first code point not yet in a gap or a run
    for (const Range& r : ranges_) {
      runs.push_back(r.lo - cursor);
      runs.push_back(r.hi - r.lo + 1);
      cursor = r.hi + 1;
    }
    return Coverage::from_runs(std::move(runs));
  }

 private:
  struct Range {
    std::uint32_t lo, hi;
  };
  void merge() {
    std::sort(ranges_.begin(), ranges_.end(),
              [](const Range& a, const Range& b) { return a.lo < b.lo; });
    std::size_t n = 0;
    for (const Range& r : ranges_) {
      if (n > 0 && r.lo <= ranges_[n - 1].hi + 1) {
        ranges_[n - 1].hi = std::max(ranges_[n - 1].hi, r.hi);
      } else {
        ranges_[n++] = r;
      }
    }
    ranges_.resize(n);
    merged_at_ = n;
  }
  std::vector<Range> ranges_;
  std::size_t merged_at_ = 0;
};

void format0(const ByteReader& r, CodeSet& set, std::uint32_t& budget) {
  if (budget < 256) return;
  budget -= 256;
  for (std::uint32_t c = 0; c < 256; ++c) {
    auto g = r.u8(6 + c);
    if (!g) return;
    if (*g != 0) set.set(c);
  }
}

void format4(const ByteReader& r, CodeSet& set, std::uint32_t& budget) {
  auto seg_x2 = r.u16(6);
  if (!seg_x2) return;
  const std::size_t segs = *seg_x2 / 2;
  const std::size_t ends = 14, starts = 16 + segs * 2, deltas = 16 + segs * 4,
                    ranges = 16 + segs * 6;
  if (!r.slice(ends, ranges + segs * 2 - ends)) return;
  for (std::size_t i = 0; i < segs; ++i) {
    if (budget == 0) return;
    --budget;
    const std::uint32_t end = *r.u16(ends + i * 2), start = *r.u16(starts + i * 2);
    const std::uint16_t delta = *r.u16(deltas + i * 2);
    const std::size_t range_at = ranges + i * 2;
    const std::uint16_t range_offset = *r.u16(range_at);
    if (start > end) continue;
    if (range_offset == 0) {
      // The one code point of the segment whose glyph wraps to 0 stays unmapped.
      const std::uint32_t zero = static_cast<std::uint16_t>(-delta);
      if (zero >= start && zero <= end) {
        if (zero > start) set.set_range(start, zero - 1);
        if (zero < end) set.set_range(zero + 1, end);
      } else {
        set.set_range(start, end);
      }
      continue;
    }
    for (std::uint32_t c = start; c <= end; ++c) {
      if (budget == 0) return;
      --budget;
      auto g = r.u16(range_at + range_offset + 2 * (c - start));
      if (!g) break;
      if (*g != 0 && static_cast<std::uint16_t>(*g + delta) != 0) set.set(c);
    }
  }
}

void format6(const ByteReader& r, CodeSet& set, std::uint32_t& budget) {
  auto first = r.u16(6), count = r.u16(8);
  if (!first || !count) return;
  const std::uint32_t n = std::min<std::uint32_t>(*count, budget);
  budget -= n;
  for (std::uint32_t i = 0; i < n; ++i) {
    auto g = r.u16(10 + i * 2);
    if (!g) return;
    if (*g != 0) set.set(*first + i);
  }
}

void format10(const ByteReader& r, CodeSet& set, std::uint32_t& budget) {
  auto first = r.u32(12), count = r.u32(16);
  if (!first || !count) return;
  const std::uint32_t n = std::min(*count, budget);
  budget -= n;
  for (std::uint32_t i = 0; i < n; ++i) {
    auto g = r.u16(20 + std::size_t{i} * 2);
    if (!g) return;
    if (*g != 0 && *first + std::uint64_t{i} < kCodeSpace) set.set(*first + i);
  }
}

void format12or13(const ByteReader& r, CodeSet& set, bool many_to_one, std::uint32_t& budget) {
  auto groups = r.u32(12);
  if (!groups) return;
  const std::uint32_t n = std::min(*groups, budget);
  budget -= n;
  for (std::uint64_t i = 0; i < n; ++i) {
    auto rec = r.slice(16 + i * 12, 12);
    if (!rec) return;
    const ByteReader g{*rec};
    const std::uint32_t start = *g.u32(0), end = *g.u32(4), glyph = *g.u32(8);
    if (start > end) continue;
    if (glyph == 0) {
      if (many_to_one) continue;
      if (start < end) set.set_range(start + 1, end);
      continue;
    }
    set.set_range(start, end);
  }
}

bool is_unicode(std::uint16_t platform, std::uint16_t encoding, std::uint16_t format) {
  if (platform == 0) return true;
  if (platform != 3) return false;
  return encoding == 1 || (encoding == 10 && (format == 12 || format == 13));
}

}  // namespace

Coverage read_cmap_coverage(const SfntFace& face) {
  CodeSet set;
  auto bytes = face.table(make_tag('c', 'm', 'a', 'p'));
  if (!bytes) return Coverage();
  const ByteReader r{*bytes};
  auto count = r.u16(2);
  if (!count) return Coverage();
  // Each Unicode subtable once, however many records share it; the union does not
  // depend on the order.
  std::vector<std::pair<std::uint32_t, std::uint16_t>> subtables;  // offset, format
  for (std::size_t i = 0; i < *count; ++i) {
    auto rec = r.slice(4 + i * 8, 8);
    if (!rec) break;
    const ByteReader e{*rec};
    const std::uint16_t platform = *e.u16(0), encoding = *e.u16(2);
    const std::uint32_t offset = *e.u32(4);
    auto format = r.u16(offset);
    if (format && is_unicode(platform, encoding, *format)) subtables.emplace_back(offset, *format);
  }
  std::sort(subtables.begin(), subtables.end());
  subtables.erase(std::unique(subtables.begin(), subtables.end()), subtables.end());
  std::uint32_t budget = kLookupBudget;
  for (const auto& [offset, format] : subtables) {
    // Bounded by the cmap table, not by the subtable's own length field, which large
    // format 4 subtables overflow.
    const ByteReader sub{bytes->substr(offset)};
    switch (format) {
      case 0:
        format0(sub, set, budget);
        break;
      case 4:
        format4(sub, set, budget);
        break;
      case 6:
        format6(sub, set, budget);
        break;
      case 10:
        format10(sub, set, budget);
        break;
      case 12:
        format12or13(sub, set, false, budget);
        break;
      case 13:
        format12or13(sub, set, true, budget);
        break;
      default:
        break;  // 8 and 14 map no code points of their own; 2 is for legacy encodings
    }
  }
  return set.coverage();
}

}  // namespace morvane::library::text
