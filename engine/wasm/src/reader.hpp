#pragma once

// Bounded reading of the binary format: every read checks the bytes left, and every
// failure is kept as the first message met.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "morvane/wasm/wasm.hpp"

namespace morvane::wasm {

class Reader {
 public:
  Reader(const std::uint8_t* begin, const std::uint8_t* end, const std::uint8_t* origin)
      : p_(begin), end_(end), origin_(origin) {}

  bool ok() const { return !error_; }
  const std::optional<std::string>& error() const { return error_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
  bool at_end() const { return p_ == end_; }
  const std::uint8_t* pos() const { return p_; }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - origin_); }

  bool fail(std::string message) {
    if (!error_) error_ = "at byte 0x" + hex(offset()) + ": " + std::move(message);
    p_ = end_;
    return false;
  }

  // Takes the first failure of a reader over a part of these bytes, as it is.
  bool adopt(const Reader& inner) {
    if (!error_) error_ = inner.error_ ? *inner.error_ : std::string("invalid input");
    p_ = end_;
    return false;
  }

  std::uint8_t u8() {
    if (p_ == end_) {
      fail("unexpected end");
      return 0;
    }
    return *p_++;
  }

  bool bytes(std::size_t n, const std::uint8_t*& out) {
    if (n > left()) return fail("unexpected end");
    out = p_;
    p_ += n;
    return true;
  }

  std::uint32_t u32() { return static_cast<std::uint32_t>(uleb(32)); }
  std::int32_t s32() { return static_cast<std::int32_t>(sleb(32)); }
  std::int64_t s64() { return sleb(64); }
  std::int64_t s33() { return sleb(33); }

  // A count of items each at least `min_size` bytes long, refused when the bytes left
  // cannot hold them, so nothing is allocated for a count the input cannot back.
  std::uint32_t count(std::size_t min_size = 1) {
    const std::uint32_t n = u32();
    if (ok() && static_cast<std::uint64_t>(n) * min_size > left()) {
      fail("unexpected end: declared count " + std::to_string(n) + " exceeds the bytes left");
      return 0;
    }
    return n;
  }

  std::uint32_t f32_bits() {
    const std::uint8_t* b = nullptr;
    if (!bytes(4, b)) return 0;
    std::uint32_t v;
    std::memcpy(&v, b, 4);
    return v;
  }
  std::uint64_t f64_bits() {
    const std::uint8_t* b = nullptr;
    if (!bytes(8, b)) return 0;
    std::uint64_t v;
    std::memcpy(&v, b, 8);
    return v;
  }

  std::optional<std::string> name();

 private:
  std::uint64_t uleb(unsigned bits) {
    std::uint64_t result = 0;
    unsigned shift = 0;
    const unsigned max_bytes = (bits + 6) / 7;
    for (unsigned i = 0;; ++i) {
      if (i >= max_bytes) {
        fail("integer representation too long");
        return 0;
      }
      const std::uint8_t b = u8();
      if (!ok()) return 0;
      if (i == max_bytes - 1) {
        // The unused bits of the last byte must be zero.
        const unsigned used = bits - shift;
        if (used < 7 && (b & 0x7F) >> used) {
          fail("integer too large");
          return 0;
        }
      }
      result |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      shift += 7;
      if (!(b & 0x80)) return result;
    }
  }

  std::int64_t sleb(unsigned bits) {
    std::uint64_t result = 0;
    unsigned shift = 0;
    const unsigned max_bytes = (bits + 6) / 7;
    for (unsigned i = 0;; ++i) {
      if (i >= max_bytes) {
        fail("integer representation too long");
        return 0;
      }
      const std::uint8_t b = u8();
      if (!ok()) return 0;
      if (i == max_bytes - 1 && bits - shift < 7) {
        // The unused bits must all equal the sign bit.
        const unsigned used = bits - shift;
        const int rest = (b & 0x7F) >> (used - 1);
        const int all = (1 << (8 - used)) - 1;
        if (rest != 0 && rest != (all & 0x7F >> (used - 1))) {
          fail("integer too large");
          return 0;
        }
      }
      result |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      shift += 7;
      if (!(b & 0x80)) {
        if (shift < 64 && (b & 0x40)) result |= ~std::uint64_t{0} << shift;
        return static_cast<std::int64_t>(result);
      }
    }
  }

  static std::string hex(std::size_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    do {
      s.insert(s.begin(), digits[v & 15]);
      v >>= 4;
    } while (v);
    return s;
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  const std::uint8_t* origin_;
  std::optional<std::string> error_;
};

}  // namespace morvane::wasm
