#pragma once
// What every generated binding shares: the lenient reader and the writer of the wire
// encoding, the codecs of the primitive and compound types, the call wrapper that turns each
// status code into a value, an error or a process stop, and the once-per-process interface
// check. Failures of the core reach callers as values; nothing here throws past a binding.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "quarnel/ffi/abi.h"
#include "quarnel/ffi/wire.hpp"

namespace quarnel::app::bindings {

using Bytes = std::vector<std::uint8_t>;

// --- errors --------------------------------------------------------------------------------

enum class InternalErrorKind {
  buffer_overflow,
  incomplete_data,
  unexpected_optional_tag,
  unexpected_enum_case,
  unexpected_call_status_code,
  unexpected_call_error,
  core_panic,
};

// A failure of the crossing itself, or an internal failure the core reported.
struct BindingInternalError {
  InternalErrorKind kind = InternalErrorKind::core_panic;
  // The core's text for core_panic; the status code for unexpected_call_status_code.
  std::string detail;

  std::string description() const;
  friend bool operator==(const BindingInternalError&, const BindingInternalError&) = default;
};

// The text of status code 2 when the core gave none.
inline constexpr std::string_view generic_panic_text = "The core failed without a message";

// What a throwing binding can fail with: its declared error, or a failure of the crossing.
template <class E>
using Failure = std::variant<BindingInternalError, E>;

template <class T, class E>
using Outcome = std::expected<T, Failure<E>>;

// The text a user sees for a failure: the core's message where there is one.
template <class E>
std::string failure_message(const Failure<E>& f) {
  if (const auto* internal = std::get_if<BindingInternalError>(&f)) return internal->description();
  return user_message(std::get<E>(f));
}

// Stops the process: the message, with where it was raised, goes to stderr.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current()) noexcept;

// --- text ----------------------------------------------------------------------------------

// Text with every ill-formed sequence replaced by U+FFFD; valid text is returned as is.
std::string repaired(const std::uint8_t* p, std::size_t n);
std::string repaired(std::string_view s);

// --- reading and writing -------------------------------------------------------------------

// The bindings' judgement of the core's bytes: any non-zero Bool byte is true, text is
// repaired rather than rejected, and every failure is a BindingInternalError.
struct Lenient {
  [[noreturn]] static void short_read(std::size_t remaining, std::size_t needed);
  [[noreturn]] static void bad_bool();
  [[noreturn]] static void bad_tag();
  [[noreturn]] static void bad_length(std::int32_t value);
  [[noreturn]] static void bad_enum(std::string_view type, std::int32_t value);
  [[noreturn]] static void junk(std::size_t count);
  static bool boolean(std::uint8_t b) { return b != 0; }
  static std::string text(const std::uint8_t* p, std::size_t n) { return repaired(p, n); }
};

using Reader = ffi::WireReader<Lenient>;

// A growing byte array. Lengths and counts past the largest Int32 cannot be encoded and stop
// the process; the front end never sends such values.
class Writer {
 public:
  void u8(std::uint8_t v) { bytes_.push_back(v); }
  void i32(std::int32_t v) { be(static_cast<std::uint32_t>(v)); }
  void u32(std::uint32_t v) { be(v); }
  void i64(std::int64_t v) { be(static_cast<std::uint64_t>(v)); }
  void u64(std::uint64_t v) { be(v); }
  void f64(double v) { be(std::bit_cast<std::uint64_t>(v)); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void length(std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      fatal("A value is too long to send to the core");
    i32(static_cast<std::int32_t>(n));
  }
  void raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  // Text inside a compound value: the core rejects ill-formed UTF-8 there, so it is
  // repaired first.
  void text(std::string_view s);
  void bytes(const Bytes& b) {
    length(b.size());
    raw(b.data(), b.size());
  }

  void clear() { bytes_.clear(); }
  const Bytes& data() const { return bytes_; }

 private:
  template <class U>
  void be(U v) {
    for (std::size_t i = 0; i < sizeof(U); ++i)
      bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * (sizeof(U) - 1 - i))));
  }
  Bytes bytes_;
};

// --- codecs --------------------------------------------------------------------------------

// Codec<T>: read one T, write one T; min_size is the fewest bytes any encoded T takes.
// Declared types get generated specialisations.
template <class T>
struct Codec;

#define QUARNEL_BINDINGS_PRIMITIVE(T, size, rd, wr)       \
  template <>                                             \
  struct Codec<T> {                                       \
    static constexpr std::size_t min_size = size;         \
    static T read(Reader& r) { return r.rd(); }           \
    static void write(Writer& w, const T& v) { w.wr(v); } \
  };
