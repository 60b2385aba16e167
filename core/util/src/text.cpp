/*
 * Escapes text for XML and HTML, decodes percent escapes, splits lines, trims Unicode white space,
 * quotes text for messages and bounds the nesting of JSON. The escaping, decoding and quoting
 * functions build new strings. The line and trim functions return views into the caller's text,
 * which must outlive them.
 */
#include "quarnel/util/text.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>

#include "quarnel/util/utf8.hpp"

namespace quarnel::util::text {

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // Byte by byte is character by character here: every byte that matters is ASCII, and the
  // bytes of a multi-byte character are all at or above 0x80.
  for (char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\t':
      case '\n':
      case '\r':
        out += c;
        break;
      default:
        // XML 1.0 has no form for the other C0 controls, not even as references.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
        break;
    }
  }
  return out;
}

// The apostrophe is left as it is, so an attribute value made with this must stand in double
// quotes.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be there: "%41" gives "A", while "%4" at the end and "%zz" stay as they
    // are.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        // Steps past the digits, so a decoded percent sign never starts another escape: "%2541"
        // gives "%41", not "A".
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  // Repaired only once all bytes are joined, since one character may come from several escapes, as
  // in "%C3%A9".
  return utf8::lossy(bytes);
}

std::vector<std::string_view> lines_with_endings(std::string_view text) {
  std::vector<std::string_view> lines;
  // Counted by the library's search from line feed to line feed, not byte by byte.
  std::size_t feeds = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    ++feeds;
  // One more than the line feeds, for a last line that has none.
  lines.reserve(feeds + 1);
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    // The line feed stays with its line, so the pieces joined give the text back: "a\nb" is cut
    // into "a\n" and "b".
    const std::size_t n = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return lines;
}

// Lines without their endings; LF, CRLF and a lone CR each end one. "a\r\n\rb" gives "a", "" and
// "b", and an ending at the very end of the text adds no empty line.
std::vector<std::string_view> source_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // Most texts end their lines with LF alone: those are cut at each LF the library's
  // search finds, without looking at every byte.
  if (text.find('\r') == std::string_view::npos) {
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Answers the length in bytes of the white space character at pos, or 0 if there is none. The
// position must lie inside the text, as the byte there is read unchecked.
std::size_t white_space_at(std::string_view text, std::size_t pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) return is_white_space(b) ? 1 : 0;
  const utf8::Decoded d = utf8::decode(text, pos);
  return d.valid && is_white_space(d.scalar) ? d.length : 0;
}

std::string_view trim_white_space_start(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = white_space_at(text, 0);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  return text;
}

std::string_view trim_white_space_end(std::string_view text) {
  while (!text.empty()) {
    std::size_t n = 0;
    if (static_cast<unsigned char>(text.back()) < 0x80) {
      n = is_white_space(static_cast<unsigned char>(text.back())) ? 1 : 0;
    } else {
      // The last byte of a multi-byte character does not tell which one it is, so the whole
      // character is decoded backwards and removed as one.
      const utf8::Decoded d = utf8::decode_before(text, text.size());
      n = d.valid && is_white_space(d.scalar) ? d.length : 0;
    }
    if (n == 0) break;
    text.remove_suffix(n);
  }
  return text;
}

namespace {

// Controls, format characters, surrogates, private use, unassigned code points and every
// separator but the plain space are written as escapes, so the message shows what is there.
bool printable(char32_t c) {
  // The plain space is itself a space separator to ICU, so it has to pass before the switch.
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

void append_hex_escape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHex[c & 0xF];
    c >>= 4;
  } while (c != 0);
  out += "\\u{";
  while (n > 0) out += digits[--n];
  out += '}';
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = utf8::next(text, pos);
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\0':
        out += "\\0";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      default:
        if (c >= 0x20 && c < 0x7F)
          out += static_cast<char>(c);
        else if (printable(c))
          utf8::append(out, c);
        else
          append_hex_escape(out, c);
    }
  }
  out += '"';
  return out;
}

// Counts open brackets without parsing, so malformed text can pass and the kinds of bracket are
// not matched. With a limit of 2, "[[1]]" passes and "[[[" fails at the third bracket; brackets
// inside strings do not count.
bool json_depth_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the character after a backslash, so an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Reached only above 0: a stray closing bracket is ignored, as the unsigned depth would
      // otherwise wrap round.
      --depth;
    }
  }
  return true;
}

}  // namespace quarnel::util::text
