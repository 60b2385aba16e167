#pragma once
// Pieces of the render driver shared with its tests' view of the module.

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "quarnel/markdown/node.hpp"

namespace quarnel::render::detail {

std::uint64_t count_words(std::string_view text);
std::uint64_t count_words(const markdown::Node* root);

// A link target that names a local file: no scheme (or "file"), not an anchor, not "//".
bool is_local(std::string_view target);

}  // namespace quarnel::render::detail
