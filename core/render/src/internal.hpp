#pragma once
// Pieces of the render driver shared with its tests' view of the module.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "quarnel/markdown/node.hpp"

namespace quarnel::render::detail {

std::uint64_t count_words(std::string_view text);

// Bytes whose block hash is wanted: FNV-1a 64 of them, then of a LF when `lf`.
struct HashedBytes {
  std::string_view bytes;
  bool lf = false;
};
// The hashes of several byte ranges at once, `hashes[i]` of `ranges[i]`: each hash is a
// chain of dependent multiplies, and a few chains side by side keep the multiplier busy.
void hash_ranges(std::span<const HashedBytes> ranges, std::uint64_t* hashes);
// A hash as block hashes are written: 16 lowercase hex digits.
std::string hash_text(std::uint64_t hash);

// A link target that names a local file: no scheme (or "file"), not an anchor, not "//".
bool is_local(std::string_view target);

}  // namespace quarnel::render::detail
