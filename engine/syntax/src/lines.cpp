/*
 * Maps byte offsets to lines and columns and back, using a table of line starts and, for long
 * lines, sparse stops that record a column partway along. Construction scans the whole text; an
 * edit rescans the lines around the change and shifts the later ones, falling back to a full build
 * when the ranges do not fit. Text, line starts and stops sit in one shared block that is filled
 * before it is stored. Columns count decoded characters, while line starts also carry a UTF-16
 * offset. Both tables must stay sorted by byte, because the lookups binary-search them.
 */
#include "morvane/syntax/lines.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

#include "chars.hpp"

namespace morvane::syntax {
namespace {

bool is_line_terminator(char32_t c) {
  // The range covers LF, VT, FF and CR; the rest are NEL and the Unicode line and paragraph
  // separators.
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A character boundary as the decoder reads the text (a stray byte is a character).
bool is_boundary(std::string_view text, std::size_t pos) {
  // An offset past the end also counts as a boundary, so callers must check the range themselves.
  if (pos == 0 || pos >= text.size()) return true;
  const std::size_t start = chars::prev_boundary(text, pos);
  std::size_t len = 0;
  chars::decode(text, start, &len);
  return start + len == pos;
}

}  // namespace

// Returns only the starts that follow a terminator; the line already open at `byte_offset` is left
// to the caller. For "a\r\nb" with both offsets 0 the result is the single entry {3, 3}.
std::vector<Line> lines_from(std::uint64_t byte_offset, std::uint64_t utf16_offset,
                             std::string_view text) {
  std::vector<Line> out;
  std::uint64_t utf16 = utf16_offset;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 0;
    const char32_t c = chars::decode(text, i, &len);
    // Characters above U+FFFF take a surrogate pair in UTF-16.
    utf16 += c > 0xFFFF ? 2 : 1;
    i += len;
    if (!is_line_terminator(c)) continue;
    if (c == '\r' && i < text.size() && text[i] == '\n') {
      ++i;
      ++utf16;
    }
    out.push_back(Line{byte_offset + i, utf16});
  }
  return out;
}

std::vector<Line> lines(std::string_view text) {
  std::vector<Line> out;
  out.reserve(4);
  out.push_back(Line{0, 0});
  for (const Line& l : lines_from(0, 0, text)) out.push_back(l);
  return out;
}

namespace {
constexpr std::size_t kStopEvery = 256;
}  // namespace

namespace {

// The stops of lines [from, to) of `ls` over `text`, appended in order.
template <class Stop>
void add_stops(std::vector<Stop>& stops, const std::vector<Line>& ls, std::string_view text,
               std::size_t from, std::size_t to) {
  // Stops only where a line runs long; ordinary text gets none.
  for (std::size_t l = from; l < to; ++l) {
    const std::size_t end = l + 1 < ls.size() ? ls[l + 1].byte : text.size();
    if (end - ls[l].byte <= kStopEvery) continue;
    std::size_t i = ls[l].byte;
    std::size_t last = i;
    std::uint64_t column = 0;
    while (i < end) {
      // A stop falls on a character boundary at least kStopEvery bytes after the previous one. A
      // 600-byte ASCII line starting at 0 gets stops at 256 and 512.
      if (i - last >= kStopEvery) {
        stops.push_back(Stop{i, column});
        last = i;
      }
      std::size_t len = 0;
      chars::decode(text, i, &len);
      i += len;
      ++column;
    }
  }
}

}  // namespace

Lines::Lines(std::string text) {
  auto inner = std::make_shared<Inner>();
  // Both scans read `text`, so it is moved into the block only after them.
  inner->lines = lines(text);
  add_stops(inner->stops, inner->lines, text, 0, inner->lines.size());
  inner->text = std::move(text);
  inner_ = std::move(inner);
}

// `text` is the whole new text, in which [start, new_end) replaces the old [start, old_end). The
// receiver stays unchanged, since a new block is built for the result.
Lines Lines::edited(std::string text, std::size_t start, std::size_t old_end,
                    std::size_t new_end) const {
  const Inner& old = *inner_;
  const std::size_t old_size = old.text.size();
  if (start > old_end || old_end > old_size || start > new_end || new_end > text.size() ||
      old_size - old_end != text.size() - new_end)
    return Lines(std::move(text));
  const auto& ls = old.lines;
  // Counted again from the last line start before the edit: the terminator ending there
  // lies wholly before it. Kept again from the first old line start whose terminator and
  // the character before it lie wholly after the edit (a terminator takes at most three
  // bytes, and CR LF is one): the lines from there only move.
  std::size_t first = 0;
  while (first + 1 < ls.size() && ls[first + 1].byte < start) ++first;
  std::size_t resume = first + 1;
  while (resume < ls.size() && ls[resume].byte < old_end + 4) ++resume;
  const std::size_t from = ls[first].byte;
  const std::size_t to_old = resume < ls.size() ? ls[resume].byte : old_size;
  // Bytes after the edit move by new_end - old_end. If old bytes 10 to 12 are replaced by five,
  // new_end is 15 and a line start at 20 lands on 23.
  const std::size_t to_new = to_old - old_end + new_end;

  Lines out(std::string{});
  auto inner = std::make_shared<Inner>();
  inner->lines.assign(ls.begin(), ls.begin() + static_cast<std::ptrdiff_t>(first) + 1);
  for (const Line& l :
       lines_from(from, ls[first].utf16, std::string_view(text).substr(from, to_new - from)))
    inner->lines.push_back(l);
  const std::size_t recounted_end = inner->lines.size();
  if (resume < ls.size()) {
    // The recount ends on the resumed line's start, which it found too.
    if (inner->lines.empty() || inner->lines.back().byte != to_new) return Lines(std::move(text));
    // The resumed line start is known in both texts, so its difference gives the UTF-16 shift,
    // which need not equal the byte shift. It is signed because an edit may shrink the text.
    const std::int64_t utf16_shift = static_cast<std::int64_t>(inner->lines.back().utf16) -
                                     static_cast<std::int64_t>(ls[resume].utf16);
    for (std::size_t l = resume + 1; l < ls.size(); ++l)
      inner->lines.push_back(
          Line{ls[l].byte - old_end + new_end,
               static_cast<std::uint64_t>(static_cast<std::int64_t>(ls[l].utf16) + utf16_shift)});
  }
  // Stops: those of the lines before, those of the recounted lines, those after moved.
  for (const Stop& st : old.stops) {
    if (st.byte >= from) break;
    inner->stops.push_back(st);
  }
  // This runs after the shifted lines are appended, because a line's end is read from the next
  // start. The resumed line, at recounted_end - 1, is left out since its old stops are moved
  // below.
  add_stops(inner->stops, inner->lines, text, first,
            resume < ls.size() ? recounted_end - 1 : inner->lines.size());
  // Columns count from the line start, so a moved line keeps them and only the byte changes.
  for (const Stop& st : old.stops)
    if (st.byte >= to_old) inner->stops.push_back(Stop{st.byte - old_end + new_end, st.column});
  inner->text = std::move(text);
  out.inner_ = std::move(inner);
  return out;
}

std::optional<std::size_t> Lines::byte_to_line(std::size_t byte) const {
  if (byte > inner_->text.size()) return std::nullopt;
  const auto& ls = inner_->lines;
  const auto it = std::upper_bound(ls.begin(), ls.end(), byte,
                                   [](std::size_t b, const Line& l) { return b < l.byte; });
  return static_cast<std::size_t>(it - ls.begin()) - 1;
}

std::optional<std::size_t> Lines::byte_to_column(std::size_t byte) const {
  const auto line = byte_to_line(byte);
  if (!line) return std::nullopt;
  const std::string_view text = inner_->text;
  if (!is_boundary(text, byte)) return std::nullopt;
  std::size_t from = inner_->lines[*line].byte;
  std::size_t column = 0;
  const auto& stops = inner_->stops;
  const auto stop = std::upper_bound(stops.begin(), stops.end(), byte,
                                     [](std::size_t b, const Stop& s) { return b < s.byte; });
  // A stop helps only if it lies on this same line, since its column counts from its own line's
  // start. On a long ASCII line from 0, byte 600 starts at stop 512 and decodes just 88
  // characters.
  if (stop != stops.begin() && std::prev(stop)->byte >= from) {
    from = std::prev(stop)->byte;
    column = std::prev(stop)->column;
  }
  for (std::size_t i = from; i < byte; ++column) {
    std::size_t len = 0;
    chars::decode(text, i, &len);
    i += len;
  }
  return column;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> Lines::byte_to_line_column(
    std::size_t byte) const {
  const auto line = byte_to_line(byte);
  const auto column = byte_to_column(byte);
  if (!line || !column) return std::nullopt;
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Values too large for 32 bits are clamped to the maximum instead of wrapping.
  return std::pair{static_cast<std::uint32_t>(std::min(*line, kMax)),
                   static_cast<std::uint32_t>(std::min(*column, kMax))};
}

std::optional<std::size_t> Lines::line_column_to_byte(std::size_t line, std::size_t column) const {
  const auto& ls = inner_->lines;
  if (line >= ls.size()) return std::nullopt;
  const std::string_view text = inner_->text;
  const std::size_t end = line + 1 < ls.size() ? ls[line + 1].byte : text.size();
  std::size_t i = ls[line].byte;
  for (std::size_t stepped = 0; stepped < column; ++stepped) {
    if (i >= end) return std::nullopt;
    std::size_t len = 0;
    chars::decode(text, i, &len);
    i += len;
  }
  return i;
}

}  // namespace morvane::syntax
