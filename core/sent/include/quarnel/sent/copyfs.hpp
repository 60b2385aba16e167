#pragma once
// Paths inside a sent copy. Another device may have put a link anywhere in the copy, so
// every folder on the way to a file is checked to be a real folder, and a write replaces
// a link at its place instead of writing through it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "quarnel/sent/error.hpp"

namespace quarnel::sent {

enum class Create : bool { No, Yes };

// The full path of `rel` (already a valid relative path) below `root`. Nothing when a
// folder on the way is missing and `create` is No; Create::Yes makes missing folders one
// at a time. The last part is not examined.
std::expected<std::optional<std::filesystem::path>, SentError> copy_path(
    const std::filesystem::path& root, std::string_view rel, Create create);

// Writes `bytes` at `path` atomically; a link there is removed first, never followed.
std::expected<void, SentError> write_in_copy(const std::filesystem::path& path,
                                             std::string_view bytes);

// write_in_copy for the bulk of a copy's files: the same temporary sibling and rename, but
// without waiting for the disk. Everything written so is copied again from its origin by a
// refresh, so a crash can cost a copy nothing the origin does not hold.
std::expected<void, SentError> write_copied_file(const std::filesystem::path& path,
                                                 std::string_view bytes);

// Removes a link at `path` (the link, not its target); anything else stays.
std::expected<void, SentError> remove_link_at(const std::filesystem::path& path);

}  // namespace quarnel::sent
