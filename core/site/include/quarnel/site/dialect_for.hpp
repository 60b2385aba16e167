#pragma once
// The Markdown dialect of one document, from the site configuration above it. Lives with
// the site reader because it calls it; the dialect itself is quarnel_structure's.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "quarnel/structure/dialect.hpp"
#include "quarnel/site/stamps.hpp"

namespace quarnel::site {

// What the cache keeps for one configuration.
struct Cached {
  std::optional<std::filesystem::path> docs_dir;  // absent: the configuration failed to load
  structure::dialect::Dialect dialect;
  std::optional<FileTime> modified;
  std::uint64_t size = 0;
};

// Never fails: anything that goes wrong gives the default dialect.
structure::dialect::Dialect dialect_for(const std::filesystem::path& document);

namespace cache {
// At most this many configurations are kept; a full cache is emptied whole.
inline constexpr std::size_t kMaxEntries = 64;
// Configurations loaded since the process started, and the entries held now.
std::uint64_t loads();
std::size_t size();
}  // namespace cache

}  // namespace quarnel::site
