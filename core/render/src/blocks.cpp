// Block hashes, a render's block records and the block diff.

#include "quarnel/render/blocks.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "internal.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/util/bytes16.hpp"
#include "quarnel/util/pages.hpp"

namespace quarnel::render {

// A record is read and written by the hundred thousand: it stays smaller than it was when
// its hash was a std::string.
static_assert(sizeof(BlockHash) == 24 && sizeof(Block) == 40);

void BlockHash::make_large(std::string_view text) {
  char* p = new char[text.size()];
  std::memcpy(p, text.data(), text.size());
  const std::size_t n = text.size();
  std::memcpy(bytes_.data(), &p, sizeof p);
  std::memcpy(bytes_.data() + sizeof p, &n, sizeof n);
  bytes_[kTag] = kLarge;
}

namespace {

constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kPrime = 0x100000001b3ULL;

// One FNV-1a step. The xor changes the low byte of the hash only: on x86-64 the byte is
// xored from memory straight into it, two instructions a byte where a zero-extending load,
// a xor and the multiply take three.
inline std::uint64_t fnv_step(std::uint64_t h, const unsigned char* byte) {
#if defined(__x86_64__) && defined(__GNUC__)
  __asm__("xorb %1, %b0" : "+r"(h) : "m"(*byte));
  return h * kPrime;
#else
  return (h ^ *byte) * kPrime;
#endif
}

std::uint64_t fnv(std::uint64_t h, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size(); ++i) h = fnv_step(h, p + i);
  return h;
}

// The eight hex digits of `x`, most significant first, as the bytes of a word in memory
// order: the nibbles are spread one to a byte and turned into digits side by side.
inline std::uint64_t hex8(std::uint32_t x) {
  std::uint64_t v = x;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFULL;
  v = (v | (v << 8)) & 0x00FF00FF00FF00FFULL;
  v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0FULL;  // byte k holds nibble k, the lowest first
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  // Bit 4 of a nibble plus 6 is set from 10 up: those digits are letters.
  const std::uint64_t letters = ((v + 6 * kOnes) >> 4) & kOnes;
  v += '0' * kOnes + letters * ('a' - '0' - 10);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// A hash as block hashes are written: 16 lowercase hex digits.
inline void hex16(std::uint64_t h, char* out) {
  const std::uint64_t high = hex8(static_cast<std::uint32_t>(h >> 32));
  const std::uint64_t low = hex8(static_cast<std::uint32_t>(h));
  std::memcpy(out, &high, 8);
  std::memcpy(out + 8, &low, 8);
}

BlockHash hex16(std::uint64_t h) {
  char digits[16];
  hex16(h, digits);
  return BlockHash(std::string_view(digits, sizeof digits));
}

// Bytes whose block hash is wanted: FNV-1a 64 of them, then of a LF when `lf`.
struct HashedBytes {
  std::string_view bytes;
  bool lf = false;
};

// The hashes of several byte ranges at once, `hashes[i]` of `ranges[i]`: each hash is a
// chain of dependent multiplies, and four chains side by side keep the multiplier busy.
// Each lane takes the next range when its own is done; they step together over as many
// bytes as the lane nearest its end has left.
void hash_ranges(std::span<const HashedBytes> ranges, std::uint64_t* hashes) {
  constexpr std::size_t kLanes = 4;
  constexpr std::size_t kIdle = SIZE_MAX;
  const unsigned char* at[kLanes];
  std::size_t left[kLanes];
  std::uint64_t h[kLanes];
  std::size_t of[kLanes];
  std::size_t next = 0;
  auto take = [&](std::size_t lane) {
    const std::string_view b = ranges[next].bytes;
    at[lane] = reinterpret_cast<const unsigned char*>(b.data());
    left[lane] = b.size();
    h[lane] = kOffsetBasis;
    of[lane] = next++;
  };
  auto done = [&](std::size_t lane) {
    std::uint64_t v = h[lane];
    if (ranges[of[lane]].lf) v = (v ^ '\n') * kPrime;
    hashes[of[lane]] = v;
  };
  std::size_t lanes = 0;
  while (lanes < kLanes && next < ranges.size()) take(lanes++);
  bool full = lanes == kLanes;
  while (full) {
    const std::size_t step = std::min(std::min(left[0], left[1]), std::min(left[2], left[3]));
    // The lanes in locals, eight bytes a round: the loop's own steps are a small part.
    const unsigned char *a0 = at[0], *a1 = at[1], *a2 = at[2], *a3 = at[3];
    std::uint64_t h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3];
    for (const unsigned char* stop = a0 + (step & ~std::size_t{7}); a0 != stop;
         a0 += 8, a1 += 8, a2 += 8, a3 += 8) {
      for (std::size_t k = 0; k < 8; ++k) {
        h0 = fnv_step(h0, a0 + k);
        h1 = fnv_step(h1, a1 + k);
        h2 = fnv_step(h2, a2 + k);
        h3 = fnv_step(h3, a3 + k);
      }
    }
    for (std::size_t k = 0; k < (step & 7); ++k) {
      h0 = fnv_step(h0, a0 + k);
      h1 = fnv_step(h1, a1 + k);
      h2 = fnv_step(h2, a2 + k);
      h3 = fnv_step(h3, a3 + k);
    }
    h[0] = h0, h[1] = h1, h[2] = h2, h[3] = h3;
    for (std::size_t l = 0; l < kLanes; ++l) {
      at[l] += step;
      left[l] -= step;
      // A finished lane takes the next range, which may be empty too; with none left, the
      // lanes still busy finish one at a time.
      while (left[l] == 0 && of[l] != kIdle) {
        done(l);
        if (next < ranges.size()) {
          take(l);
        } else {
          of[l] = kIdle;
          full = false;
        }
      }
    }
  }
  for (std::size_t l = 0; l < lanes; ++l) {
    if (of[l] == kIdle) continue;
    std::uint64_t v = h[l];
    for (std::size_t i = 0; i < left[l]; ++i) v = fnv_step(v, at[l] + i);
    h[l] = v;
    done(l);
  }
}

// Where the line `count` lines after the one at `from` starts, in a text with LF endings
// only (its end when it has fewer). Lines are a few dozen bytes: the LFs are counted 64
// bytes at a time, and the one sought found in the stretch that holds it.
std::size_t skip_lfs(std::string_view text, std::size_t from, std::uint64_t count) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t at = from;
  if (count == 0) return at;
  // Most blocks stand a blank line after the one before: that line is found first.
  if (at < n && p[at] == '\n') {
    if (--count == 0) return at + 1;
    ++at;
  }
#if defined(__SSE2__)
  auto eq = [&](std::size_t k) { return util::bytes16::load(p + at + k) == '\n'; };
  while (n - at >= 64) {
    const auto e0 = eq(0), e1 = eq(16), e2 = eq(32), e3 = eq(48);
    // Each lane of a compare is 0 or -1: four summed and negated are 0 to 4 a lane, the two
    // halves added 0 to 8 a byte, and one multiply sums a half's bytes into its top byte.
    const auto lanes = -(e0 + e1 + e2 + e3);
    std::uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    const std::uint64_t here = ((halves[0] + halves[1]) * 0x0101010101010101ULL) >> 56;
    if (here < count) {
      count -= here;
      at += 64;
      continue;
    }
    // The LF sought is among these: one bit a byte, the ones before it dropped.
    auto bits = [](auto e) { return static_cast<std::uint64_t>(util::bytes16::lane_bits(e)); };
    std::uint64_t found = bits(e0) | bits(e1) << 16 | bits(e2) << 32 | bits(e3) << 48;
    while (--count > 0) found &= found - 1;
    return at + static_cast<std::size_t>(std::countr_zero(found)) + 1;
  }
  while (n - at >= 16) {
    unsigned found = util::bytes16::lane_bits(eq(0));
    for (; found != 0; found &= found - 1)
      if (--count == 0) return at + static_cast<std::size_t>(std::countr_zero(found)) + 1;
    at += 16;
  }
#endif
  for (; at < n; ++at)
    if (p[at] == '\n' && --count == 0) return at + 1;
  return n;
}

