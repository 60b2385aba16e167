// Text made safe for the engine's markup, string literals and labels.

#include <array>
#include <string_view>

#include "escape.hpp"
#include "quarnel/pdfsource/markup.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::pdfsource::markup {

namespace {

constexpr std::string_view kMarkupCharacters = "#$(*+-/<=>@[\\]_`~";

bool is_ascii_punctuation(char32_t c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Whether a full stop needs a backslash because of what follows it: after an embedded
// expression a letter would continue it as a field access.
bool dot_continues(char32_t next) {
  if (next == '_') return true;
  return !util::text::is_white_space(next) && !is_digit(next) && !is_ascii_punctuation(next);
}

// What an ASCII byte asks of the escaper: only to be copied (ending a line's start), a
// backslash before it, or a closer look.
enum class Ascii : unsigned char { plain, markup, look };

constexpr std::array<Ascii, 128> kAscii = [] {
  std::array<Ascii, 128> t{};
  for (const char c : kMarkupCharacters) t[static_cast<unsigned char>(c)] = Ascii::markup;
  for (const char c : std::string_view("\x01\x02\n\t .0123456789"))
    t[static_cast<unsigned char>(c)] = Ascii::look;
  return t;
}();

}  // namespace

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  escape_range(out, text, 0, text.size());
  return out;
}

void escape_range(std::string& out, std::string_view text, std::size_t begin, std::size_t end) {
  // Digits from the start of a line (blanks before them allowed): a full stop and a blank
  // after them would begin a numbered item.
  bool line_digits = false;
  bool line_start = true;
  std::size_t pos = begin;
  while (pos < end) {
    // Most text is letters and punctuation that need nothing: copied a run at a time.
    std::size_t run = pos;
    while (run < end && static_cast<unsigned char>(text[run]) < 0x80 &&
           kAscii[static_cast<unsigned char>(text[run])] == Ascii::plain)
      ++run;
    if (run > pos) {
      out.append(text, pos, run - pos);
      pos = run;
      line_start = false;
      line_digits = false;
      continue;
    }
    const char32_t c = util::utf8::next(text, pos);
    if (c == 0x01 || c == 0x02) continue;
    if (c < 0x80 && kAscii[c] == Ascii::markup) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '.') {
      std::size_t peek = pos;
      while (peek < text.size() && (text[peek] == 0x01 || text[peek] == 0x02)) ++peek;
      const bool at_end = peek >= text.size();
      const char32_t next = at_end ? 0 : util::utf8::next(text, peek);
      const bool numbered = line_digits && (at_end || util::text::is_white_space(next));
      if ((!at_end && dot_continues(next)) || numbered) out += '\\';
      out += '.';
    } else {
      util::utf8::append(out, c);
    }
    if (c == '\n') {
      line_start = true;
      line_digits = false;
    } else if (is_digit(c)) {
      line_digits = line_start || line_digits;
      line_start = false;
    } else if ((c == ' ' || c == '\t') && line_start) {
      // still at the line's start
    } else {
      line_start = false;
      line_digits = false;
    }
  }
}

std::string string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0x01:
      case 0x02:
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

std::string label(std::string_view id) {
  if (id.empty()) return {};
  std::string out = "<qnv-";
  std::size_t pos = 0;
  while (pos < id.size()) {
    const char32_t c = util::utf8::next(id, pos);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' ||
                      c == '.' || c == ':';
    if (kept) {
      out += static_cast<char>(c);
    } else if (c == '_') {
      out += "__";
    } else {
      constexpr std::string_view kHex = "0123456789abcdef";
      out += "_u";
      int shift = 28;
      while (shift > 0 && ((c >> shift) & 0xF) == 0) shift -= 4;
      for (; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
      out += '_';
    }
  }
  out += '>';
  return out;
}

std::string first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = util::text::trim(line, util::text::Space::White);
  std::size_t pos = 0;
  for (std::size_t n = 0; n < 80 && pos < line.size(); ++n) util::utf8::next(line, pos);
  if (pos >= line.size()) return std::string(line);
  std::string out(line.substr(0, pos));
  out += "\u2026";
  return out;
}

}  // namespace quarnel::pdfsource::markup
