// Word count: runs of characters between Unicode white space in prose and inline code.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>

#include "internal.hpp"

namespace quarnel::render::detail {

std::uint64_t count_words(std::string_view text) {
  std::uint64_t words = 0;
  bool in_word = false;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::int32_t i = 0;
  // The ASCII White_Space characters (tab to carriage return, and space): a table stands
  // in for the property lookup that most of a text's characters would otherwise cost.
  static constexpr auto kAsciiSpace = [] {
    std::array<bool, 128> t{};
    t[' '] = true;
    for (int c = 0x09; c <= 0x0D; ++c) t[c] = true;
    return t;
  }();
  while (i < length) {
    bool space;
    if (s[i] < 0x80) {
      space = kAsciiSpace[s[i++]];
    } else {
      UChar32 c;
      U8_NEXT(s, i, length, c);
      space = c >= 0 && u_isUWhiteSpace(c);
    }
    words += !space && !in_word;
    in_word = !space;
  }
  return words;
}

std::uint64_t count_words(const markdown::Node* root) {
  std::uint64_t words = 0;
  for (auto* n = const_cast<markdown::Node*>(root); n; n = markdown::next_preorder(root, n))
    if (n->kind == markdown::NodeKind::Text || n->kind == markdown::NodeKind::Code)
      words += count_words(n->literal);
  return words;
}

}  // namespace quarnel::render::detail
