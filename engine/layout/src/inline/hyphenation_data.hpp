#pragma once
// The hyphenation patterns built into the program: per language code (and writing
// script, where a language has a file per script) a zlib-compressed pattern file in
// UTF-8, sorted by code and script.

#include <cstddef>
#include <span>
#include <string_view>

namespace morvane::layout::par::hyphenation {

struct EmbeddedPatterns {
  std::string_view code;
  std::string_view script;  // ISO 15924, empty when the language has one file
  std::span<const unsigned char> packed;
  std::size_t size;  // uncompressed
};

std::span<const EmbeddedPatterns> embedded_patterns();

}  // namespace morvane::layout::par::hyphenation