QUARNEL_BINDINGS_PRIMITIVE(bool, 1, boolean, boolean)
QUARNEL_BINDINGS_PRIMITIVE(std::uint8_t, 1, u8, u8)
QUARNEL_BINDINGS_PRIMITIVE(std::int32_t, 4, i32, i32)
QUARNEL_BINDINGS_PRIMITIVE(std::uint32_t, 4, u32, u32)
QUARNEL_BINDINGS_PRIMITIVE(std::int64_t, 8, i64, i64)
QUARNEL_BINDINGS_PRIMITIVE(std::uint64_t, 8, u64, u64)
QUARNEL_BINDINGS_PRIMITIVE(double, 8, f64, f64)
QUARNEL_BINDINGS_PRIMITIVE(std::string, 4, text, text)
QUARNEL_BINDINGS_PRIMITIVE(Bytes, 4, bytes, bytes)
#undef QUARNEL_BINDINGS_PRIMITIVE

template <class T>
struct Codec<std::optional<T>> {
  static constexpr std::size_t min_size = 1;
  static std::optional<T> read(Reader& r) {
    if (!r.tag()) return std::nullopt;
    return Codec<T>::read(r);
  }
  static void write(Writer& w, const std::optional<T>& v) {
    w.u8(v ? 1 : 0);
    if (v) Codec<T>::write(w, *v);
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static constexpr std::size_t min_size = 4;
  static std::vector<T> read(Reader& r) {
    const std::size_t n = r.length();
    std::vector<T> v;
    // Every item takes at least min_size bytes: a count the remaining bytes cannot hold
    // is not honest, and must not reserve more than the buffer could fill.
    v.reserve(std::min(n, r.remaining() / Codec<T>::min_size));
    for (std::size_t i = 0; i < n; ++i) v.push_back(Codec<T>::read(r));
    return v;
  }
  static void write(Writer& w, const std::vector<T>& v) {
    w.length(v.size());
    for (const auto& item : v) Codec<T>::write(w, item);
  }
};

template <>
struct Codec<std::map<std::string, std::string>> {
  using Map = std::map<std::string, std::string>;
  static constexpr std::size_t min_size = 4;
  static Map read(Reader& r) {
    const std::size_t n = r.length();
    Map m;
    for (std::size_t i = 0; i < n; ++i) {
      std::string key = r.text();
      m.insert_or_assign(std::move(key), r.text());
    }
    return m;
  }
  static void write(Writer& w, const Map& m) {
    w.length(m.size());
    for (const auto& [k, v] : m) {
      w.text(k);
      w.text(v);
    }
  }
};

// --- hashing -------------------------------------------------------------------------------

// Hash<T>::add feeds a value into a running hash, fields in declaration order. An optional
// feeds its presence and then its value; a Double's -0.0 hashes as 0.0.
template <class T>
struct Hash {
  static void add(std::size_t& h, const T& v) { mix(h, std::hash<T>{}(v)); }
  static void mix(std::size_t& h, std::size_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
};
template <>
struct Hash<double> {
  static void add(std::size_t& h, double v) {
    Hash<std::uint64_t>::mix(h, std::hash<double>{}(v == 0.0 ? 0.0 : v));
  }
};
template <>
struct Hash<Bytes> {
  static void add(std::size_t& h, const Bytes& v) {
    Hash<std::string_view>::add(
        h, std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
  }
};
template <class T>
struct Hash<std::optional<T>> {
  static void add(std::size_t& h, const std::optional<T>& v) {
    Hash<bool>::add(h, v.has_value());
    if (v) Hash<T>::add(h, *v);
  }
};
template <class T>
struct Hash<std::vector<T>> {
  static void add(std::size_t& h, const std::vector<T>& v) {
    Hash<std::size_t>::add(h, v.size());
    for (const auto& item : v) Hash<T>::add(h, item);
  }
};
template <>
struct Hash<std::map<std::string, std::string>> {
  static void add(std::size_t& h, const std::map<std::string, std::string>& m) {
    Hash<std::size_t>::add(h, m.size());
    for (const auto& [k, v] : m) {
      Hash<std::string>::add(h, k);
      Hash<std::string>::add(h, v);
    }
  }
};

template <class T>
std::size_t hash_of(const T& v) {
  std::size_t h = 0;
  Hash<T>::add(h, v);
  return h;
}

// --- the entries every call needs ----------------------------------------------------------

struct FrameEntries {
  std::uint32_t (*contract_version)();
  CoreBuffer (*buffer_from_bytes)(CallerBytes, CoreCallStatus*);
  void (*buffer_free)(CoreBuffer, CoreCallStatus*);
};

using ChecksumEntry = std::uint16_t (*)();

// The bindings' own side of the check: the contract version and each operation's constant,
// in the order the check calls the entries.
struct CheckTable {
  std::uint32_t contract_version;
  const char* const* names;
  const std::uint16_t* checksums;
  std::size_t count;
};

inline constexpr std::string_view contract_mismatch_text =
    "The contract versions of Quarnel Studio's bindings and core library differ: clean and "
    "rebuild the project.";
inline constexpr std::string_view checksum_mismatch_text =
    "An interface checksum of Quarnel Studio's bindings and core library differs: clean and "
    "rebuild the project.";

// The once-per-process check of one interface: the first caller runs it, concurrent first
// callers wait for it, and every call stops the process while it has not passed.
class InterfaceCheck {
 public:
  enum class Outcome { ok, contract_mismatch, checksum_mismatch };

