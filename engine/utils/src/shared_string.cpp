#include "morvane/utils/shared_string.hpp"

#include <cstdlib>
#include <new>

namespace morvane::utils {

SharedString::SharedString(std::string_view text) {
  if (text.size() <= kInlineCapacity) {
    clear_inline();
    if (!text.empty()) std::memcpy(u_.bytes, text.data(), text.size());
    u_.bytes[15] = static_cast<char>(0x80 | text.size());
    return;
  }
  void* raw = std::malloc(offsetof(Heap, data) + text.size());
  if (raw == nullptr) throw std::bad_alloc();
  Heap* heap = new (raw) Heap;
  heap->refs.store(1, std::memory_order_relaxed);
  std::memcpy(heap->data, text.data(), text.size());
  u_.heap = HeapRef{heap, text.size()};
  // The length of a heap string is far below 2^63, so byte 15 (the top byte of the
  // length on little-endian machines) keeps its high bit clear.
}

SharedString::SharedString(const SharedString& other) : u_(other.u_) {
  if (!is_inline()) u_.heap.ptr->refs.fetch_add(1, std::memory_order_relaxed);
}

SharedString::SharedString(SharedString&& other) noexcept : u_(other.u_) { other.clear_inline(); }

SharedString& SharedString::operator=(const SharedString& other) {
  if (this != &other) {
    SharedString copy(other);
    *this = std::move(copy);
  }
  return *this;
}

SharedString& SharedString::operator=(SharedString&& other) noexcept {
  if (this != &other) {
    release();
    u_ = other.u_;
    other.clear_inline();
  }
  return *this;
}

void SharedString::release() {
  if (is_inline()) return;
  Heap* heap = u_.heap.ptr;
  if (heap->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    heap->~Heap();
    std::free(heap);
  }
  clear_inline();
}

}  // namespace morvane::utils
