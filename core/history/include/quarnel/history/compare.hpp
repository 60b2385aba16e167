#pragma once
// Comparing two versions of a document by their rendered blocks: which blocks of the new
// version were added, changed or removed, with the old lines of each.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/render/blocks.hpp"

namespace quarnel::history {

struct Comparison {
  std::string old_html;                         // the old text as the preview shows it
  std::vector<render::ComparedChange> changes;  // in the order of the block diff
};

std::vector<render::ComparedChange> compare_blocks(std::span<const render::Block> old_blocks,
                                                   std::span<const render::Block> new_blocks);

// Renders both texts as the preview would (the document's format and its folder's dialect,
// else Markdown with the default dialect), the old one first, and compares their blocks.
Comparison compare_versions(std::string_view old_text, std::string_view new_text,
                            const std::optional<std::filesystem::path>& document);

}  // namespace quarnel::history
