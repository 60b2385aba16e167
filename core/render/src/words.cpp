// Word count: runs of characters between Unicode white space in prose and inline code.

#include <array>

#include "internal.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::render::detail {

std::uint64_t count_words(std::string_view text) {
  std::uint64_t words = 0;
  bool in_word = false;
  std::size_t i = 0;
  // The ASCII White_Space characters (tab to carriage return, and space): a table stands
  // in for the property lookup that most of a text's characters would otherwise cost.
  static constexpr auto kAsciiSpace = [] {
    std::array<bool, 128> t{};
    t[' '] = true;
    for (int c = 0x09; c <= 0x0D; ++c) t[c] = true;
    return t;
  }();
  while (i < text.size()) {
    bool space;
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      space = kAsciiSpace[b];
      ++i;
    } else {
      const util::utf8::Decoded d = util::utf8::decode(text, i);
      i += d.length;
      space = d.valid && util::text::is_white_space(d.scalar);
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
