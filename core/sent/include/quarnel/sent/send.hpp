#pragma once
// Sending a document or folder as a new copy inside a destination folder, and bringing a
// copy up to date from its origin.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/sent/error.hpp"

namespace quarnel::sent {

struct SentRefresh {
  std::vector<std::string> updated;
  std::vector<std::string> removed;  // in the old manifest's order
  std::vector<std::string> notes_merged;
  std::vector<std::string> note_errors;
  bool origin_missing = false;  // then nothing was changed
};

// The path of the new copy folder. A failed send leaves no folder behind.
std::expected<std::filesystem::path, SentError> send_copy(const std::filesystem::path& source,
                                                          const std::filesystem::path& destination,
                                                          std::string_view origin_bookmark);

// `origin` is where the copy's origin is now.
std::expected<SentRefresh, SentError> refresh_copy(const std::filesystem::path& copy,
                                                   const std::filesystem::path& origin);

// The name without its leading dots; "copy" when nothing is left.
std::string copy_name(std::string_view name);

// Whole seconds since the Unix epoch; 0 before it.
std::uint64_t now();

}  // namespace quarnel::sent
