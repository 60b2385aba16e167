#pragma once
// One poll of an open folder in three steps, so that the slow walk runs without the
// workspace's lock: copy a request out, list the folder, compare the listing.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "quarnel/folder/path_order.hpp"
#include "quarnel/site/stamps.hpp"

namespace quarnel::folder {
struct Workspace;
}

namespace quarnel::folder::listing {

struct Listing {
  PathMap<site::FileStamp> docs;  // every document the walk found
  PathMap<std::optional<site::FileStamp>>
      files;  // the request's files; absent when not inspectable
};

// Owns copies only, so it can move to any thread.
struct ListRequest {
  std::filesystem::path root;
  std::vector<std::filesystem::path> files;  // configuration files, in path order
  std::uint64_t max_entries = 0;
  bool include_placeholders = false;

  // Walks the folder; touches no workspace.
  Listing list() const;
};

// The three steps with the lock order the core interface keeps: lock, request, unlock;
// list; lock, compare, unlock.
std::vector<std::filesystem::path> poll(std::mutex& lock, const Workspace& workspace);

}  // namespace quarnel::folder::listing
