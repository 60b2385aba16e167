#pragma once
// What an incremental update hands back, and the newest documents under a set of folders.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "quarnel/folder/tree.hpp"
#include "quarnel/site/stamps.hpp"

namespace quarnel::folder {

struct Updated {
  tree::Tree tree;
  std::optional<std::filesystem::path> newest;
};

namespace scan {

struct RecentDocument {
  std::filesystem::path path;
  std::filesystem::path root;  // the folder it was found under, as passed in
  site::FileTime modified;
  friend bool operator==(const RecentDocument&, const RecentDocument&) = default;
};

// At most `limit` documents under `folders`, newest first; unreadable ones contribute nothing.
std::vector<RecentDocument> newest_documents(std::span<const std::filesystem::path> folders,
                                             std::size_t limit);

}  // namespace scan
}  // namespace quarnel::folder
