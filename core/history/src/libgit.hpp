#pragma once
// What the modules share over libgit2: owning wrappers for every git_* object we hold and
// the small reads. Its functions are called through lib::git(), the table loaded on the
// first Git access (git_library.hpp).

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commit_header.hpp"
#include "git_library.hpp"
#include "quarnel/history/git.hpp"

namespace quarnel::history::lib {

// Loads and sets the library up once per process; every entry point calls it before
// touching a repository and gives up (as for an unreadable repository) when it is false.
inline bool ensure_initialised() { return load_git(); }

// The table's free function for T, named by its member.
template <class T, void (*Git::*Free)(T*)>
struct Deleter {
  void operator()(T* p) const noexcept { (git().*Free)(p); }
};
template <class T, void (*Git::*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

using Object = Owned<git_object, &Git::object_free>;
using Commit = Owned<git_commit, &Git::commit_free>;
using Tree = Owned<git_tree, &Git::tree_free>;
using TreeEntry = Owned<git_tree_entry, &Git::tree_entry_free>;
using Blob = Owned<git_blob, &Git::blob_free>;
using Index = Owned<git_index, &Git::index_free>;
using Odb = Owned<git_odb, &Git::odb_free>;
using OdbObject = Owned<git_odb_object, &Git::odb_object_free>;
using Reference = Owned<git_reference, &Git::reference_free>;
using BranchIterator = Owned<git_branch_iterator, &Git::branch_iterator_free>;
using Config = Owned<git_config, &Git::config_free>;
using ConfigIterator = Owned<git_config_iterator, &Git::config_iterator_free>;
using DescribeResult = Owned<git_describe_result, &Git::describe_result_free>;

struct BufFree {
  void operator()(git_buf* b) const noexcept { git().buf_dispose(b); }
};

inline ObjectId to_id(const git_oid& oid) {
  ObjectId id;
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = oid.id[i];
  return id;
}
inline git_oid to_oid(const ObjectId& id) {
  git_oid oid;
  for (std::size_t i = 0; i < id.size(); ++i) oid.id[i] = id[i];
  return oid;
}

// 40 hexadecimal digits (either case) and nothing else.
std::optional<ObjectId> parse_full_id(std::string_view text);

// Replaces the repository's object database by one whose loose objects are checked
// before they are inflated; false when it cannot be set up.
bool install_checked_odb(git_repository* repo);

// HEAD's commit id; nothing when HEAD is unborn or unreadable.
std::optional<ObjectId> head_id(git_repository* repo);

// HEAD's commit id, or why there is none.
enum class HeadError { Unborn, Unreadable };
std::expected<ObjectId, HeadError> read_head(git_repository* repo);

// The commit's header fields, read by our own parser so that a malformed signature does
// not make the whole commit unreadable; nothing when the object is missing or no commit.
std::optional<CommitHeader> read_commit(git_odb* odb, const ObjectId& id);

// The repository's object database; nothing when it cannot be opened.
Odb odb_of(git_repository* repo);

// The tree entry at a "/"-separated path, through sub-trees: its id and raw mode.
struct Entry {
  ObjectId id;
  std::uint32_t mode = 0;
  bool operator==(const Entry&) const = default;
};
std::optional<Entry> entry_by_path(git_repository* repo, const ObjectId& tree,
                                   std::string_view path);

// The same lookup repeated along a walk: when a tree on the way down is the one the
// previous call went through, the answer below it is the same and nothing is read.
class PathLookup {
 public:
  explicit PathLookup(std::string_view path);
  // nothing: the path is absent or a tree on the way cannot be read.
  std::optional<Entry> at(git_repository* repo, const ObjectId& root_tree);

 private:
  std::vector<std::string> m_components;
  std::vector<ObjectId> m_trees;  // trees passed through by the previous call, from the root
  std::optional<Entry> m_result;
  bool m_valid = false;
};

// Whether the raw mode's type bits mark a file: a blob (1000) or a symbolic link (1010).
inline bool is_file_mode(std::uint32_t mode) {
  const std::uint32_t type = mode & 0170000;
  return type == 0100000 || type == 0120000;
}

// The index read afresh from disk, with byte-exact lookups; nothing when it cannot be read.
Index read_index(git_repository* repo);

IndexEntry to_entry(const git_index_entry& e);

}  // namespace quarnel::history::lib