// Where lines start in a text with LF endings only. The top-level blocks mostly come in
// document order, so a cursor moves forward from one to the next and every byte is
// counted once. A block behind it (an AsciiDoc footnote, on its reference's lines) is
// found from a mark the cursor left every few kilobytes; should such searches walk more
// than the text's length, a list of every line's start answers the rest (8 bytes a line,
// not taken for blocks in order).
class LfLines {
 public:
  explicit LfLines(std::string_view text) : text_(text) {}

  // The bytes of lines [first, last] (from 1) with their LFs; none past the text's end.
  std::string_view lines(std::uint64_t first, std::uint64_t last) {
    first = std::max<std::uint64_t>(first, 1);
    Place s, e;
    if (first >= end_.line) {
      s = advance(end_, first);
      e = last >= first ? advance(s, last + 1) : s;
      start_ = s;
      end_ = e;
      if (e.at - marks_.back().at >= kMarkSpacing) marks_.push_back(e);
    } else {
      s = behind(first);
      e = last >= first ? walk(s, last + 1) : s;
      found_ = s;
    }
    return text_.substr(s.at, e.at - s.at);
  }

 private:
  // Where line `line` starts: the text's end past its last line.
  struct Place {
    std::uint64_t line = 1;
    std::size_t at = 0;
  };
  static constexpr std::size_t kMarkSpacing = 4096;

