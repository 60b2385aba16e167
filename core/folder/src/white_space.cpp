#include "white_space.hpp"

#include <unicode/uchar.h>

#include <cstring>

#include "quarnel/folder/one_line.hpp"

namespace quarnel::folder::detail {
namespace {

// The scalar value of the well-formed sequence at `pos` and its length; length 0 for a
// byte that starts no well-formed sequence.
std::size_t decode(std::string_view s, std::size_t pos, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  auto cont = [&](std::size_t k) {
    return pos + k < s.size() && (static_cast<unsigned char>(s[pos + k]) & 0xC0) == 0x80;
  };
  auto at = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[pos + k]) & 0x3F);
  };
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
    c = (static_cast<char32_t>(b0 & 0x1F) << 6) | at(1);
    return 2;
  }
  if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
    c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (at(1) << 6) | at(2);
    return (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
    c = (static_cast<char32_t>(b0 & 0x07) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
    return (c >= 0x10000 && c <= 0x10FFFF) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::size_t white_space_at(std::string_view text, std::size_t pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) return (b == ' ' || (b >= 0x09 && b <= 0x0D)) ? 1 : 0;
  char32_t c = 0;
  const std::size_t n = decode(text, pos, c);
  if (n == 0) return 0;
  return u_isUWhiteSpace(static_cast<UChar32>(c)) ? n : 0;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = white_space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  // Scanning forward keeps the decoding simple; the end is the end of the last non-space.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const std::size_t n = white_space_at(text, pos);
    if (n == 0) {
      ++pos;
      while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80 &&
             white_space_at(text, pos) == 0)
        ++pos;
      end = pos;
    } else {
      pos += n;
    }
  }
  return text.substr(begin, end - begin);
}

}  // namespace quarnel::folder::detail

namespace quarnel::share {

namespace {

// Whether `text` is one line already: ASCII, no white space but single spaces between
// words. Most texts of a document are, and are then copied whole. The loops have no
// branches and no carried state, so the compiler runs them many bytes at a time.
bool already_one_line(std::string_view text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return text.empty();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  unsigned char bad = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const unsigned char control =
        static_cast<unsigned char>(p[k] - 0x09);  // tab to CR become 0 to 4
    bad |= static_cast<unsigned char>((p[k] >= 0x80) | (control < 5));
  }
  for (std::size_t k = 0; k + 1 < n; ++k)
    bad |= static_cast<unsigned char>((p[k] == ' ') & (p[k + 1] == ' '));
  return bad == 0;
}

}  // namespace

std::size_t append_one_line(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  if (already_one_line(text)) {
    out += text;
    return text.size();
  }
  // Every space written stands for at least one byte of white space read, so the result
  // is never longer than the text.
  out.resize_and_overwrite(start + text.size(), [&](char* buffer, std::size_t) {
    char* w = buffer + start;
    bool space = false;  // white space seen since the last word
    bool word = false;   // a word written already
    std::size_t pos = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    while (pos < text.size()) {
      // A run of ASCII bytes that are not white space is copied whole; only the bytes
      // that end it are looked at one by one.
      std::size_t run = pos;
      while (run < text.size() && bytes[run] < 0x80 && bytes[run] != ' ' &&
             static_cast<unsigned char>(bytes[run] - 0x09) >= 5)
        ++run;
      if (run > pos) {
        if (space) {
          *w++ = ' ';
          space = false;
        }
        std::memcpy(w, text.data() + pos, run - pos);
        w += run - pos;
        word = true;
        pos = run;
        continue;
      }
      const std::size_t n = folder::detail::white_space_at(text, pos);
      if (n > 0) {
        space = word;
        pos += n;
        continue;
      }
      if (space) {
        *w++ = ' ';
        space = false;
      }
      *w++ = text[pos];
      word = true;
      ++pos;
    }
    return static_cast<std::size_t>(w - buffer);
  });
  return out.size() - start;
}

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_one_line(out, text);
  return out;
}

}  // namespace quarnel::share
