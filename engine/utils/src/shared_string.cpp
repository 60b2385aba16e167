/*
 * Implements a 16-byte string handle that keeps short text inline and shares longer text through a
 * reference-counted heap block. Byte 15 tells the forms apart: its high bit is set for inline
 * text, with the length below it. The heap length lives in the handle, not in the block. Appending
 * writes in place when the text stays inline or the block has one owner, and otherwise builds a
 * new block.
 */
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
  // The source already holds a reference, so the block cannot vanish here and relaxed order is
  // enough.
  if (!is_inline()) u_.heap.ptr->refs.fetch_add(1, std::memory_order_relaxed);
}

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

void SharedString::append(std::string_view text) {
  if (text.empty()) return;
  const std::size_t old_len = size();
  const std::size_t new_len = old_len + text.size();
  if (is_inline() && new_len <= kInlineCapacity) {
    std::memmove(u_.bytes + old_len, text.data(), text.size());
    u_.bytes[15] = static_cast<char>(0x80 | new_len);
    return;
  }
  // A count of 1 means no other handle can see the block. The acquire pairs with the decrement in
  // release(), so former owners have finished reading before the bytes change.
  if (!is_inline() && u_.heap.ptr->refs.load(std::memory_order_acquire) == 1) {
    // `text` may point into this very buffer, which realloc can move.
    const char* base = u_.heap.ptr->data;
    const bool aliased = text.data() >= base && text.data() < base + old_len;
    const std::size_t offset = aliased ? static_cast<std::size_t>(text.data() - base) : 0;
    // If realloc fails, the old block stays intact and this string is unchanged when the exception
    // leaves.
    void* raw = std::realloc(static_cast<void*>(u_.heap.ptr), offsetof(Heap, data) + new_len);
    if (raw == nullptr) throw std::bad_alloc();
    Heap* heap = static_cast<Heap*>(raw);
    const char* src = aliased ? heap->data + offset : text.data();
    std::memmove(heap->data + old_len, src, text.size());
    u_.heap = HeapRef{heap, new_len};
    return;
  }
  void* raw = std::malloc(offsetof(Heap, data) + new_len);
  if (raw == nullptr) throw std::bad_alloc();
  Heap* heap = new (raw) Heap;
  heap->refs.store(1, std::memory_order_relaxed);
  const std::string_view old = view();
  std::memcpy(heap->data, old.data(), old_len);
  std::memcpy(heap->data + old_len, text.data(), text.size());
  // Released after both copies, since the old text and possibly `text` itself are read from the
  // old block.
  release();
  u_.heap = HeapRef{heap, new_len};
}

void SharedString::release() {
  if (is_inline()) return;
  Heap* heap = u_.heap.ptr;
  if (heap->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    heap->~Heap();
    std::free(heap);
  }
  // Leaves an empty inline string, so a repeated release does nothing.
  clear_inline();
}

}  // namespace morvane::utils
