#pragma once
// The archive of named styles built into the library: 80 independent styles in a fixed
// order, each with its names (the full name first, then short aliases; the last name is
// the one a style is written back as), a display title and its CSL text. Names compare
// exactly, case and all.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "morvane/csl/style.hpp"

namespace morvane::csl {

struct ArchivedStyle {
  std::span<const std::string_view> names;
  std::string_view title;
  // The file of citation-style-language-styles the text comes from, or "authored" for the
  // styles written for this archive.
  std::string_view source;
};

std::size_t archive_size();

// The style at an index below archive_size().
const ArchivedStyle& archived(std::uint8_t index);

// The index of the style with this name or alias.
std::optional<std::uint8_t> find_archived(std::string_view name);

// The style's CSL text, inflated.
std::string archived_text(std::uint8_t index);

// The style parsed, each call anew. The archive holds independent styles only (the build
// checks them), so an error here is an internal fault.
std::expected<std::shared_ptr<const Style>, StyleError> load_archived(std::uint8_t index);

}  // namespace morvane::csl
