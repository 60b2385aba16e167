/*
 * Keeps a string in one machine word: short text sits inside the word, and longer text in a
 * reference-counted heap block that also stores the length.
 */
#include "morvane/utils/slim_string.hpp"

#include <cstdlib>
#include <new>

namespace morvane::utils {

SlimString::SlimString(std::string_view text) {
  if (text.size() <= kInlineCapacity) {
    // The low byte is the length shifted past a tag bit, so two characters give 5. Block addresses
    // are aligned and keep that bit clear.
    std::uintptr_t word = (text.size() << 1) | 1;
    if (!text.empty()) std::memcpy(reinterpret_cast<char*>(&word) + 1, text.data(), text.size());
    word_ = word;
    return;
  }
  void* raw = std::malloc(offsetof(Heap, data) + text.size());
  if (raw == nullptr) throw std::bad_alloc();
  Heap* h = new (raw) Heap;
  h->refs.store(1, std::memory_order_relaxed);
  h->len = text.size();
  std::memcpy(h->data, text.data(), text.size());
  word_ = reinterpret_cast<std::uintptr_t>(h);
}

void SlimString::release() noexcept {
  if (is_inline()) return;
  Heap* h = heap();
  if (h->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    h->~Heap();
    std::free(h);
  }
  word_ = kEmpty;
}

}  // namespace morvane::utils
