#pragma once
// Variation coordinates by axis tag: the document's (wght: 650) and the automatic ones
// a font instance derives from the requested variant and the text size.

#include <array>
#include <compare>
#include <cstdint>
#include <string_view>
#include <utility>

#include "morvane/library/layout/abs.hpp"
#include "morvane/library/text/info.hpp"
#include <vector>

namespace morvane::library::text {

// Four printable ASCII bytes in text order, padded on the right with spaces.
struct Tag {
  std::array<char, 4> bytes{' ', ' ', ' ', ' '};
  static constexpr Tag of(std::string_view s) {
    Tag t;
    for (std::size_t i = 0; i < s.size() && i < 4; ++i) t.bytes[i] = s[i];
    return t;
  }
  // The OpenType form: the first byte in the most significant place.
  constexpr std::uint32_t opentype() const {
    return make_tag(bytes[0], bytes[1], bytes[2], bytes[3]);
  }
  std::string_view text() const { return {bytes.data(), 4}; }
  friend constexpr auto operator<=>(const Tag&, const Tag&) = default;
};

struct Variation {
  Tag tag;
  float value = 0;
  friend bool operator==(const Variation& a, const Variation& b) {
    return a.tag == b.tag && a.value == b.value;
  }
};

class FontVariations {
 public:
  FontVariations() = default;
  FontVariations(std::initializer_list<Variation> items) {
    for (const auto& v : items) push(v);
  }

  // Four pairs stay inline (the automatic coordinates of a face and one or two given
  // ones); a fifth moves them all to the heap.
  void push(Variation v) {
    if (n_ < kInline) {
      inline_[n_++] = v;
      return;
    }
    if (n_ == kInline) heap_.assign(inline_.begin(), inline_.end());
    heap_.push_back(v);
    ++n_;
  }
  // This list's pairs, then the other's.
  FontVariations chain(const FontVariations& other) const;
  // Sorted by tag, one pair per tag: the last one given.
  FontVariations normalized() const;
  // The automatic coordinates of the registered axes a font has, each clamped into
  // its range: ital or slnt for a slanted style, wdth, wght and opsz.
  static FontVariations resolve(const std::vector<FontAxis>& axes, const FaceVariant& variant,
                                Abs size);

  std::size_t size() const { return n_; }
  const Variation* begin() const { return n_ <= kInline ? inline_.data() : heap_.data(); }
  const Variation* end() const { return begin() + n_; }
  const Variation& operator[](std::size_t i) const { return begin()[i]; }
  friend bool operator==(const FontVariations& a, const FontVariations& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr std::size_t kInline = 4;
  std::size_t n_ = 0;
  std::array<Variation, kInline> inline_{};
  std::vector<Variation> heap_;
};

}  // namespace morvane::library::text