  Place advance(Place from, std::uint64_t line) const {
    return {line, skip_lfs(text_, from.at, line - from.line)};
  }

  Place behind(std::uint64_t line) {
    if (!starts_.empty()) return indexed(line);
    // The last mark at or before the line, or a nearer place found lately.
    auto mark = std::upper_bound(marks_.begin(), marks_.end(), line,
                                 [](std::uint64_t l, const Place& m) { return l < m.line; });
    Place from = *(mark - 1);
    for (const Place& p : {start_, found_})
      if (p.line <= line && p.line > from.line) from = p;
    return walk(from, line);
  }

  Place walk(Place from, std::uint64_t line) {
    if (!starts_.empty()) return indexed(line);
    const Place to = advance(from, line);
    walked_ += to.at - from.at;
    if (walked_ > text_.size()) {
      starts_.push_back(0);
      for (std::size_t at = 0; (at = text_.find('\n', at)) != std::string_view::npos;)
        if (++at < text_.size()) starts_.push_back(at);
    }
    return to;
  }

  Place indexed(std::uint64_t line) const {
    return {line, line - 1 < starts_.size() ? starts_[line - 1] : text_.size()};
  }

  std::string_view text_;
  Place start_, end_;  // the last block in order
  Place found_;        // the last block found behind it
  std::vector<Place> marks_{Place{}};
  std::size_t walked_ = 0;
  std::vector<std::size_t> starts_;
};

// The lines of a text with CR line endings too, as source_lines() cuts them, read forward
// from a cursor. The list of every line takes 16 bytes a line, more than any other record
// of a render; the top-level blocks start in document order, so their lines are found
// without it.
class CrLines {
 public:
  explicit CrLines(std::string_view text) : text_(text) {}

  // Moves to line `number` (from 1); false when that is behind the cursor.
  bool seek(std::uint64_t number) {
    if (number < number_) return false;
    while (number_ < number && at_ < text_.size()) {
      (void)line_at(at_, at_);
      ++number_;
    }
    if (number_ < number) number_ = number;  // past the last line
    return true;
  }
  // The lines from the cursor's to `last`, without moving the cursor.
  void lines_to(std::uint64_t last, std::vector<std::string_view>& lines) const {
    std::size_t at = at_;
    for (std::uint64_t n = number_; n <= last && at < text_.size(); ++n)
      lines.push_back(line_at(at, at));
  }

 private:
  // The line that starts at `from`, and in `next` where the one after it starts.
  std::string_view line_at(std::size_t from, std::size_t& next) const {
    std::size_t end = text_.find_first_of("\r\n", from);
    if (end == std::string_view::npos) {
      next = text_.size();
      return text_.substr(from);
    }
    next = end + 1;
    if (text_[end] == '\r' && next < text_.size() && text_[next] == '\n') ++next;
    return text_.substr(from, end - from);
  }

