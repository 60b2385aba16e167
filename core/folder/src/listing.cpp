// Polling an open folder: the listing walk and its comparison with the index.

#include "quarnel/folder/listing.hpp"

#include <algorithm>

#include "quarnel/folder/scan.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::folder {
namespace fs = std::filesystem;

namespace {

// The value of `key` in the map walked by `at`, or none; `at` moves on past every key that
// sorts before `key` and past `key` itself. The maps are walked in step, so on an unchanged
// folder each key asked for is the very next one, in the same bytes, which one comparison
// of the bytes settles.
template <class Iterator>
auto take(Iterator& at, const Iterator end, const fs::path& key) -> decltype(&at->second) {
  for (; at != end; ++at) {
    if (at->first.native() == key.native()) return &(at++)->second;
    const int order = compare_paths(at->first, key);
    if (order == 0) return &(at++)->second;
    if (order > 0) break;
  }
  return nullptr;
}

}  // namespace

namespace listing {

Listing ListRequest::list() const {
  Listing out;
  std::uint64_t budget = max_entries;
  // The walk goes in path order (a placeholder's document aside), so each document lands
  // right after the one before, without a search of the map.
  scan::visit(root, 0, include_placeholders ? Placeholders::Include : Placeholders::Skip, budget,
              [&](scan::Found& found) {
                // The entry itself, not what a link at its place points to, looked up in
                // the folder the walk holds open.
                const std::optional<util::fsutil::OpenedFile> seen =
                    found.folder_fd >= 0
                        ? util::fsutil::inspect_at(found.folder_fd, found.name)
                        : util::fsutil::inspect(found.entry.empty() ? found.path : found.entry);
                if (seen)
                  out.docs.insert_or_assign(out.docs.end(), std::move(found.path),
                                            site::FileStamp::of(*seen));
                return true;
              });
  for (const fs::path& file : files) out.files.insert_or_assign(file, site::FileStamp::of(file));
  return out;
}

std::vector<fs::path> poll(std::mutex& lock, const Workspace& workspace) {
  ListRequest request;
  {
    const std::lock_guard guard(lock);
    request = workspace.list_request();
  }
  const Listing found = request.list();
  const std::lock_guard guard(lock);
  return workspace.changes_since(found);
}

}  // namespace listing

listing::ListRequest Workspace::list_request() const {
  listing::ListRequest request;
  request.root = scan_root;
  request.files.reserve(config_stamps.size());
  for (const auto& [path, stamp] : config_stamps) request.files.push_back(path);
  request.max_entries = max_entries;
  request.include_placeholders = include_placeholders;
  return request;
}

std::vector<fs::path> Workspace::changes_since(const listing::Listing& found) const {
  // The comparison runs under the workspace's lock, which quick open and search wait for.
  // The index, its stamps and the listing are kept in one order, so one pass over each
  // pairs them up where a lookup per document cost ten times as long on a large folder.
  std::vector<fs::path> removed, changed, added, configs;
  auto listed = found.docs.begin();
  auto recorded = stamps.begin();
  for (const auto& [path, entry] : docs) {
    std::optional<site::FileStamp> now;
    if (const site::FileStamp* seen = take(listed, found.docs.end(), path)) {
      now = *seen;
    } else {
      now = site::FileStamp::of(path);
      if (!now && include_placeholders) {
        if (const std::optional<fs::path> placeholder = scan::placeholder_of(path))
          now = site::FileStamp::of(*placeholder);
      }
    }
    if (!now) {
      removed.push_back(path);
      continue;
    }
    const site::FileStamp* known = take(recorded, stamps.end(), path);
    if (known == nullptr || *known != *now) changed.push_back(path);
  }
  const std::uint64_t staying = docs.size() - std::min<std::uint64_t>(docs.size(), removed.size());
  std::uint64_t room = max_documents > staying ? max_documents - staying : 0;
  auto indexed = docs.begin();
  for (const auto& [path, stamp] : found.docs) {
    if (room == 0) break;
    if (take(indexed, docs.end(), path) != nullptr) continue;
    added.push_back(path);
    --room;
  }
  for (const auto& [path, stamp] : found.files) {
    const auto known = config_stamps.find(path);
    if (known == config_stamps.end() || known->second != stamp) configs.push_back(path);
  }
  std::vector<fs::path> out;
  out.reserve(removed.size() + changed.size() + added.size() + configs.size());
  for (auto* group : {&removed, &changed, &added, &configs})
    std::move(group->begin(), group->end(), std::back_inserter(out));
  return out;
}

}  // namespace quarnel::folder
