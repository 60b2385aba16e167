#pragma once
// The core's one way into the Git repository that holds a document: opening it, whether a
// file is tracked, whether a work-tree file still matches its index entry, and the commit
// that last changed a path. Every answer is a plain value; nothing here writes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct git_repository;
struct git_index;

namespace quarnel::history {

struct RepositoryClose {
  void operator()(git_repository* repository) const noexcept;
};
using RepositoryHandle = std::unique_ptr<git_repository, RepositoryClose>;

// An opened repository that has a work tree. Made per call, used by one thread.
struct Repo {
  RepositoryHandle repository;
  std::filesystem::path root;  // canonical work-tree directory
};

// A 20-byte SHA-1 object id.
using ObjectId = std::array<std::uint8_t, 20>;

// 40 lower-case hexadecimal digits.
std::string to_hex(const ObjectId& id);

// The facts of an index entry the comparisons read.
struct IndexEntry {
  std::string path;  // "/"-separated bytes relative to the work tree
  unsigned stage = 0;
  std::uint32_t mode = 0;
  ObjectId id{};
  std::uint32_t mtime_seconds = 0;
  std::uint32_t mtime_nanoseconds = 0;
  std::uint32_t size = 0;  // low 32 bits of the file size
};

inline constexpr std::uint32_t kLinkMode = 0120000;
inline constexpr std::uint32_t kSubmoduleMode = 0160000;

// Every first-parent walk examines at most this many commits.
inline constexpr int kWalkLimit = 20000;

struct LastChange {
  std::string commit;                // 40 hex digits
  std::optional<std::int64_t> time;  // committer time; absent when the committer line is unreadable
  bool cut_short = false;            // the walk stopped at its limit
};

// Why Git cannot be used at all in this process (its library could not be loaded), in a
// sentence for the user; empty when it can, or before the first Git access.
std::string_view unavailable();

// The repository whose work tree contains `directory` (searched upward, not across file
// systems), or nothing: no repository, a bare one, a path that is not a directory.
std::optional<Repo> open(const std::filesystem::path& directory);

// Whether the file, through its own path or its link target, has an index entry.
bool is_tracked(const std::filesystem::path& file);

// Membership of a work-tree-relative path in an index: exact, then compared in Unicode
// normalisation form C with full lower-casing.
bool in_index(git_index& index, std::string_view path);

// Whether the file's bytes (a link's target text when `is_link`) have the blob id `id`.
bool worktree_is(const std::filesystem::path& file, bool is_link, const ObjectId& id);

// Whether the work-tree file no longer matches its index entry.
bool worktree_differs(const std::filesystem::path& file, const IndexEntry& entry);

// The commit, along first parents from `start`, in which the object at `path` last changed;
// nothing when `path` is not in `start`'s tree.
std::optional<LastChange> last_change_in(const Repo& repo, const ObjectId& start,
                                         std::string_view path);

}  // namespace quarnel::history
