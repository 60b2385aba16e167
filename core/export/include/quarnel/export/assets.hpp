#pragma once
// Files a document refers to that an export may embed: only regular files inside the
// document's folder, never anything reached through a scheme or an absolute path.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarnel::exports::assets {

inline constexpr std::uint64_t kImageLimit = 10 * 1024 * 1024;

struct LocalImage {
  std::filesystem::path path;  // canonical
  std::string relative;        // as decoded from the source
  std::string extension;       // ASCII lower case
};

// "scheme:" with a letter first, then letters, digits, "+", "-" or "."; "c:" counts.
bool has_scheme(std::string_view target);

// The regular file of at most 10 MiB that `source` names inside `root`, or none.
std::optional<LocalImage> local_image(const std::filesystem::path& root, std::string_view source,
                                      std::span<const std::string_view> extensions);

// The MIME type of a lower-case image extension.
std::optional<std::string_view> mime(std::string_view extension);

}  // namespace quarnel::exports::assets
