/*
 * Opens the repository around a directory and answers questions about its files: whether the index
 * tracks one, whether its content on disk still matches an index entry, and which commit last
 * changed it. is_tracked() opens a repository for each candidate path, while last_change_in()
 * works on one the caller has opened. worktree_differs() settles what it can from file metadata
 * and leaves the rest to worktree_is(), which hashes the content.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <cstdlib>
#include <system_error>

#include "commit_graph.hpp"
#include "libgit.hpp"
#include "path_split.hpp"
#include "quarnel/history/git.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/utf8.hpp"

namespace fs = std::filesystem;

namespace quarnel::history {

namespace detail {

std::string index_key(const fs::path& relative) {
  std::string text = util::paths::slash_path(relative);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

}  // namespace detail

namespace {

// Normalisation form C, then full lower-case mapping, as UTF-8: the key under which a
// work-tree name and an index name count as the same file.
std::string folding_key(std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  // ASCII is already in form C, so plain lower-casing gives the same key without ICU.
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // If ICU fails, the text serves as its own key, unfolded.
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString normal = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                                 text.data(), static_cast<int32_t>(text.size()))),
                                             status);
  if (U_FAILURE(status)) return std::string(text);
  // The root locale keeps keys independent of the user's language; Turkish rules would map "I" to
  // a dotless "i".
  normal.toLower(icu::Locale::getRoot());
  std::string out;
  normal.toUTF8String(out);
  return out;
}

}  // namespace

std::optional<Repo> open(const fs::path& directory) {
  std::error_code ec;
  if (directory.empty() || !fs::is_directory(directory, ec))
    return std::nullopt;  // a file gives nothing
  if (!lib::ensure_initialised()) return std::nullopt;
  git_repository* raw = nullptr;
  // Flags 0: search upward, stop at a device change, no ceiling, no environment.
  if (lib::git().repository_open_ext(&raw, directory.c_str(), 0, nullptr) != 0) {
    lib::git().error_clear();
    return std::nullopt;
  }
  // Takes ownership before the checks, so that each early return below releases the repository.
  RepositoryHandle repository(raw);
  if (lib::git().repository_is_bare(raw)) return std::nullopt;
  const char* workdir = lib::git().repository_workdir(raw);
  if (workdir == nullptr) return std::nullopt;
  if (!lib::install_checked_odb(raw)) {
    lib::git().error_clear();
    return std::nullopt;
  }
  // Callers compare canonical paths with this root component by component, so a root still holding
  // a symbolic link would not match them.
  auto root = util::paths::canonical(workdir);
  if (!root) return std::nullopt;
  return Repo{std::move(repository), std::move(*root)};
}

bool in_index(git_index& index, std::string_view path) {
  const std::string exact(path);
  std::size_t pos = 0;
  // c_str() ends at the first NUL, so "a\0b" would otherwise be looked up as "a".
  if (exact.find('\0') == std::string::npos &&
      lib::git().index_find(&pos, &index, exact.c_str()) == 0)
    return true;
  lib::git().error_clear();
  // The fallback folds every index entry in turn, so "README.md" on disk matches "Readme.md" in
  // the index.
  const std::string key = folding_key(path);
  const std::size_t count = lib::git().index_entrycount(&index);
  for (std::size_t i = 0; i < count; ++i) {
    const git_index_entry* e = lib::git().index_get_byindex(&index, i);
    if (e == nullptr || e->path == nullptr) continue;
    if (folding_key(util::utf8::lossy(e->path)) == key) return true;
  }
  return false;
}

bool is_tracked(const fs::path& file) {
  const auto split = detail::split_last(file);
  if (!split) return false;
  const auto parent = util::paths::canonical(split->parent);
  if (!parent) return false;
  // Only the parent is resolved here, which keeps the name of a symbolic link. The link's target
  // is a second candidate, perhaps in another repository, and one tracked candidate is enough.
  std::vector<fs::path> candidates{*parent / split->name};
  if (auto target = util::paths::canonical(file); target && *target != candidates.front())
    candidates.push_back(*target);
  for (const fs::path& candidate : candidates) {
    if (!candidate.has_parent_path()) continue;
    const auto repo = open(candidate.parent_path());
    if (!repo) continue;
    const auto rel = detail::relative_under(candidate, repo->root);
    if (!rel || rel->empty()) continue;
    const lib::Index index = lib::read_index(repo->repository.get());
    if (!index) continue;
    if (in_index(*index, detail::index_key(*rel))) return true;
  }
  return false;
}

bool worktree_is(const fs::path& file, bool is_link, const ObjectId& id) {
  std::string bytes;
  if (is_link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(file, ec);
    if (ec) return false;
    // Git stores a link as a blob holding its target's text, so that text is hashed and the link
    // is not followed.
    bytes = util::utf8::lossy(target.native());
  } else {
    auto read = util::fsutil::read_limited(file, util::fsutil::kDocumentLimit);
    // A file that cannot be read or exceeds the limit counts as different.
    if (!read) return false;
    bytes = std::move(*read);
  }
  // This function takes no repository, so it cannot rely on open() having loaded the library.
  if (!lib::ensure_initialised()) return false;
  git_oid oid;
  if (lib::git().odb_hash(&oid, bytes.data(), bytes.size(), GIT_OBJECT_BLOB) != 0) {
    lib::git().error_clear();
    return false;
  }
  return lib::to_id(oid) == id;
}

bool worktree_differs(const fs::path& file, const IndexEntry& entry) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return true;
  const bool entry_is_link = entry.mode == kLinkMode;
  if (entry_is_link != S_ISLNK(st.st_mode)) return true;
  // Equal size and modification time spare reading the file. The index holds these as 32-bit
  // values, so the disk's values are narrowed alike; times before 1970 go to the hash.
  if (!entry_is_link && st.st_mtim.tv_sec >= 0) {
    const bool same_size = entry.size == static_cast<std::uint32_t>(st.st_size);
    const bool same_seconds = entry.mtime_seconds == static_cast<std::uint32_t>(st.st_mtim.tv_sec);
    const bool same_nanos =
        entry.mtime_nanoseconds == static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    if (same_size && same_seconds && same_nanos) return false;
  }
  // Changed metadata alone proves nothing: a file rewritten with the same bytes still hashes to
  // the entry's id.
  return !worktree_is(file, entry_is_link, entry.id);
}

// Follows first parents while the path keeps the id it has at `start`. If C3 and C2 hold id x and
// C1 holds y, the walk from C3 moves to C2, stops at C1 and reports C2. Gives nothing when `start`
// lacks the path.
std::optional<LastChange> last_change_in(const Repo& repo, const ObjectId& start,
                                         std::string_view path) {
  git_repository* r = repo.repository.get();
  const lib::Odb odb = lib::odb_of(r);
  auto header = lib::read_commit(odb.get(), start);
  if (!header || !header->tree) return std::nullopt;
  lib::PathLookup lookup(path);
  const auto wanted = lookup.at(r, *header->tree);
  if (!wanted) return std::nullopt;

  // Where the repository keeps a commit graph, the walk reads parents and trees from it
  // instead of inflating every commit, and its changed-path filters answer "unchanged"
  // for most commits without a tree read; commits newer than the graph are read as
  // objects until the walk reaches one the graph holds.
  const auto commits = graph::CommitGraph::open(r);
  const auto keys = graph::CommitGraph::keys_for(path);
  std::optional<std::uint32_t> position;
  if (commits) position = commits->find(start);
  bool header_current = true;  // whether `header` is the commit at `current`

  ObjectId current = start;
  bool cut_short = false;
  for (int steps = 1;; ++steps) {
    std::optional<ObjectId> parent_id;
    if (position) {
      const auto node = commits->node(*position);
      if (!node) break;
      if (!node->first_parent) break;
      const auto id = commits->id(*node->first_parent);
      if (!id) break;
      // A "maybe" from the filter is confirmed by comparing ids; a "no" lets the walk move on at
      // once.
      if (commits->may_have_changed(*position, keys)) {
        const auto parent = commits->node(*node->first_parent);
        if (!parent) break;
        const auto entry = lookup.at(r, parent->tree);
        if (!entry || entry->id != wanted->id) break;
      }
      parent_id = *id;
      // The graph supplies the parent's position, so from here on the walk needs no further
      // find().
      position = node->first_parent;
      header_current = false;
    } else {
      if (!header_current) {
        header = lib::read_commit(odb.get(), current);
        if (!header) break;
        header_current = true;
      }
      if (!header->first_parent) break;
      auto parent = lib::read_commit(odb.get(), *header->first_parent);
      if (!parent || !parent->tree) break;
      const auto entry = lookup.at(r, *parent->tree);
      if (!entry || entry->id != wanted->id) break;
      parent_id = *header->first_parent;
      header = std::move(parent);
      if (commits) position = commits->find(*parent_id);
    }
    // The breaks above come before this step, so `current` is the last commit known to hold the
    // wanted id, even when a parent cannot be read.
    current = *parent_id;
    if (steps >= kWalkLimit) {
      cut_short = true;
      break;
    }
  }
  std::optional<std::int64_t> time;
  // Steps through the graph load no header, so the final commit may have to be read for its time.
  // If that fails, the commit is still reported, without a time.
  if (header_current) {
    time = header->committer_time;
  } else if (const auto last = lib::read_commit(odb.get(), current)) {
    time = last->committer_time;
  }
  return LastChange{to_hex(current), time, cut_short};
}

}  // namespace quarnel::history
