/*
 * Answers small questions about codepoints, font axes and widths. A coverage is a list of run
 * lengths that alternate between absent and present codepoints, absent first; from_vec builds that
 * list and contains walks it, so both must agree on the order. The other functions keep no state
 * between calls.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "morvane/library/text/info.hpp"

namespace morvane::library::text {

Coverage Coverage::from_vec(std::vector<std::uint32_t> codepoints) {
  // Sorted input without duplicates keeps c at or above the cursor, so the unsigned subtraction
  // below cannot wrap.
  std::sort(codepoints.begin(), codepoints.end());
  codepoints.erase(std::unique(codepoints.begin(), codepoints.end()), codepoints.end());
  std::vector<std::uint32_t> runs;
  std::uint32_t cursor = 0;
  for (std::uint32_t c : codepoints) {
    // The input {3, 4, 7} gives the runs 3, 2, 2, 1. The emptiness test matters for codepoint 0,
    // which equals the initial cursor but has no run to extend yet; it opens with an absent run of
    // length 0.
    if (!runs.empty() && c == cursor) {
      ++runs.back();
    } else {
      runs.push_back(c - cursor);
      runs.push_back(1);
    }
    cursor = c + 1;
  }
  return Coverage(std::move(runs));
}

bool Coverage::contains(std::uint32_t c) const {
  std::uint64_t start = 0;
  bool inside = false;
  for (std::uint32_t n : runs_) {
    if (start <= c && c < start + n) return inside;
    inside = !inside;
    start += n;
  }
  return false;
}

bool is_default_ignorable(char32_t c) {
  struct Range {
    char32_t lo, hi;
  };
  static constexpr auto kRanges = std::to_array<Range>({
      {0x00AD, 0x00AD},
      {0x034F, 0x034F},
      {0x061C, 0x061C},
      {0x115F, 0x1160},
      {0x17B4, 0x17B5},
      {0x180B, 0x180F},
      {0x200B, 0x200F},
      {0x202A, 0x202E},
      {0x2060, 0x206F},
      {0x3164, 0x3164},
      {0xFE00, 0xFE0F},
      {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},
      {0xFFF0, 0xFFF8},
      {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A},
      {0xE0000, 0xE0FFF},
  });
  // The table must stay sorted and free of overlaps, as the one range that can hold c is the last
  // whose lo is not above it. For 0x2065 that is 0x2060 to 0x206F.
  auto it = std::upper_bound(kRanges.begin(), kRanges.end(), c,
                             [](char32_t v, const Range& r) { return v < r.lo; });
  return it != kRanges.begin() && c <= std::prev(it)->hi;
}

// The result points into axes, which must outlive it and not reallocate. If a tag repeats, the
// last axis wins.
StandardAxes StandardAxes::parse(const std::vector<FontAxis>& axes) {
  StandardAxes s;
  const auto is = [](const FontAxis& a, const char* t) {
    return std::equal(a.tag.begin(), a.tag.end(), t);
  };
  for (const auto& a : axes) {
    if (is(a, "ital"))
      s.ital = &a;
    else if (is(a, "slnt"))
      s.slnt = &a;
    else if (is(a, "wght"))
      s.wght = &a;
    else if (is(a, "wdth"))
      s.wdth = &a;
    else if (is(a, "opsz"))
      s.opsz = &a;
  }
  return s;
}

FontStretch FontStretch::from_ratio(double ratio) {
  // A NaN ratio clamps to the narrow end, as a NaN compares below every bound.
  const double r = !(ratio >= 0.5) ? 0.5 : ratio > 2.0 ? 2.0 : ratio;
  return FontStretch{static_cast<std::uint16_t>(r * 1000.0)};
}

FontStretch FontStretch::from_width_class(std::uint16_t width_class) {
  static constexpr std::array<std::uint16_t, 9> kStretch = {500,  625,  750,  875, 1000,
                                                            1125, 1250, 1500, 2000};
  // Class 3 gives 750; a class outside 1 to 9 falls back to 1000.
  if (width_class < 1 || width_class > 9) return FontStretch{1000};
  return FontStretch{kStretch[width_class - 1]};
}

}  // namespace morvane::library::text
