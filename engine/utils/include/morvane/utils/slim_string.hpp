#pragma once
// A shared string in one word, for texts stored by the million, such as the keys of loaded
// data: up to 7 bytes inline, longer ones in one reference-counted buffer (atomic counts),
// so copies never allocate. A reader that meets the same long key in every record keeps
// one buffer for it and hands out copies.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace morvane::utils {

class SlimString {
 public:
  static constexpr std::size_t kInlineCapacity = 7;

  SlimString() noexcept = default;
  SlimString(std::string_view text);                                           // NOLINT
  SlimString(const char* text) : SlimString(std::string_view(text)) {}         // NOLINT
  SlimString(const std::string& text) : SlimString(std::string_view(text)) {}  // NOLINT
  SlimString(const SlimString& other) noexcept : word_(other.word_) {
    if (!is_inline()) heap()->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SlimString(SlimString&& other) noexcept : word_(std::exchange(other.word_, kEmpty)) {}
  SlimString& operator=(const SlimString& other) noexcept {
    SlimString copy(other);
    std::swap(word_, copy.word_);
    return *this;
  }
  SlimString& operator=(SlimString&& other) noexcept {
    if (this != &other) {
      release();
      word_ = std::exchange(other.word_, kEmpty);
    }
    return *this;
  }
  ~SlimString() { release(); }

  std::string_view view() const noexcept {
    if (is_inline())
      return std::string_view(reinterpret_cast<const char*>(&word_) + 1, (word_ & 0xff) >> 1);
    const Heap* h = heap();
    return std::string_view(h->data, h->len);
  }
  operator std::string_view() const noexcept { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return word_ == kEmpty; }
  bool is_inline() const noexcept { return (word_ & 1) != 0; }
  bool shares_buffer_with(const SlimString& other) const noexcept {
    return !is_inline() && word_ == other.word_;
  }

  friend bool operator==(const SlimString& a, const SlimString& b) noexcept {
    return a.word_ == b.word_ || a.view() == b.view();
  }
  friend bool operator==(const SlimString& a, std::string_view b) noexcept { return a.view() == b; }
  // Spelled out, as each converts to a view and to a slim string alike.
  friend bool operator==(const SlimString& a, const std::string& b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(const SlimString& a, const char* b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend auto operator<=>(const SlimString& a, const SlimString& b) noexcept {
    return a.view() <=> b.view();
  }

 private:
  static_assert(std::endian::native == std::endian::little && sizeof(std::uintptr_t) == 8);
  // Inline: the low byte holds the length shifted left with the low bit set, the text
  // follows it. A buffer's address is even, so its low bit tells the two apart.
  static constexpr std::uintptr_t kEmpty = 1;
  struct Heap {
    std::atomic<std::size_t> refs;
    std::size_t len;
    char data[1];
  };
  Heap* heap() const noexcept { return reinterpret_cast<Heap*>(word_); }
  void release() noexcept;

  std::uintptr_t word_ = kEmpty;
};

}  // namespace morvane::utils
