#pragma once
// Pieces of the render driver shared with its tests' view of the module.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/markdown/node.hpp"
#include "quarnel/render/blocks.hpp"

namespace quarnel::render::detail {

std::uint64_t count_words(std::string_view text);

// The records of the top-level blocks of a tree parsed from `text`, appended to `out`.
void collect_blocks(const markdown::Node* root, std::string_view text, std::vector<Block>& out);

// A link target that names a local file: no scheme (or "file"), not an anchor, not "//".
bool is_local(std::string_view target);

}  // namespace quarnel::render::detail
