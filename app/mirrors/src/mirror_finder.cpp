/*
 * Finds mirrors on disk below one base folder, where each has a folder named by its id that holds
 * a metadata file, a blobs file and a "tree" folder. A path is turned into an id by id_containing,
 * and the id into a mirror by reading its metadata. Decoded metadata is kept in a table behind a
 * mutex, since it is asked for often. Folder paths are made by appending the id straight to the
 * base path, which therefore has to end in a slash.
 */
#include "quarnel/app/mirror_finder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/mirror_rules.hpp"
#include "quarnel/app/xdg.hpp"

namespace quarnel::app::mirrors {
namespace {

// The whole of a regular file, at most `limit` bytes; none for a link, a folder, a larger
// file or a read failure.
// `opened`, when given, gets the status of the file that was read.
std::optional<std::string> read_small_file(const std::string& path, std::size_t limit,
                                           struct stat* opened = nullptr) {
  // O_NONBLOCK keeps the open from hanging when the name turns out to be a pipe. The type and size
  // are then taken from the descriptor, so they belong to the file that is read, even if the name
  // is given to another one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
    ::close(*f);
    delete f;
  });
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::uint64_t>(st.st_size) > limit)
    return std::nullopt;
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    // Checked again while reading, as the file may have grown since its size was taken.
    if (out.size() + static_cast<std::size_t>(n) > limit) return std::nullopt;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  // What was read is the file as it stood when the read began, at the earliest.
  if (opened) *opened = st;
  return out;
}

// True only for a whole component: "/a/../b" has one, "/a/..b" does not.
bool has_dot_dot(const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (path.compare(start, slash - start, "..") == 0 && slash - start == 2) return true;
    start = slash + 1;
  }
  return false;
}

}  // namespace

files::Url MirrorFinder::default_base() {
  return files::Url::directory((runtime::xdg::app_data_dir() / "Remote").string());
}

// A kept result is used only when device, inode, size and both times match and the file's last
// change is more than a tick older than the read. Otherwise the file is read again; a missing or
// undecodable file gives none and is not remembered.
std::optional<MirrorMetadata> MirrorFinder::metadata(const files::Url& folder) const {
  const std::string path =
      files::Url::directory(folder.path()).path() + std::string(MirrorRules::metadata_name);
  // Asked for every shown file: a file already decoded is known again by one lstat.
  const auto identity_of = [](const struct stat& st) {
    return Identity{
        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::int64_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
  };
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const Identity seen = identity_of(st);
  {
    std::lock_guard lock(read_->mutex);
    // File times move in coarse ticks: a file changed in the tick it was read in may
    // change again without its times showing it, so such a read is not trusted.
    if (const auto it = read_->metadata.find(path);
        it != read_->metadata.end() && it->second.identity == seen &&
        std::max(seen.modified_ns, seen.changed_ns) + kTimeTickNs < it->second.read_ns)
      return it->second.metadata;
  }
  // Taken before the file is opened, so a change made during the read cannot look older than the
  // read.
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // This replaces st with the status of the file actually opened, so the identity kept below
  // belongs to the text that was decoded, even if the file was swapped after the lstat. The mutex
  // is not held meanwhile: two threads may decode the same file, and the later one's entry stays.
  const auto text = read_small_file(path, MirrorJson::max_file_bytes, &st);
  if (!text) return std::nullopt;
  auto meta = MirrorJson::decode_metadata(*text);
  if (!meta) return std::nullopt;
  std::lock_guard lock(read_->mutex);
  // The table is emptied as a whole when full; the only cost is that files are decoded again.
  if (read_->metadata.size() >= kKeptReads) read_->metadata.clear();
  read_->metadata.insert_or_assign(
      path, Kept{identity_of(st),
                 static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec, *meta});
  return meta;
}

std::optional<MirrorBlobs> MirrorFinder::blobs(const files::Url& folder) const {
  const auto text = read_small_file(
      files::Url::directory(folder.path()).path() + std::string(MirrorRules::blobs_name),
      MirrorJson::max_file_bytes);
  if (!text) return std::nullopt;
  return MirrorJson::decode_blobs(*text);
}

// Both the path and the base are compared in resolved form, so a link that leads into a tree
// counts as inside it, and one that leads out does not.
std::optional<std::string> MirrorFinder::id_containing(const files::Url& url) const {
  if (!url.is_file()) return std::nullopt;
  std::optional<std::string> canonical;
  if (char* real = ::realpath(url.path().c_str(), nullptr)) {
    canonical = real;
    std::free(real);
  } else {
    // Not there yet: no ".." to fold, and no link on the way to it.
    if (has_dot_dot(url.path())) return std::nullopt;
    canonical = files::CanonicalPath::resolved_ancestor(url.standardized(), true);
  }
  if (!canonical) return std::nullopt;
  const auto base = files::CanonicalPath::strict(base_);
  if (!base) return std::nullopt;
  const auto relative = files::CanonicalPath::relative(*canonical, *base);
  if (!relative) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::string_view rest = *relative;
  // Only the first two components matter: for "<id>/tree/src/a.cpp" they are the id and "tree".
  // The tree folder itself also matches, while the metadata file beside it does not.
  while (!rest.empty() && pieces.size() < 2) {
    const std::size_t slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    if (!piece.empty()) pieces.push_back(piece);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (pieces.size() < 2 || pieces[1] != "tree" || !MirrorRules::is_mirror_id(pieces[0]))
    return std::nullopt;
  return std::string(pieces[0]);
}

std::optional<RemoteMirror> MirrorFinder::mirror_containing(const files::Url& url) const {
  const auto id = id_containing(url);
  if (!id) return std::nullopt;
  const auto root = files::Url::directory(base_.path() + *id);
  const auto meta = metadata(root);
  if (!meta) return std::nullopt;
  return meta->mirror(*id, root, false);
}

// Needs no metadata, so it still answers when mirror_containing gives none because the metadata
// cannot be read.
std::optional<files::Url> MirrorFinder::tree_containing(const files::Url& url) const {
  const auto id = id_containing(url);
  if (!id) return std::nullopt;
  return files::Url::directory(base_.path() + *id + "/tree");
}

// Goes the other way from id_containing: the id is computed from the link, and the mirror exists
// if readable metadata is found under it.
std::optional<RemoteMirror> MirrorFinder::existing(const core_api::RemoteLinkRecord& link) const {
  const std::string id = MirrorRules::id(link);
  const auto root = files::Url::directory(base_.path() + id);
  const auto meta = metadata(root);
  if (!meta) return std::nullopt;
  return meta->mirror(id, root, true);
}

std::vector<RemoteMirror> MirrorFinder::recent(std::size_t limit) const {
  std::vector<std::pair<MirrorMetadata, std::string>> found;
  if (DIR* dir = ::opendir(base_.path().c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // A link in the base folder is never followed: its metadata is not read.
      const std::string folder = base_.path() + name;
      struct stat st {};
      if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      if (auto meta = metadata(files::Url::directory(folder)))
        found.emplace_back(std::move(*meta), name);
    }
    ::closedir(dir);
  }
  // The limit applies only after sorting, since the folder listing comes in no useful order; every
  // folder's metadata is thus read even for a small limit.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first.opened > b.first.opened; });
  std::vector<RemoteMirror> out;
  for (std::size_t i = 0; i < found.size() && i < limit; ++i)
    out.push_back(found[i].first.mirror(
        found[i].second, files::Url::directory(base_.path() + found[i].second), true));
  return out;
}

}  // namespace quarnel::app::mirrors
