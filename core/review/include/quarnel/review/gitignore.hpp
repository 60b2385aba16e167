#pragma once
// Whether the repository around a document ignores review sidecars, and the rule that makes
// it ignore them, appended to its .gitignore.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "quarnel/util/io_error.hpp"

namespace quarnel::review::gitignore {

inline constexpr std::string_view kBlock = "# Review notes from Quarnel Studio\n*.review.md\n";
inline constexpr std::string_view kLinkRefusal =
    "The repository's .gitignore is a link; add *.review.md yourself.";

// The nearest folder at or above the path's parent that holds an entry named ".git".
std::optional<std::filesystem::path> repo_root(const std::filesystem::path& path);

// Whether a line of the text, trimmed, is one of the three patterns that ignore sidecars.
bool text_ignores_review_files(std::string_view text);

// Whether the root's own .gitignore (not a link, at most 256 KiB) ignores sidecars.
bool ignores_review_files(const std::filesystem::path& root);

// Appends the block unless the rule is there. Never writes through a link or into
// anything but the root's own regular file.
std::expected<void, util::IoError> ignore_review_files(const std::filesystem::path& root);

}  // namespace quarnel::review::gitignore
