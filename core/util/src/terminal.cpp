/*
 * Prepares text for a terminal by turning control and bidirectional control characters into
 * visible escapes. Both functions walk the text one decoded character at a time. shown() also
 * escapes invalid bytes, while json() copies them and everything below 0x7F unchanged.
 */
#include "quarnel/util/terminal.hpp"

#include "quarnel/util/utf8.hpp"

namespace quarnel::util::terminal {
namespace {

constexpr char kHex[] = "0123456789abcdef";

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// LRE, RLE, PDF, LRO, RLO and LRI, RLI, FSI, PDI.
bool is_bidi_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void put_byte(std::string& out, unsigned v) {
  out += "\\x";
  out += kHex[(v >> 4) & 15];
  out += kHex[v & 15];
}

void put_unicode(std::string& out, char32_t c) {
  out += "\\u";
  // Four digits are enough, as the callers pass no code point above U+2069.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
}

}  // namespace

std::string shown(std::string_view text, Breaks breaks) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    const std::string_view bytes = text.substr(pos, d.length);
    pos += d.length;
    if (!d.valid) {
      for (const char b : bytes) put_byte(out, static_cast<unsigned char>(b));
    } else if (d.scalar == U'\n' || d.scalar == U'\t') {
      if (breaks == Breaks::Kept)
        out += static_cast<char>(d.scalar);
      else
        out += d.scalar == U'\n' ? "\\n" : "\\t";
    } else if (d.scalar == U'\r') {
      out += "\\r";
    } else if (is_control(d.scalar)) {
      // Written by code point, not by its bytes: U+0085, stored as C2 85, shows as \x85.
      put_byte(out, static_cast<unsigned>(d.scalar));
    } else if (is_bidi_control(d.scalar)) {
      put_unicode(out, d.scalar);
    } else {
      out += bytes;
    }
  }
  return out;
}

std::string json(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    const std::string_view bytes = text.substr(pos, d.length);
    pos += d.length;
    if (d.valid && d.scalar >= 0x7F && (is_control(d.scalar) || is_bidi_control(d.scalar)))
      put_unicode(out, d.scalar);
    else
      out += bytes;
  }
  return out;
}

}  // namespace quarnel::util::terminal
