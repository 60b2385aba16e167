#pragma once
// What every exported entry shares: ownership of the buffers it is handed, the failure
// guard that turns anything thrown into a status, lifting and lowering of arguments and
// results, and reference-counted handles of the long-lived core objects.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quarnel/ffi/abi.h"
#include "quarnel/ffi/wire.hpp"

namespace quarnel::ffi::frame {

// An argument that failed to decode; the guard words it with the argument's name.
struct LiftFailure {
  const char* name;
  std::string text;
};

// --- buffers -----------------------------------------------------------------------------

// The all-zero buffer: the placeholder result of a failed call.
constexpr CoreBuffer zero_buffer() { return CoreBuffer{0, 0, nullptr}; }

// A buffer of `n` bytes copied from `p`; the empty buffer (non-null data, capacity 0) for 0.
CoreBuffer copy_buffer(const void* p, std::size_t n);

// The rule a buffer breaks, or null when it is sound.
const char* broken_rule(const CoreBuffer& b) noexcept;

// Frees a sound buffer; throws std::invalid_argument naming the rule a broken one breaks.
void release_buffer(CoreBuffer b);

// Holds one argument buffer from the start of an entry, so that it is released on every
// path, the arguments after a failing one included.
class OwnedBuffer {
 public:
  explicit OwnedBuffer(CoreBuffer b) noexcept : buffer_(b) {}
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;
  ~OwnedBuffer();

  // The contents, after checking the buffer's rules; a broken buffer fails the argument.
  std::string_view view(const char* name) const;
  void release() noexcept;

 private:
  CoreBuffer buffer_;
  bool owned_ = true;
};

// --- status --------------------------------------------------------------------------------

// Code 2 with the text in raw form; if even that cannot be built, errorBuf stays all zero.
void set_internal_failure(CoreCallStatus* status, std::string_view text) noexcept;

template <class E>
void set_declared_error(CoreCallStatus* status, const E& error) {
  CoreBuffer b = encode(error);
  if (status == nullptr) {
    release_buffer(b);
    return;
  }
  status->errorBuf = b;
  status->code = 1;
}

// Runs an entry's work; anything thrown becomes code 2 and the zero value of R.
template <class R, class F>
R guard(CoreCallStatus* status, F&& work) noexcept {
  try {
    return work();
  } catch (const LiftFailure& f) {
    try {
      std::string text = "Failed to convert arg '";
      text += f.name;
      text += "':\n";
      text += f.text;
      set_internal_failure(status, text);
    } catch (...) {
      set_internal_failure(status, {});
    }
  } catch (const std::exception& e) {
    set_internal_failure(status, e.what());
  } catch (...) {
    set_internal_failure(status, "Unknown panic!");
  }
  if constexpr (!std::is_void_v<R>) return R{};
}

// --- lifting -------------------------------------------------------------------------------

// A top-level String: the raw bytes, unchecked.
std::string lift_text(OwnedBuffer& b, const char* name);

bool lift_bool(std::int8_t v, const char* name);

template <class T>
T lift_buffer(OwnedBuffer& b, const char* name) {
  const std::string_view bytes = b.view(name);
  try {
    T value = decode<T>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    b.release();
    return value;
  } catch (const WireError& e) {
    throw LiftFailure{name, e.what()};
  }
}

// --- lowering ------------------------------------------------------------------------------

// A top-level String result; like every length that crosses, it must fit a signed 32-bit number.
CoreBuffer lower_text(std::string_view s);
inline std::int8_t lower_bool(bool v) { return v ? 1 : 0; }
template <class T>
CoreBuffer lower_buffer(const T& v) {
  return encode(v);
}

// --- handles -------------------------------------------------------------------------------

// The counted part of every shared object; the handle is its address.
struct SharedHeader {
  std::atomic<std::int64_t> strong{1};
  void (*destroy)(SharedHeader*) noexcept = nullptr;
};

template <class T>
struct Shared final : SharedHeader {
  std::unique_ptr<T> object;
};

template <class T>
std::uint64_t make_handle(std::unique_ptr<T> object) {
  if (!object) throw std::invalid_argument("constructor produced no object");
  auto* s = new Shared<T>;
  s->object = std::move(object);
  s->destroy = [](SharedHeader* h) noexcept { delete static_cast<Shared<T>*>(h); };
  return reinterpret_cast<std::uintptr_t>(static_cast<SharedHeader*>(s));
}

// One more reference; the process stops when the count overflows.
std::uint64_t clone_handle(std::uint64_t handle) noexcept;
// One reference fewer; the object goes with the last one.
void free_handle(std::uint64_t handle) noexcept;

// The reference a method entry takes over with its handle, released on every path.
template <class T>
class Adopted {
 public:
  Adopted(std::uint64_t handle, const char* what) : handle_(handle) {
    if (handle == 0) throw std::invalid_argument(std::string("null handle passed to ") + what);
  }
  Adopted(const Adopted&) = delete;
  Adopted& operator=(const Adopted&) = delete;
  ~Adopted() { free_handle(handle_); }
  T& operator*() const {
    return *static_cast<Shared<T>*>(reinterpret_cast<SharedHeader*>(handle_))->object;
  }

 private:
  std::uint64_t handle_;
};

}  // namespace quarnel::ffi::frame
