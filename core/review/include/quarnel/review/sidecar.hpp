#pragma once
// Pieces of the sidecar text shared by its reader and writer.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "quarnel/review/model.hpp"

namespace quarnel::review::sidecar {

// Indented, "-", "- ...", or blank: a line that belongs to the key line above it.
bool is_continuation(std::string_view line);

// The key (trimmed, quotes kept) and everything after its colon; nothing when the line has
// no key. A colon inside a quoted key does not split.
std::optional<std::pair<std::string_view, std::string_view>> split_front_matter_line(
    std::string_view line);

// A trimmed front-matter value: a JSON string literal decoded, anything else with its
// leading and trailing double quotes removed.
std::string scalar(std::string_view value);

bool has_known(const ExtraMembers& extra, std::span<const std::string_view> names);
ExtraMembers without_known(const ExtraMembers& extra, std::span<const std::string_view> names);

// `text` as a JSON string literal (non-ASCII unescaped).
std::string json(std::string_view text);

// A free text with every line that would begin like a machine line defused ("&lt;!--").
std::string prose(std::string_view text);

}  // namespace quarnel::review::sidecar
