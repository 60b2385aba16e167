#pragma once
// A shared copy-on-write string: texts of up to 15 bytes are stored inline, longer ones in
// one reference-counted buffer (atomic counts), so copies never allocate.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace morvane::utils {

class SharedString {
 public:
  static constexpr std::size_t kInlineCapacity = 15;

  SharedString() { clear_inline(); }
  SharedString(std::string_view text);  // NOLINT: implicit from text is the common use
  SharedString(const char* text) : SharedString(std::string_view(text)) {}  // NOLINT
  SharedString(const SharedString& other);
  SharedString(SharedString&& other) noexcept : u_(other.u_) { other.clear_inline(); }
  SharedString& operator=(const SharedString& other);
  SharedString& operator=(SharedString&& other) noexcept;
  ~SharedString() {
    if (!is_inline()) release();
  }

  // A text of at most 15 bytes at `at`, where the caller knows that 16 bytes can be read
  // (the text lies inside a larger buffer): two fixed loads instead of a sized copy, for
  // loops that cut millions of short pieces out of one text.
  static SharedString inline_from_window(const char* at, std::size_t len) {
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
    std::memcpy(&lo, at, 8);
    std::memcpy(&hi, at + 8, 8);
    auto keep = [](std::size_t bytes) {
      return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
    };
    lo &= keep(len);
    hi &= len > 8 ? keep(len - 8) : 0;
    hi |= static_cast<std::uint64_t>(0x80 | len) << 56;
    SharedString s;
    std::memcpy(s.u_.bytes, &lo, 8);
    std::memcpy(s.u_.bytes + 8, &hi, 8);
    return s;
  }

  std::string_view view() const {
    return is_inline() ? std::string_view(u_.bytes, inline_len())
                       : std::string_view(u_.heap.ptr->data, u_.heap.len);
  }
  operator std::string_view() const { return view(); }  // NOLINT
  std::size_t size() const { return is_inline() ? inline_len() : u_.heap.len; }
  bool empty() const { return size() == 0; }
  bool is_inline() const { return (static_cast<unsigned char>(u_.bytes[15]) & 0x80) != 0; }
  // Whether two strings share one heap buffer (for tests of copy sharing).
  bool shares_buffer_with(const SharedString& other) const {
    return !is_inline() && !other.is_inline() && u_.heap.ptr == other.u_.heap.ptr;
  }
  // Appends in place when this string owns its buffer alone; a shared buffer is copied
  // first, so no other holder ever sees the text change. Throws std::bad_alloc.
  void append(std::string_view text);

  friend bool operator==(const SharedString& a, const SharedString& b) {
    return a.view() == b.view();
  }
  friend bool operator==(const SharedString& a, std::string_view b) { return a.view() == b; }

 private:
  struct Heap {
    std::atomic<std::size_t> refs;
    char data[1];
  };
  struct HeapRef {
    Heap* ptr;
    std::size_t len;
  };
  union Repr {
    char bytes[16];
    HeapRef heap;
  };

  std::size_t inline_len() const { return static_cast<unsigned char>(u_.bytes[15]) & 0x7f; }
  void clear_inline() {
    std::memset(u_.bytes, 0, sizeof u_.bytes);
    u_.bytes[15] = static_cast<char>(0x80);
  }
  void release();

  Repr u_;
};

}  // namespace morvane::utils