  std::string_view text_;
  std::uint64_t number_ = 1;
  std::size_t at_ = 0;  // where line number_ starts
};

void collect_cr_blocks(std::span<const detail::BlockLines> spans, std::string_view text,
                       std::vector<Block>& out) {
  CrLines cursor(text);
  bool in_order = true;
  std::vector<std::string_view> all;  // every line, cut once a block starts out of order
  std::vector<std::string_view> lines;
  for (const detail::BlockLines& span : spans) {
    const std::uint64_t first = std::max<std::uint64_t>(span.start, 1);
    const std::uint64_t end = span.last;
    if (in_order) in_order = cursor.seek(first);
    if (in_order) {
      lines.clear();
      cursor.lines_to(end, lines);
      out.push_back(render::block(lines, 1, end - first + 1, 1));
      out.back().start_line = span.start;
      out.back().end_line = end;
      continue;
    }
    if (all.empty()) all = parse::source_lines(text);
    out.push_back(render::block(all, span.start, end, 1));
  }
}

}  // namespace

namespace detail {

void collect_blocks(std::span<const BlockLines> spans, std::string_view text,
                    std::vector<Block>& out) {
  out.reserve(out.size() + spans.size());
  // All of it is written: mapped in at once.
  util::pages::populate(out.data() + out.size(), spans.size() * sizeof(Block));
  if (text.find('\r') != std::string_view::npos) return collect_cr_blocks(spans, text, out);

  LfLines lines(text);
  // Hashed a batch at a time, several side by side; each record is made once its hash is
  // known, with its digits written straight into its text.
  constexpr std::size_t kBatch = 512;
  std::array<HashedBytes, kBatch> batch;
  std::array<std::uint64_t, kBatch> hashes;
  for (std::size_t from = 0; from < spans.size(); from += kBatch) {
    const std::span<const BlockLines> part =
        spans.subspan(from, std::min(kBatch, spans.size() - from));
    for (std::size_t i = 0; i < part.size(); ++i) {
      const std::string_view bytes = lines.lines(part[i].start, part[i].last);
      batch[i] = {bytes, !bytes.empty() && bytes.back() != '\n'};
    }
    hash_ranges(std::span(batch.data(), part.size()), hashes.data());
    for (std::size_t i = 0; i < part.size(); ++i)
      out.emplace_back(hex16(hashes[i]), part[i].start, part[i].last);
  }
}

}  // namespace detail

BlockHash hash_lines(std::span<const std::string_view> lines) {
  std::uint64_t h = kOffsetBasis;
  for (std::string_view line : lines) h = (fnv(h, line) ^ '\n') * kPrime;
  return hex16(h);
}

Block block(std::span<const std::string_view> lines, std::uint64_t start_line,
            std::uint64_t end_line, std::uint64_t end_column) {
  const std::uint64_t end = detail::last_line(start_line, end_line, end_column);
  std::uint64_t first = std::max<std::uint64_t>(start_line, 1);
  std::uint64_t last = std::min<std::uint64_t>(end, lines.size());
  std::span<const std::string_view> hashed;
  if (first <= last) hashed = lines.subspan(first - 1, last - first + 1);
  return Block{hash_lines(hashed), start_line, end};
}

namespace {

// Myers' linear-space search (the middle snake, divide and conquer). Marks the changed
// items of each side; the recursion depth is logarithmic in the edit distance.
class Search {
 public:
  Search(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, std::size_t limit)
      : a_(a), b_(b), del_(a.size(), 0), ins_(b.size(), 0), limit_(limit) {
    std::size_t reach = std::min((a.size() + b.size() + 1) / 2, limit / 2 + 2) + 2;
    off_ = static_cast<std::ptrdiff_t>(reach);
    vf_.assign(2 * reach + 1, 0);
    vb_.assign(2 * reach + 1, 0);
  }

  void run() { compare(0, a_.size(), 0, b_.size(), true); }
  std::vector<char>& deleted() { return del_; }
  std::vector<char>& inserted() { return ins_; }

 private:
  struct Snake {
    std::size_t x, y, u, v;
  };

