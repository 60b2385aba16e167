#pragma once
// The wire encoding inside buffers: big-endian, length-prefixed, no padding. The reader is
// shared by both sides of the boundary; its policy decides how strictly it judges input.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/ffi/abi.h"

namespace quarnel::ffi {

using Bytes = std::vector<std::uint8_t>;

// A decoding failure; `what()` is the exact text the caller sees after the argument's name.
class WireError : public std::exception {
 public:
  explicit WireError(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// The core's judgement: exact messages, Bool only 0 or 1, text must be valid UTF-8.
struct Strict {
  [[noreturn]] static void short_read(std::size_t remaining, std::size_t needed);
  [[noreturn]] static void bad_bool();
  [[noreturn]] static void bad_tag();
  [[noreturn]] static void bad_length(std::int32_t value);
  [[noreturn]] static void bad_enum(std::string_view type, std::int32_t value);
  [[noreturn]] static void junk(std::size_t count);
  static bool boolean(std::uint8_t b) {
    if (b > 1) bad_bool();
    return b == 1;
  }
  static std::string text(const std::uint8_t* p, std::size_t n);
};

template <class Policy>
class WireReader {
 public:
  WireReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t remaining() const { return size_ - pos_; }

  std::uint8_t u8() { return *take(1); }
  std::int32_t i32() { return static_cast<std::int32_t>(be<std::uint32_t>()); }
  std::uint32_t u32() { return be<std::uint32_t>(); }
  std::int64_t i64() { return static_cast<std::int64_t>(be<std::uint64_t>()); }
  std::uint64_t u64() { return be<std::uint64_t>(); }
  double f64() { return std::bit_cast<double>(be<std::uint64_t>()); }
  bool boolean() { return Policy::boolean(u8()); }

  // The tag byte of an optional: true when a value follows.
  bool tag() {
    const std::uint8_t b = u8();
    if (b > 1) Policy::bad_tag();
    return b == 1;
  }

  // A length or count; never trusted beyond what the caller checks against remaining().
  std::size_t length() {
    const std::int32_t n = i32();
    if (n < 0) Policy::bad_length(n);
    return static_cast<std::size_t>(n);
  }

  std::string text() {
    const std::size_t n = length();
    return Policy::text(take(n), n);
  }

  Bytes bytes() {
    const std::size_t n = length();
    const std::uint8_t* p = take(n);
    return Bytes(p, p + n);
  }

  [[noreturn]] void bad_enum(std::string_view type, std::int32_t value) {
    Policy::bad_enum(type, value);
  }

  // A buffer holds exactly one value.
  void finish() const {
    if (pos_ != size_) Policy::junk(size_ - pos_);
  }

 private:
  const std::uint8_t* take(std::size_t n) {
    if (n > remaining()) Policy::short_read(remaining(), n);
    const std::uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }

  template <class U>
  U be() {
    const std::uint8_t* p = take(sizeof(U));
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>((v << 8) | p[i]);
    return v;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

using Reader = WireReader<Strict>;

// A growing byte run that becomes a CoreBuffer without a copy.
class ByteSink {
 public:
  ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;
  ~ByteSink() { std::free(data_); }

  void u8(std::uint8_t v) { *grow(1) = v; }
  void i32(std::int32_t v) { be(static_cast<std::uint32_t>(v)); }
  void u32(std::uint32_t v) { be(v); }
  void i64(std::int64_t v) { be(static_cast<std::uint64_t>(v)); }
  void u64(std::uint64_t v) { be(v); }
  void f64(double v) { be(std::bit_cast<std::uint64_t>(v)); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  // Lengths and counts must fit a signed 32-bit number; anything longer is an internal failure.
  void length(std::size_t n);
  void raw(const void* p, std::size_t n) {
    if (n != 0) std::memcpy(grow(n), p, n);
  }
  void text(std::string_view s) {
    length(s.size());
    raw(s.data(), s.size());
  }
  void bytes(const Bytes& b) {
    length(b.size());
    raw(b.data(), b.size());
  }

  std::size_t size() const { return len_; }
  const std::uint8_t* data() const { return data_; }
  // Hands the memory over; the sink is empty afterwards.
  CoreBuffer release() noexcept;

 private:
  std::uint8_t* grow(std::size_t n);
  template <class U>
  void be(U v) {
    std::uint8_t* p = grow(sizeof(U));
    for (std::size_t i = 0; i < sizeof(U); ++i)
      p[i] = static_cast<std::uint8_t>(v >> (8 * (sizeof(U) - 1 - i)));
  }

  std::uint8_t* data_ = nullptr;
  std::size_t len_ = 0;
  std::size_t cap_ = 0;
};

// Codec<T>: read one T from a reader, write one T into a sink; min_size is the fewest bytes
// any encoded T takes. Declared types get generated specialisations; the primitives and
// compounds are here.
template <class T>
struct Codec;

template <>
struct Codec<bool> {
  static constexpr std::size_t min_size = 1;
  static bool read(Reader& r) { return r.boolean(); }
  static void write(ByteSink& s, bool v) { s.boolean(v); }
};
template <>
struct Codec<std::uint8_t> {
  static constexpr std::size_t min_size = 1;
  static std::uint8_t read(Reader& r) { return r.u8(); }
  static void write(ByteSink& s, std::uint8_t v) { s.u8(v); }
};
template <>
struct Codec<std::int32_t> {
  static constexpr std::size_t min_size = 4;
  static std::int32_t read(Reader& r) { return r.i32(); }
  static void write(ByteSink& s, std::int32_t v) { s.i32(v); }
};
template <>
struct Codec<std::uint32_t> {
  static constexpr std::size_t min_size = 4;
  static std::uint32_t read(Reader& r) { return r.u32(); }
  static void write(ByteSink& s, std::uint32_t v) { s.u32(v); }
};
template <>
struct Codec<std::int64_t> {
  static constexpr std::size_t min_size = 8;
  static std::int64_t read(Reader& r) { return r.i64(); }
  static void write(ByteSink& s, std::int64_t v) { s.i64(v); }
};
template <>
struct Codec<std::uint64_t> {
  static constexpr std::size_t min_size = 8;
  static std::uint64_t read(Reader& r) { return r.u64(); }
  static void write(ByteSink& s, std::uint64_t v) { s.u64(v); }
};
template <>
struct Codec<double> {
  static constexpr std::size_t min_size = 8;
  static double read(Reader& r) { return r.f64(); }
  static void write(ByteSink& s, double v) { s.f64(v); }
};
template <>
struct Codec<std::string> {
  static constexpr std::size_t min_size = 4;
  static std::string read(Reader& r) { return r.text(); }
  static void write(ByteSink& s, const std::string& v) { s.text(v); }
};
template <>
struct Codec<Bytes> {
  static constexpr std::size_t min_size = 4;
  static Bytes read(Reader& r) { return r.bytes(); }
  static void write(ByteSink& s, const Bytes& v) { s.bytes(v); }
};

template <class T>
struct Codec<std::optional<T>> {
  static constexpr std::size_t min_size = 1;
  static std::optional<T> read(Reader& r) {
    if (!r.tag()) return std::nullopt;
    return Codec<T>::read(r);
  }
  static void write(ByteSink& s, const std::optional<T>& v) {
    s.u8(v ? 1 : 0);
    if (v) Codec<T>::write(s, *v);
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static constexpr std::size_t min_size = 4;
  static std::vector<T> read(Reader& r) {
    const std::size_t n = r.length();
    std::vector<T> v;
    // Every item takes at least min_size bytes, so a count beyond what the bytes left can
    // hold cannot be honest; capping the reservation keeps a forged count from
    // allocating gigabytes. Decoding then fails at the first missing item as usual.
    v.reserve(std::min(n, r.remaining() / Codec<T>::min_size));
    for (std::size_t i = 0; i < n; ++i) v.push_back(Codec<T>::read(r));
    return v;
  }
  static void write(ByteSink& s, const std::vector<T>& v) {
    s.length(v.size());
    for (const auto& item : v) Codec<T>::write(s, item);
  }
};

template <>
struct Codec<std::map<std::string, std::string>> {
  static constexpr std::size_t min_size = 4;
  using Map = std::map<std::string, std::string>;
  static Map read(Reader& r) {
    const std::size_t n = r.length();
    Map m;
    for (std::size_t i = 0; i < n; ++i) {
      std::string key = r.text();
      m.insert_or_assign(std::move(key), r.text());
    }
    return m;
  }
  static void write(ByteSink& s, const Map& m) {
    s.length(m.size());
    for (const auto& [k, v] : m) {
      s.text(k);
      s.text(v);
    }
  }
};

// Encodes one value into a fresh buffer.
template <class T>
CoreBuffer encode(const T& value) {
  ByteSink s;
  Codec<T>::write(s, value);
  return s.release();
}

// Decodes exactly one value from bytes; throws WireError.
template <class T>
T decode(const std::uint8_t* data, std::size_t size) {
  Reader r(data, size);
  T v = Codec<T>::read(r);
  r.finish();
  return v;
}

}  // namespace quarnel::ffi
