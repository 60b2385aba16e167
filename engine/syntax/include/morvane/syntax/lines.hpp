#pragma once
// A line table over a text: byte offsets, UTF-16 offsets, lines and columns.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::syntax {

struct Line {
  std::uint64_t byte = 0;
  std::uint64_t utf16 = 0;
  friend bool operator==(const Line&, const Line&) = default;
};

// The starts of all lines after the first, with byte offsets moved by `byte_offset` and
// UTF-16 offsets counted from `utf16_offset`. Terminators: LF, VT, FF, CR, NEL, LS, PS;
// CR LF is one.
std::vector<Line> lines_from(std::uint64_t byte_offset, std::uint64_t utf16_offset,
                             std::string_view text);
// All line starts, beginning with (0, 0).
std::vector<Line> lines(std::string_view text);

// Shared and immutable: copies share one table.
class Lines {
 public:
  explicit Lines(std::string text);
  // The table of `text`, which is this one's text with bytes [start, old_end) replaced
  // by its bytes [start, new_end): only the lines the edit reached are counted again.
  // The same table as `Lines(text)`.
  Lines edited(std::string text, std::size_t start, std::size_t old_end, std::size_t new_end) const;

  std::string_view text() const { return inner_->text; }
  const std::vector<Line>& entries() const { return inner_->lines; }
  std::size_t len_lines() const { return inner_->lines.size(); }

  // Line index of the last line start at or before `byte`; none beyond the text.
  std::optional<std::size_t> byte_to_line(std::size_t byte) const;
  // Characters from the line start; none off a character boundary.
  std::optional<std::size_t> byte_to_column(std::size_t byte) const;
  // Both, each clamped to 2^32 - 1.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> byte_to_line_column(
      std::size_t byte) const;
  // The offset `column` characters into `line`, never past the line's end.
  std::optional<std::size_t> line_column_to_byte(std::size_t line, std::size_t column) const;

 private:
  // A character count from a line's start at a byte inside it, kept every few kilobytes
  // of a long line, so a column is counted from the nearest stop rather than from the
  // line's start: many positions on one long line stay linear in all.
  struct Stop {
    std::uint64_t byte = 0;
    std::uint64_t column = 0;
  };
  struct Inner {
    std::vector<Line> lines;
    std::vector<Stop> stops;
    std::string text;
  };
  std::shared_ptr<const Inner> inner_;
};

}  // namespace morvane::syntax
