#pragma once
// Escaping, decoding, white space and quoting shared by the render, the tree passes, the
// exports and every message that shows a value. (Text operations over the parse tree live
// with the Markdown parser.)

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::util::text {

// For XML text and attribute values: the five entities; control characters other than
// tab, line feed and carriage return are removed.
std::string escape_xml(std::string_view text);

// For HTML text and attribute values: & < > and the double quote.
std::string escape_html(std::string_view text);

// "%XX" with two hexadecimal digits becomes that byte; other "%" stay; "+" stays.
// The result is read as UTF-8, invalid sequences becoming U+FFFD.
std::string percent_decode(std::string_view text);

// The text cut after every line feed, each piece keeping its ending (as the line passes
// read a document: rewriting them never adds or removes a line).
std::vector<std::string_view> lines_with_endings(std::string_view text);

// The lines of a source text without their endings: a line feed, a carriage return or both.
std::vector<std::string_view> source_lines(std::string_view text);

// The Unicode White_Space property: tab to carriage return, space, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The byte length of the White_Space character at `pos` (< size), or 0 when none starts
// there (ill-formed bytes are no white space).
std::size_t white_space_at(std::string_view text, std::size_t pos);

// The sets of characters the trims strip.
enum class Space {
  Blank,  // space and tab, the blanks of a line of markup
  Html,   // space, tab, line feed, form feed, carriage return: HTML's and CSS's white space
  Ascii,  // those and the vertical tab: C's isspace
  White,  // Unicode White_Space in UTF-8; bytes that do not decode are no space
};

// Whether the byte is a space of an ASCII set (of `Space::White`: its ASCII members).
constexpr bool is_space(char c, Space set) {
  switch (set) {
    case Space::Blank:
      return c == ' ' || c == '\t';
    case Space::Html:
      return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    case Space::Ascii:
    case Space::White:
      return c == ' ' || (c >= '\t' && c <= '\r');
  }
  return false;
}

// The White_Space trims behind `trim_start` and `trim_end`.
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// The text without the spaces of `set` at its start, its end or both. Inline, so that the
// parsers' loops over the ASCII sets stay as tight as hand-written ones.
inline std::string_view trim_start(std::string_view text, Space set) {
  if (set == Space::White) return trim_white_space_start(text);
  while (!text.empty() && is_space(text.front(), set)) text.remove_prefix(1);
  return text;
}
inline std::string_view trim_end(std::string_view text, Space set) {
  if (set == Space::White) return trim_white_space_end(text);
  while (!text.empty() && is_space(text.back(), set)) text.remove_suffix(1);
  return text;
}
inline std::string_view trim(std::string_view text, Space set) {
  return trim_end(trim_start(text, set), set);
}

// A value as a message shows it: in double quotes, `"` and `\` escaped, NUL, tab, carriage
// return and line feed as \0 \t \r \n, other controls, format characters, separators
// other than the space, private-use, unassigned and surrogate code points as \u{hex};
// ill-formed bytes become U+FFFD. So a message always says exactly what was there.
std::string quoted(std::string_view text);

// Deepest nesting of JSON arrays and objects a reader accepts: recursive readers and
// writers stay far inside a thread's stack.
inline constexpr std::size_t kJsonDepthLimit = 128;

// Whether no array or object in the JSON `text` opens deeper than `limit` levels (strings
// skipped). One pass without recursion, so it can run before a recursive parser.
bool json_depth_within(std::string_view text, std::size_t limit = kJsonDepthLimit);

}  // namespace quarnel::util::text