  void ensure(const FrameEntries& frame, const ChecksumEntry* entries,
              const CheckTable& table) noexcept;

 private:
  std::once_flag once_;
  Outcome outcome_ = Outcome::ok;
};

// --- calling -------------------------------------------------------------------------------

// Thrown inside a binding when the core answers with its declared error.
template <class E>
struct Declared {
  E error;
};

// A buffer from the front end's bytes, made by the core's allocator.
CoreBuffer make_buffer(const FrameEntries& f, const void* data, std::size_t n) noexcept;
// Gives a buffer back to the core; a failure stops the process.
void release(const FrameEntries& f, CoreBuffer b) noexcept;

// Judges the status after an entry returned; throws BindingInternalError, or stops the
// process for status 3. A declared error (status 1) is left to the caller when
// `error_handler` is set.
void examine(const FrameEntries& f, CoreCallStatus& st, bool error_handler);

inline bool is_zero(const CoreBuffer& b) {
  return b.data == nullptr && b.len == 0 && b.capacity == 0;
}

template <class T>
T lift(const FrameEntries& f, CoreBuffer b);

template <class R, class Call>
R core_call(const FrameEntries& f, Call&& call) {
  CoreCallStatus st{0, {0, 0, nullptr}};
  if constexpr (std::is_void_v<R>) {
    call(&st);
    examine(f, st, false);
  } else {
    R r = call(&st);
    if constexpr (std::is_same_v<R, CoreBuffer>) {
      if (st.code != 0 && !is_zero(r)) release(f, r);
    }
    examine(f, st, false);
    return r;
  }
}

template <class E, class R, class Call>
R core_call_with_error(const FrameEntries& f, Call&& call) {
  CoreCallStatus st{0, {0, 0, nullptr}};
  auto finish = [&] {
    if (st.code == 1) {
      const CoreBuffer e = st.errorBuf;
      st.errorBuf = {0, 0, nullptr};
      throw Declared<E>{lift<E>(f, e)};
    }
    examine(f, st, true);
  };
  if constexpr (std::is_void_v<R>) {
    call(&st);
    finish();
  } else {
    R r = call(&st);
    if constexpr (std::is_same_v<R, CoreBuffer>) {
      if (st.code != 0 && !is_zero(r)) release(f, r);
    }
    finish();
    return r;
  }
}

// Releases a result buffer on every path out of its lift.
class HeldBuffer {
 public:
  HeldBuffer(const FrameEntries& f, CoreBuffer b) noexcept : f_(f), b_(b) {}
  HeldBuffer(const HeldBuffer&) = delete;
  HeldBuffer& operator=(const HeldBuffer&) = delete;
  ~HeldBuffer() { release(f_, b_); }

 private:
  const FrameEntries& f_;
  CoreBuffer b_;
};

template <class T>
T lift(const FrameEntries& f, CoreBuffer b) {
  HeldBuffer held(f, b);
  Reader r(b.data, b.data == nullptr ? 0 : static_cast<std::size_t>(b.len));
  T v = Codec<T>::read(r);
  r.finish();
  return v;
}

std::string lift_text(const FrameEntries& f, CoreBuffer b);

// The writer lowering compound arguments; one per thread, reused from call to call.
Writer& scratch_writer();

template <class T>
CoreBuffer lower(const FrameEntries& f, const T& v) {
  Writer& w = scratch_writer();
  w.clear();
  Codec<T>::write(w, v);
  return make_buffer(f, w.data().data(), w.data().size());
}

// A top-level String crosses as its bytes, unchanged.
inline CoreBuffer lower_text(const FrameEntries& f, std::string_view s) {
  return make_buffer(f, s.data(), s.size());
}

// Runs the body of a binding that declares error E: every failure becomes a value.
template <class T, class E, class Body>
Outcome<T, E> throwing(Body&& body) {
  try {
    if constexpr (std::is_void_v<T>) {
      body();
      return {};
    } else {
      return body();
    }
  } catch (BindingInternalError& e) {
    return std::unexpected(Failure<E>{std::in_place_index<0>, std::move(e)});
  } catch (Declared<E>& d) {
    return std::unexpected(Failure<E>{std::in_place_index<1>, std::move(d.error)});
  } catch (const std::exception& e) {
    fatal(e.what());
  }
}

// Runs the body of a binding that declares no error: any failure stops the process.
template <class Body>
auto not_throwing(Body&& body,
                  std::source_location where = std::source_location::current()) noexcept {
  try {
    return body();
  } catch (const BindingInternalError& e) {
    fatal(e.description(), where);
  } catch (const std::exception& e) {
    fatal(e.what(), where);
  }
}

// The marker that makes a handle class own nothing.
struct NoHandle {};

}  // namespace quarnel::app::bindings
