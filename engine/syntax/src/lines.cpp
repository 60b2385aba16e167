#include "morvane/syntax/lines.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

#include "chars.hpp"

namespace morvane::syntax {
namespace {

bool is_line_terminator(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A character boundary as the decoder reads the text (a stray byte is a character).
bool is_boundary(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos >= text.size()) return true;
  const std::size_t start = chars::prev_boundary(text, pos);
  std::size_t len = 0;
  chars::decode(text, start, &len);
  return start + len == pos;
}

}  // namespace

std::vector<Line> lines_from(std::uint64_t byte_offset, std::uint64_t utf16_offset,
                             std::string_view text) {
  std::vector<Line> out;
  std::uint64_t utf16 = utf16_offset;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 0;
    const char32_t c = chars::decode(text, i, &len);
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

Lines::Lines(std::string text) {
  auto inner = std::make_shared<Inner>();
  inner->lines = lines(text);
  // Stops only where a line runs long; ordinary text gets none.
  const auto& ls = inner->lines;
  for (std::size_t l = 0; l < ls.size(); ++l) {
    const std::size_t end = l + 1 < ls.size() ? ls[l + 1].byte : text.size();
    if (end - ls[l].byte <= kStopEvery) continue;
    std::size_t i = ls[l].byte;
    std::size_t last = i;
    std::uint64_t column = 0;
    while (i < end) {
      if (i - last >= kStopEvery) {
        inner->stops.push_back(Stop{i, column});
        last = i;
      }
      std::size_t len = 0;
      chars::decode(text, i, &len);
      i += len;
      ++column;
    }
  }
  inner->text = std::move(text);
  inner_ = std::move(inner);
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
