#include "quarnel/ffi/frame.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace quarnel::ffi::frame {
namespace {

// The data of every empty buffer the core makes: non-null and never read or freed.
std::uint8_t empty_mark = 0;

}  // namespace

CoreBuffer copy_buffer(const void* p, std::size_t n) {
  if (n == 0) return CoreBuffer{0, 0, &empty_mark};
  void* data = std::malloc(n);
  if (data == nullptr) throw std::bad_alloc();
  std::memcpy(data, p, n);
  return CoreBuffer{n, n, static_cast<std::uint8_t*>(data)};
}

const char* broken_rule(const CoreBuffer& b) noexcept {
  if (b.data == nullptr && b.capacity != 0) return "buffer has no data but a non-zero capacity";
  if (b.data == nullptr && b.len != 0) return "buffer has no data but a non-zero length";
  if (b.len > b.capacity) return "buffer length exceeds its capacity";
  return nullptr;
}

void release_buffer(CoreBuffer b) {
  if (const char* rule = broken_rule(b)) throw std::invalid_argument(rule);
  if (b.capacity != 0) std::free(b.data);
}

OwnedBuffer::~OwnedBuffer() { release(); }

void OwnedBuffer::release() noexcept {
  // A broken buffer is not ours to free; it was reported when its argument was lifted.
  if (owned_ && broken_rule(buffer_) == nullptr && buffer_.capacity != 0) std::free(buffer_.data);
  owned_ = false;
}

std::string_view OwnedBuffer::view(const char* name) const {
  if (const char* rule = broken_rule(buffer_)) throw LiftFailure{name, rule};
  if (buffer_.len == 0) return {};
  return std::string_view(reinterpret_cast<const char*>(buffer_.data), buffer_.len);
}

void set_internal_failure(CoreCallStatus* status, std::string_view text) noexcept {
  if (status == nullptr) return;
  status->code = 2;
  try {
    status->errorBuf = copy_buffer(text.data(), text.size());
  } catch (...) {
    status->errorBuf = zero_buffer();
  }
}

CoreBuffer lower_text(std::string_view s) {
  if (s.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("text result too long: " + std::to_string(s.size()) +
                            " bytes exceed a signed 32-bit length");
  return copy_buffer(s.data(), s.size());
}

std::string lift_text(OwnedBuffer& b, const char* name) {
  std::string text(b.view(name));
  b.release();
  return text;
}

bool lift_bool(std::int8_t v, const char* name) {
  if (v != 0 && v != 1) throw LiftFailure{name, "unexpected byte for Boolean"};
  return v == 1;
}

std::uint64_t clone_handle(std::uint64_t handle) noexcept {
  if (handle == 0) return 0;
  auto* h = reinterpret_cast<SharedHeader*>(handle);
  // The atomic increment wraps; the incremented count is not positive exactly when the
  // count before was negative or the largest value.
  const std::int64_t before = h->strong.fetch_add(1, std::memory_order_relaxed);
  if (before < 0 || before == std::numeric_limits<std::int64_t>::max()) {
    // More references than a signed 64-bit count holds: the counts can no longer be
    // trusted, and carrying on would free a live object.
    std::fputs("quarnel-studio-ffi: handle reference count overflowed\n", stderr);
    std::abort();
  }
  return handle;
}

void free_handle(std::uint64_t handle) noexcept {
  if (handle == 0) return;
  auto* h = reinterpret_cast<SharedHeader*>(handle);
  if (h->strong.fetch_sub(1, std::memory_order_acq_rel) == 1) h->destroy(h);
}

}  // namespace quarnel::ffi::frame
