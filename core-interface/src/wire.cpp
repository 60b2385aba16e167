/*
 * Supplies the refusals and the text check behind the strict wire reader, and the growing byte
 * buffer behind the writer. Every Strict refusal throws WireError, so decoding stops at the first
 * fault. ByteSink takes its memory from realloc; release() passes that block to the returned
 * CoreBuffer and leaves the sink empty.
 */
#include "quarnel/ffi/wire.hpp"

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

#include "quarnel/util/utf8.hpp"

namespace quarnel::ffi {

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

// The bytes are copied only after the whole range has passed the UTF-8 check.
std::string Strict::text(const std::uint8_t* p, std::size_t n) {
  std::size_t bad = 0;
  bool incomplete = false;
  const std::size_t at = util::utf8::first_invalid(
      std::string_view(reinterpret_cast<const char*>(p), n), bad, incomplete);
  if (at != std::string_view::npos) {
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
  // Comparing by subtraction cannot wrap, because len_ never exceeds cap_. With len_ 60, cap_ 64
  // and n 100, the loop tries 128 (68 free) and settles on 256.
  if (cap_ - len_ < n) {
    std::size_t cap = cap_ < 64 ? 64 : cap_;
    while (cap - len_ < n) {
      // Without this test a doubling could wrap to 0 and the loop would never end.
      if (cap > std::numeric_limits<std::size_t>::max() / 2) throw std::bad_alloc();
      cap *= 2;
    }
    // The result goes to a separate pointer, so on failure data_ still owns the old block.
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
    // Capacity stays 0, which marks this static address as one that must not be given to free.
    b.data = &empty_mark;
  }
  return b;
}

}  // namespace quarnel::ffi
