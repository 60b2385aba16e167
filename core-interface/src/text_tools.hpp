#pragma once
// Small text and path services the document operations need and the core does not offer
// yet: the spoken and shared titles, code references.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::ffi::tools {

// Unicode White_Space removed at both ends; invalid UTF-8 replaced by U+FFFD.
std::string trim(std::string_view text);

// The first heading of the rendered Markdown as one line, else the fallback.
std::string share_title(std::string_view markdown, std::string fallback);
// A file name as it should be spoken.
std::string spoken_title(std::string_view title);

// The file inside the document's repository (or folder) that a code reference names.
std::optional<std::filesystem::path> resolve_code_ref(const std::filesystem::path& document,
                                                      std::string_view reference);

}  // namespace quarnel::ffi::tools
