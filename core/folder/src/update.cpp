// Bringing an open folder's index up to date path by path, and the newest documents.

#include "quarnel/folder/update.hpp"

#include <algorithm>
#include <limits>

#include <sys/stat.h>

#include "quarnel/folder/scan.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/utf8.hpp"
#include "quarnel/site/detect_site.hpp"

namespace quarnel::folder {
namespace fs = std::filesystem;
namespace {

// Drops p itself and what lies beneath it. This counts on the map's order putting those entries in
// one run that starts at the lower bound of p; the loop stops at the first key outside it.
template <class Value>
void erase_below(PathMap<Value>& map, const fs::path& p) {
  auto it = map.lower_bound(p);
  while (it != map.end() && path_starts_with(it->first, p)) it = map.erase(it);
}

bool is_config_name(std::string_view name) {
  return name == "zensical.toml" || name == "mkdocs.yml" || name == "mkdocs.yaml";
}

// ".notes.md.icloud" stands for "notes.md".
std::optional<std::string> placeholder_target(const std::string& name) {
  constexpr std::string_view suffix = ".icloud";
  // The length test also keeps the subtraction below from wrapping: ".icloud" alone has 7
  // characters, and 7 - 1 - 7 is below zero. In the example above, 16 - 1 - 7 leaves the 8 of
  // "notes.md".
  if (name.size() < 8 || !util::utf8::is_valid(name) || !name.starts_with('.') ||
      !name.ends_with(suffix))
    return std::nullopt;
  std::string inner = name.substr(1, name.size() - 1 - suffix.size());
  if (!scan::is_document(inner)) return std::nullopt;
  return inner;
}

// p has to lie at or below root, or the unsigned difference wraps. For /w and /w/a/b it is 2.
std::size_t depth_below(const fs::path& root, const fs::path& p) {
  return util::paths::components(p.native()).size() - util::paths::components(root.native()).size();
}

}  // namespace

// A given path is only a hint that something changed: the disk is asked what is there now, and
// docs and stamps are brought in line with it. Site detection waits until the loop is over, so
// several config paths cost one detection.
Updated Workspace::update(std::span<const std::string> given) {
  bool config_changed = false;
  const structure::dialect::Dialect dialect = index_dialect();
  for (const std::string& text : given) {
    fs::path p = site::normalize(fs::path(text));
    const std::string name = p.filename().native();
    if (include_placeholders) {
      if (std::optional<std::string> target = placeholder_target(name)) p.replace_filename(*target);
    }
    // Tested before the scan root, so a config file outside it counts too.
    if (util::utf8::is_valid(p.filename().native()) && is_config_name(p.filename().native())) {
      config_changed = true;
      continue;
    }
    if (!path_starts_with(p, scan_root)) continue;
    struct stat followed {
    }, own{};
    // stat describes what a link points to, lstat the link itself; a dangling link is present but
    // does not exist.
    const bool exists = ::stat(p.c_str(), &followed) == 0;
    const bool present = ::lstat(p.c_str(), &own) == 0;
    const bool link = present && S_ISLNK(own.st_mode);
    const bool is_root = path_eq(p, scan_root);
    // A scan root that has gone leaves the index as it was; the next branch would empty it.
    if (is_root && !(exists && S_ISDIR(followed.st_mode))) continue;

    // What a vanished path used to be can no longer be asked, so it is cleared as a folder would
    // be, with what lay below it.
    if (link || !exists) {
      erase_below(docs, p);
      erase_below(stamps, p);
      if (include_placeholders && !present && !scan::excluded(scan_root, p)) {
        const std::optional<fs::path> placeholder = scan::placeholder_of(p);
        struct stat ph {};
        if (placeholder && ::lstat(placeholder->c_str(), &ph) == 0 && S_ISREG(ph.st_mode)) {
          if (docs.size() >= max_documents) {
            truncated = true;
            continue;
          }
          // The entry goes under the document's path, but its stamp is taken from the placeholder,
          // the file that is on disk.
          const std::optional<site::FileStamp> stamp = site::FileStamp::of(*placeholder);
          if (stamp) stamps.insert_or_assign(p, *stamp);
          docs.insert_or_assign(p, scan::placeholder_entry(scan_root, p, stamp));
        }
      }
      continue;
    }

    if (S_ISDIR(followed.st_mode)) {
      // A folder whose own documents the scan would not take is not walked either.
      if (!is_root && (shallow || scan::excluded(scan_root, p / "x.md"))) continue;
      // Cleared before the walk, so documents deleted from the folder do not linger in the index.
      erase_below(docs, p);
      erase_below(stamps, p);
      // Depth is counted from the scan root, not from p: a walk of /w/a/b under /w starts at 2.
      const unsigned depth = is_root && shallow ? scan::kMaxDepth + 1
                                                : static_cast<unsigned>(depth_below(scan_root, p));
      std::uint64_t budget = max_entries;
      if (scan::walk(
              p, depth, budget,
              scan::WalkInto{docs, stamps, max_documents, placeholders(), scan_root, dialect}))
        truncated = true;
      continue;
    }

    if (!scan::is_document(util::utf8::lossy(name)) || scan::excluded(scan_root, p) ||
        (shallow && !path_eq(p.parent_path(), scan_root))) {
      docs.erase(p);
      stamps.erase(p);
      continue;
    }

    // A full index still refreshes the documents it holds and turns away only new ones.
    const bool known = docs.contains(p);
    if (!known && docs.size() >= max_documents) {
      truncated = true;
      continue;
    }
    std::optional<util::fsutil::OpenedFile> opened;
    auto bytes =
        util::fsutil::read_limited(p, scan::kReadLimit, util::fsutil::Links::Refuse, opened);
    if (const std::optional<site::FileStamp> stamp = site::FileStamp::of(p)) {
      stamps.insert_or_assign(p, *stamp);
      if (stamp->dataless && include_placeholders) {
        docs.insert_or_assign(p, scan::placeholder_entry(scan_root, p, stamp));
        continue;
      }
    } else {
      stamps.erase(p);
    }
    // A file that is too large or could not be read still gets an entry, made without these bytes.
    if (static_cast<std::uint64_t>(own.st_size) > scan::kReadLimit || !bytes) {
      docs.insert_or_assign(p, scan::read(scan_root, p, dialect));
      continue;
    }
    site::FileTime modified;
    if (opened) modified = site::FileTime{opened->modified_seconds, opened->modified_nanoseconds};
    // Same bytes as before, as after a touch: only the time is renewed and the indexing is spared.
    // An entry that was not downloaded is indexed whatever its hash.
    if (auto it = docs.find(p);
        it != docs.end() && it->second.downloaded && it->second.hash == scan::hash_bytes(*bytes)) {
      it->second.modified = modified;
      continue;
    }
    docs.insert_or_assign(
        p, scan::index(p, scan::rel_path(scan_root, p), util::utf8::lossy(p.stem().native()),
                       modified, *bytes, dialect));
  }

  if (config_changed) {
    // Stamps are taken before detection, so a config written between the two calls differs from
    // its stamp instead of passing as seen.
    site::ConfigStamps found = site::config_stamps(root);
    site::SiteDetection detected = site::detect_site(root);
    // Reads detected.site, so it has to run before the move below.
    config_stamps = site::with_site_config(
        std::move(found),
        detected.site ? std::optional<fs::path>(detected.site->config) : std::nullopt);
    site = std::move(detected.site);
    site_error = std::move(detected.site_error);
    // The loop above worked with the old scan root and dialect; if either has changed, its entries
    // no longer fit and the folder is scanned anew.
    if (!path_eq(detected.scan_root, scan_root) || index_dialect() != dialect) {
      scan_root = std::move(detected.scan_root);
      rescan();
    }
  }
  refresh_order();
  return Updated{tree(), newest()};
}

// One pass over the index, comparing seconds first and nanoseconds on a tie; an empty index gives
// no path.
std::optional<fs::path> Workspace::newest() const {
  const DocEntry* best = nullptr;
  for (const auto& [path, entry] : docs) {
    if (best == nullptr) {
      best = &entry;
      continue;
    }
    const auto a = std::pair(entry.modified.seconds, entry.modified.nanoseconds);
    const auto b = std::pair(best->modified.seconds, best->modified.nanoseconds);
    // The map runs in path order, so a later equal time is the greater path.
    if (a >= b) best = &entry;
  }
  if (best == nullptr) return std::nullopt;
  return best->path;
}

namespace scan {
namespace {

// Newest first, equal times in path order. The sort brings a file found twice with the same time
// next to itself, as unique needs, and duplicates go before the cut so that they take no places
// within the limit.
void compact(std::vector<RecentDocument>& list, std::size_t limit) {
  std::stable_sort(list.begin(), list.end(), [](const RecentDocument& a, const RecentDocument& b) {
    const auto ta = std::pair(a.modified.seconds, a.modified.nanoseconds);
    const auto tb = std::pair(b.modified.seconds, b.modified.nanoseconds);
    if (ta != tb) return ta > tb;
    return compare_paths(a.path, b.path) < 0;
  });
  list.erase(std::unique(list.begin(), list.end(),
                         [](const RecentDocument& a, const RecentDocument& b) {
                           return path_eq(a.path, b.path);
                         }),
             list.end());
  if (list.size() > limit) list.resize(limit);
}

}  // namespace

std::vector<RecentDocument> newest_documents(std::span<const fs::path> folders, std::size_t limit) {
  std::vector<RecentDocument> list;
  if (limit == 0) return list;
  // Doubling a huge limit would wrap to a small number, so it is capped.
  const std::size_t twice = limit > std::numeric_limits<std::size_t>::max() / 2
                                ? std::numeric_limits<std::size_t>::max()
                                : 2 * limit;
  // The list may grow to this size between sorts, which bounds memory without sorting at each
  // file. With a limit of 10 it is 256: the 257th entry cuts the list to 10 at most. An entry cut
  // there has enough newer ones ahead of it to stay out for good.
  const std::size_t keep = std::max<std::size_t>(256, twice);
  for (const fs::path& folder : folders) {
    // Renewed for each folder, so a large one does not use up the share of the next.
    std::uint64_t budget = 100000;
    visit(folder, 0, Placeholders::Skip, budget, [&](const Found& found) {
      if (found.placeholder) return true;
      const std::optional<site::FileStamp> stamp = site::FileStamp::of(found.path);
      if (!stamp || stamp->dataless || !stamp->modified) return true;
      list.push_back(RecentDocument{found.path, folder, *stamp->modified});
      if (list.size() > keep) compact(list, limit);
      return true;
    });
  }
  // The list can still be unsorted and longer than the limit here.
  compact(list, limit);
  return list;
}

}  // namespace scan
}  // namespace quarnel::folder