  void compare(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1, bool top) {
    while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) ++a0, ++b0;
    while (a0 < a1 && b0 < b1 && a_[a1 - 1] == b_[b1 - 1]) --a1, --b1;
    if (a0 == a1) {
      std::fill(ins_.begin() + static_cast<std::ptrdiff_t>(b0),
                ins_.begin() + static_cast<std::ptrdiff_t>(b1), 1);
      return;
    }
    if (b0 == b1) {
      std::fill(del_.begin() + static_cast<std::ptrdiff_t>(a0),
                del_.begin() + static_cast<std::ptrdiff_t>(a1), 1);
      return;
    }
    std::optional<Snake> s = middle_snake(a0, a1, b0, b1, top ? limit_ : SIZE_MAX);
    if (!s) {
      // Too far apart: the whole middle is one replacement.
      std::fill(del_.begin() + static_cast<std::ptrdiff_t>(a0),
                del_.begin() + static_cast<std::ptrdiff_t>(a1), 1);
      std::fill(ins_.begin() + static_cast<std::ptrdiff_t>(b0),
                ins_.begin() + static_cast<std::ptrdiff_t>(b1), 1);
      return;
    }
    compare(a0, s->x, b0, s->y, false);
    compare(s->u, a1, s->v, b1, false);
  }

  std::optional<Snake> middle_snake(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1,
                                    std::size_t limit) {
    const auto n = static_cast<std::ptrdiff_t>(a1 - a0);
    const auto m = static_cast<std::ptrdiff_t>(b1 - b0);
    const std::ptrdiff_t delta = n - m;
    const bool odd = (delta & 1) != 0;
    const std::ptrdiff_t max = (n + m + 1) / 2;
    auto vf = [&](std::ptrdiff_t k) -> std::ptrdiff_t& {
      return vf_[static_cast<std::size_t>(k + off_)];
    };
    auto vb = [&](std::ptrdiff_t k) -> std::ptrdiff_t& {
      return vb_[static_cast<std::size_t>(k + off_)];
    };
    vf(1) = 0;
    vb(1) = 0;
    for (std::ptrdiff_t d = 0; d <= max; ++d) {
      if (d > 0 && static_cast<std::size_t>(2 * d - 1) > limit) return std::nullopt;
      for (std::ptrdiff_t k = -d; k <= d; k += 2) {
        std::ptrdiff_t x = k == -d || (k != d && vf(k - 1) < vf(k + 1)) ? vf(k + 1) : vf(k - 1) + 1;
        std::ptrdiff_t y = x - k;
        const std::ptrdiff_t x0 = x, y0 = y;
        while (x < n && y < m &&
               a_[a0 + static_cast<std::size_t>(x)] == b_[b0 + static_cast<std::size_t>(y)])
          ++x, ++y;
        vf(k) = x;
        if (odd && k >= delta - (d - 1) && k <= delta + (d - 1) && x + vb(delta - k) >= n)
          return Snake{a0 + static_cast<std::size_t>(x0), b0 + static_cast<std::size_t>(y0),
                       a0 + static_cast<std::size_t>(x), b0 + static_cast<std::size_t>(y)};
      }
      if (static_cast<std::size_t>(2 * d) > limit) return std::nullopt;
      for (std::ptrdiff_t k = -d; k <= d; k += 2) {
        std::ptrdiff_t x = k == -d || (k != d && vb(k - 1) < vb(k + 1)) ? vb(k + 1) : vb(k - 1) + 1;
        std::ptrdiff_t y = x - k;
        const std::ptrdiff_t x0 = x, y0 = y;
        while (x < n && y < m &&
               a_[a1 - 1 - static_cast<std::size_t>(x)] == b_[b1 - 1 - static_cast<std::size_t>(y)])
          ++x, ++y;
        vb(k) = x;
        if (!odd && delta - k >= -d && delta - k <= d && x + vf(delta - k) >= n)
          return Snake{a1 - static_cast<std::size_t>(x), b1 - static_cast<std::size_t>(y),
                       a1 - static_cast<std::size_t>(x0), b1 - static_cast<std::size_t>(y0)};
      }
    }
    return std::nullopt;  // not reached: a path of at most n + m steps always exists
  }

