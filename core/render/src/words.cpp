// Word count: runs of characters between Unicode white space in prose and inline code.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "internal.hpp"

namespace quarnel::render::detail {

std::uint64_t count_words(std::string_view text) {
  std::uint64_t words = 0;
  bool in_word = false;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    if (s[i] < 0x80) {
      c = s[i++];
    } else {
      U8_NEXT(s, i, length, c);
    }
    bool space = c >= 0 && u_isUWhiteSpace(c);
    if (!space && !in_word) ++words;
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
