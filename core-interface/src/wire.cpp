#include "quarnel/ffi/wire.hpp"

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

namespace quarnel::ffi {
namespace {

// Validates UTF-8 as the Unicode standard defines it (no overlongs, surrogates or values
// past U+10FFFF). Returns the index of the first bad sequence, or npos; `bad` receives the
// length of its maximal subpart and `incomplete` whether the text ended inside it.
std::size_t first_bad_utf8(const std::uint8_t* s, std::size_t n, std::size_t& bad,
                           bool& incomplete) {
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b0 = s[i];
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF)
      need = 2;
    else if (b0 == 0xE0) {
      need = 3;
      lo = 0xA0;
    } else if (b0 >= 0xE1 && b0 <= 0xEC)
      need = 3;
    else if (b0 == 0xED) {
      need = 3;
      hi = 0x9F;
    } else if (b0 >= 0xEE && b0 <= 0xEF)
      need = 3;
    else if (b0 == 0xF0) {
      need = 4;
      lo = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3)
      need = 4;
    else if (b0 == 0xF4) {
      need = 4;
      hi = 0x8F;
    } else {
      bad = 1;
      incomplete = false;
      return i;
    }
    for (std::size_t k = 1; k < need; ++k) {
      if (i + k >= n) {
        bad = k;
        incomplete = true;
        return i;
      }
      const std::uint8_t b = s[i + k];
      if (b < lo || b > hi) {
        bad = k;
        incomplete = false;
        return i;
      }
      lo = 0x80;
      hi = 0xBF;
    }
    i += need;
  }
  return static_cast<std::size_t>(-1);
}

}  // namespace

void Strict::short_read(std::size_t remaining, std::size_t needed) {
  throw WireError("not enough bytes remaining in buffer (" + std::to_string(remaining) + " < " +
                  std::to_string(needed) + ")");
}
void Strict::bad_bool() { throw WireError("unexpected byte for Boolean"); }
void Strict::bad_tag() { throw WireError("unexpected tag byte for Option"); }
void Strict::bad_length(std::int32_t value) {
  throw WireError("length or count out of range: " + std::to_string(value));
}
void Strict::bad_enum(std::string_view type, std::int32_t value) {
  throw WireError("Invalid " + std::string(type) + " enum value: " + std::to_string(value));
}
void Strict::junk(std::size_t count) {
  throw WireError("junk data left in buffer after lifting (count: " + std::to_string(count) + ")");
}

std::string Strict::text(const std::uint8_t* p, std::size_t n) {
  std::size_t bad = 0;
  bool incomplete = false;
  const std::size_t at = first_bad_utf8(p, n, bad, incomplete);
  if (at != static_cast<std::size_t>(-1)) {
    if (incomplete)
      throw WireError("incomplete UTF-8 byte sequence from index " + std::to_string(at));
    throw WireError("invalid UTF-8 sequence of " + std::to_string(bad) + " bytes from index " +
                    std::to_string(at));
  }
  return std::string(reinterpret_cast<const char*>(p), n);
}

void ByteSink::length(std::size_t n) {
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("value too long for the wire: " + std::to_string(n) +
                            " exceeds a signed 32-bit length");
  i32(static_cast<std::int32_t>(n));
}

std::uint8_t* ByteSink::grow(std::size_t n) {
  if (cap_ - len_ < n) {
    std::size_t cap = cap_ < 64 ? 64 : cap_;
    while (cap - len_ < n) {
      if (cap > std::numeric_limits<std::size_t>::max() / 2) throw std::bad_alloc();
      cap *= 2;
    }
    void* p = std::realloc(data_, cap);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(p);
    cap_ = cap;
  }
  std::uint8_t* at = data_ + len_;
  len_ += n;
  return at;
}

CoreBuffer ByteSink::release() noexcept {
  CoreBuffer b{cap_, len_, data_};
  data_ = nullptr;
  len_ = cap_ = 0;
  if (b.data == nullptr) {
    // Nothing was written: the empty buffer, whose data is non-null and never read.
    static std::uint8_t empty_mark = 0;
    b.data = &empty_mark;
  }
  return b;
}

}  // namespace quarnel::ffi
