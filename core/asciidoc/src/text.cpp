#include "text.hpp"

#include "quarnel/util/bytes16.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace quarnel::asciidoc::text {

namespace {

// Past the bytes from `i` that need no repair, while they are ASCII with no CR and no NUL, as
// most text is; stops at or before the first that may.
std::size_t skip_plain(std::string_view source, std::size_t i) {
  // As signed bytes, NUL and every byte from 0x80 up are the ones below 1.
  const auto suspect = [&](std::size_t at) {
    const util::bytes16::SignedBytes v = util::bytes16::load_signed(source.data() + at);
    return (v < 1) | (v == '\r');
  };
  // Four vectors are tested as one: one test per 64 bytes, and the first of them that has
  // something is looked into below.
  while (i + 64 <= source.size()) {
    if (util::bytes16::any(suspect(i) | suspect(i + 16) | suspect(i + 32) | suspect(i + 48))) break;
    i += 64;
  }
  while (i + 16 <= source.size()) {
    const unsigned at = util::bytes16::first_set(suspect(i));
    if (at < 16) return i + at;
    i += 16;
  }
  while (i + 8 <= source.size()) {
    std::uint64_t w;
    std::memcpy(&w, source.data() + i, 8);
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const std::uint64_t cr = w ^ (ones * '\r');
    const std::uint64_t zero_or_cr = ((w - ones) & ~w) | ((cr - ones) & ~cr);
    if (((w | zero_or_cr) & highs) != 0) break;
    i += 8;
  }
  return i;
}

}  // namespace

std::string repair(std::string_view source) {
  // Valid runs are copied whole: byte by byte appends cost more than the checks.
  std::string out;
  out.reserve(source.size() + source.size() / 16);
  std::size_t run = 0;
  const auto flush = [&](std::size_t to) { out.append(source.substr(run, to - run)); };
  for (std::size_t i = 0; i < source.size();) {
    i = skip_plain(source, i);
    if (i >= source.size()) break;
    const unsigned char c = static_cast<unsigned char>(source[i]);
    if (c >= 0x80) {
      const util::utf8::Decoded d = util::utf8::decode(source, i);
      if (d.valid) {
        i += d.length;
        continue;
      }
      flush(i);
      out += "\xEF\xBF\xBD";
      i += d.length;
      run = i;
    } else if (c == '\r' && i + 1 < source.size() && source[i + 1] == '\n') {
      flush(i);
      run = ++i;
    } else if (c == '\0') {
      flush(i);
      out += "\xEF\xBF\xBD";
      run = ++i;
    } else {
      ++i;
    }
  }
  flush(source.size());
  return out;
}

bool needs_repair(std::string_view source) {
  for (std::size_t i = 0; i < source.size();) {
    i = skip_plain(source, i);
    if (i >= source.size()) break;
    const unsigned char c = static_cast<unsigned char>(source[i]);
    if (c >= 0x80) {
      const util::utf8::Decoded d = util::utf8::decode(source, i);
      if (!d.valid) return true;
      i += d.length;
    } else if ((c == '\r' && i + 1 < source.size() && source[i + 1] == '\n') || c == '\0') {
      return true;
    } else {
      ++i;
    }
  }
  return false;
}

void escape_html(std::string& out, std::string_view s) {
  for (char c : s) {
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
    }
  }
}

}  // namespace quarnel::asciidoc::text