  std::span<const std::uint32_t> a_, b_;
  std::vector<char> del_, ins_;
  std::vector<std::ptrdiff_t> vf_, vb_;
  std::ptrdiff_t off_ = 0;
  std::size_t limit_;
};

// Slides each run of changed items over equal neighbours when that joins it to the next
// run of its side. Each slide is bounded so that periodic input stays linear.
void compact(std::vector<char>& chg, std::span<const std::uint32_t> items) {
  constexpr std::size_t kMaxSlide = 1'000;
  const std::size_t n = chg.size();
  std::size_t i = 0;
  while (i < n) {
    if (!chg[i]) {
      ++i;
      continue;
    }
    std::size_t s = i, e = i;
    while (e < n && chg[e]) ++e;
    std::size_t us = s, ue = e, steps = 0;
    while (us > 0 && !chg[us - 1] && items[us - 1] == items[ue - 1] && steps < kMaxSlide) {
      --us, --ue, ++steps;
      if (us > 0 && chg[us - 1]) break;
    }
    if (us != s && us > 0 && chg[us - 1]) {
      std::fill(chg.begin() + static_cast<std::ptrdiff_t>(s),
                chg.begin() + static_cast<std::ptrdiff_t>(e), 0);
      std::fill(chg.begin() + static_cast<std::ptrdiff_t>(us),
                chg.begin() + static_cast<std::ptrdiff_t>(ue), 1);
      i = ue;  // the joined run ends here; anything after it is looked at next
      continue;
    }
    std::size_t ds = s, de = e;
    steps = 0;
    while (de < n && !chg[de] && items[de] == items[ds] && steps < kMaxSlide) {
      ++ds, ++de, ++steps;
      if (de < n && chg[de]) break;
    }
    if (de != e && de < n && chg[de]) {
      std::fill(chg.begin() + static_cast<std::ptrdiff_t>(s),
                chg.begin() + static_cast<std::ptrdiff_t>(e), 0);
      std::fill(chg.begin() + static_cast<std::ptrdiff_t>(ds),
                chg.begin() + static_cast<std::ptrdiff_t>(de), 1);
      i = ds;  // look at the joined run again: it may join the one after it
      continue;
    }
    i = e;
  }
}

// Equal items get equal numbers, so the search compares integers instead of texts: a
// block's item is its 16-digit hash, and most of a comparison's time went to memcmp.
struct Numbered {
  std::vector<std::uint32_t> old_ids, new_ids;
  std::size_t distinct = 0;
};

Numbered number_items(std::span<const std::string_view> old_items,
                      std::span<const std::string_view> new_items) {
  Numbered out;
  out.old_ids.reserve(old_items.size());
  out.new_ids.reserve(new_items.size());
  std::unordered_map<std::string_view, std::uint32_t> ids;
  ids.reserve(old_items.size() + new_items.size());
  auto id = [&](std::string_view item) {
    return ids.try_emplace(item, static_cast<std::uint32_t>(ids.size())).first->second;
  };
  for (std::string_view item : old_items) out.old_ids.push_back(id(item));
  for (std::string_view item : new_items) out.new_ids.push_back(id(item));
  out.distinct = ids.size();
  return out;
}

}  // namespace

