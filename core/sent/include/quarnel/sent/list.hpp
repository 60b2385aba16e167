#pragma once
// The copies a destination folder holds, recognised by their manifests.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "quarnel/sent/manifest.hpp"

namespace quarnel::sent {

inline constexpr std::size_t kMaxListed = 1000;

struct SentSummary {
  std::filesystem::path path;
  SentManifest manifest;
};

// Newest sent first; whatever cannot be read is left out. Never fails.
std::vector<SentSummary> list_sent(const std::filesystem::path& destination);
std::vector<SentSummary> list_sent_up_to(const std::filesystem::path& destination,
                                         std::size_t limit);

// Copies made by a newer version, among the first kMaxListed sub-folders. Never fails.
std::uint32_t count_newer_sent(const std::filesystem::path& destination);

}  // namespace quarnel::sent
