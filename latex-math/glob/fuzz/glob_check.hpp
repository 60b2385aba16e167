#pragma once
// The property every glob input must keep: the matcher returns, and a whole match is also
// a prefix match (a pattern without "!" cannot reject a string it accepts whole).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kelvex/glob/glob.hpp"

namespace kelvex::glob::fuzz {

// The input is the pattern, a NUL byte and the path.
inline bool check_glob(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\0');
  const std::string_view pattern = input.substr(0, cut);
  const std::string_view path =
      cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  const bool whole = glob_match(pattern, path);
  const bool prefix = glob_match_prefix(pattern, path);
  if (!pattern.starts_with('!') && whole && !prefix) return false;
  return true;
}

}  // namespace kelvex::glob::fuzz
