#pragma once
// The property the parser fuzz target checks, shared with the corpus replay test: in
// every mode the tree's leaves concatenate to the input, and collecting its
// diagnostics works on whatever came out.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "morvane/syntax/parser.hpp"

namespace morvane::syntax::fuzz {

inline bool check_parsing(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const SyntaxNode& root : {parse(text), parse_code(text), parse_math(text)}) {
    if (root.len() != size || root.full_text().view() != text) return false;
    (void)root.errors_and_warnings();
  }
  return true;
}

}  // namespace morvane::syntax::fuzz