std::vector<Operation> edit_script(std::span<const std::string_view> old_items,
                                   std::span<const std::string_view> new_items,
                                   std::size_t max_distance) {
  const Numbered items = number_items(old_items, new_items);
  // An item the other side never holds is changed in every edit script, so the search
  // runs only over the items both sides hold: a changed block's new hash is one of a kind,
  // and leaving those out makes the two lists nearly equal. No common subsequence loses
  // anything by it, so the script stays minimal.
  std::vector<std::uint8_t> seen(items.distinct, 0);
  for (std::uint32_t id : items.old_ids) seen[id] |= 1;
  for (std::uint32_t id : items.new_ids) seen[id] |= 2;
  // One side's items both sides hold, and where each stands in the whole list.
  struct Kept {
    std::vector<std::uint32_t> ids;
    std::vector<std::size_t> at;
  };
  auto keep = [&](const std::vector<std::uint32_t>& ids) {
    Kept k;
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (seen[ids[i]] == 3) k.ids.push_back(ids[i]), k.at.push_back(i);
    return k;
  };
  const Kept old_kept = keep(items.old_ids), new_kept = keep(items.new_ids);
  Search search(old_kept.ids, new_kept.ids, max_distance);
  search.run();
  // The others stay marked as changed.
  auto marks = [](const Kept& k, const std::vector<char>& found, std::size_t size) {
    std::vector<char> out(size, 1);
    for (std::size_t i = 0; i < k.at.size(); ++i) out[k.at[i]] = found[i];
    return out;
  };
  std::vector<char> del = marks(old_kept, search.deleted(), items.old_ids.size());
  std::vector<char> ins = marks(new_kept, search.inserted(), items.new_ids.size());
  compact(del, items.old_ids);
  compact(ins, items.new_ids);

  std::vector<Operation> ops;
  const std::size_t n = old_items.size(), m = new_items.size();
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && !del[i] && !ins[j]) {
      std::size_t si = i, sj = j;
      while (i < n && j < m && !del[i] && !ins[j]) ++i, ++j;
      ops.push_back({Operation::Kind::Equal, si, i - si, sj, j - sj});
      continue;
    }
    std::size_t si = i, sj = j;
    while (i < n && del[i]) ++i;
    while (j < m && ins[j]) ++j;
    if (i == si && j == sj) break;  // not reached: the marks always pair up
    Operation::Kind kind = i == si   ? Operation::Kind::Insert
                           : j == sj ? Operation::Kind::Delete
                                     : Operation::Kind::Replace;
    ops.push_back({kind, si, i - si, sj, j - sj});
  }
  return ops;
}

std::vector<ComparedChange> diff_blocks_paired(std::span<const Block> old_blocks,
                                               std::span<const Block> new_blocks) {
  std::vector<std::string_view> a, b;
  a.reserve(old_blocks.size());
  b.reserve(new_blocks.size());
  for (const Block& x : old_blocks) a.push_back(x.hash);
  for (const Block& x : new_blocks) b.push_back(x.hash);

  auto position = [&](std::size_t j) -> std::uint64_t {
    if (j < new_blocks.size()) return new_blocks[j].start_line;
    if (!new_blocks.empty()) return new_blocks.back().end_line + 1;
    return 1;
  };
  std::vector<ComparedChange> out;
  auto removed = [&](std::size_t from, std::size_t to, std::size_t at) {
    std::uint64_t p = position(at);
    out.push_back(
        {BlockChangeKind::Removed, p, p, old_blocks[from].start_line, old_blocks[to - 1].end_line});
  };
  auto added = [&](std::size_t j) {
    out.push_back({BlockChangeKind::Added, new_blocks[j].start_line, new_blocks[j].end_line,
                   std::nullopt, std::nullopt});
  };
  for (const Operation& op : edit_script(a, b)) {
    switch (op.kind) {
      case Operation::Kind::Equal:
        break;
      case Operation::Kind::Insert:
        for (std::size_t k = 0; k < op.new_length; ++k) added(op.new_index + k);
        break;
      case Operation::Kind::Delete:
        removed(op.old_index, op.old_index + op.old_length, op.new_index);
        break;
      case Operation::Kind::Replace: {
        std::size_t k = std::min(op.old_length, op.new_length);
        for (std::size_t t = 0; t < k; ++t) {
          const Block& o = old_blocks[op.old_index + t];
          const Block& nb = new_blocks[op.new_index + t];
          out.push_back(
              {BlockChangeKind::Modified, nb.start_line, nb.end_line, o.start_line, o.end_line});
        }
        for (std::size_t t = k; t < op.new_length; ++t) added(op.new_index + t);
        if (op.old_length > op.new_length)
          removed(op.old_index + k, op.old_index + op.old_length, op.new_index + op.new_length);
        break;
      }
    }
  }
  return out;
}

std::vector<BlockChange> diff_blocks(std::span<const Block> old_blocks,
                                     std::span<const Block> new_blocks) {
  std::vector<BlockChange> out;
  for (const ComparedChange& c : diff_blocks_paired(old_blocks, new_blocks))
    out.push_back({c.kind, c.start_line, c.end_line});
  return out;
}

}  // namespace quarnel::render
