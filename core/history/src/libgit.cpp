/*
 * Wraps the libgit2 calls for reading HEAD, commits, tree entries and the index, and converts
 * object ids to and from hex. Calls go through the table from lib::git(), so load_git() must have
 * succeeded before any function that takes a repository or object database is used; the hex
 * conversions work without it. Where a libgit2 call reports an error, the functions clear its
 * stored message and return an empty result or an error value of their own. PathLookup also keeps
 * state between calls, to answer repeated lookups of one path across many root trees.
 */
#include "libgit.hpp"

namespace quarnel::history {

void RepositoryClose::operator()(git_repository* repository) const noexcept {
  lib::git().repository_free(repository);
}

std::string_view unavailable() { return lib::git_unavailable(); }

// The 40 characters match an id of 20 bytes, two digits each with the high half first: 0xAF gives
// "af".
std::string to_hex(const ObjectId& id) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(40, '0');
  for (std::size_t i = 0; i < id.size(); ++i) {
    out[2 * i] = kDigits[id[i] >> 4];
    out[2 * i + 1] = kDigits[id[i] & 0xF];
  }
  return out;
}

}  // namespace quarnel::history

namespace quarnel::history::lib {

// Takes full ids only, in either case; a shortened one gives none.
std::optional<ObjectId> parse_full_id(std::string_view text) {
  if (text.size() != 40) return std::nullopt;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return std::nullopt;
  }
  // By hand rather than through libgit2, which need not be loaded for this.
  const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  ObjectId id;
  for (std::size_t i = 0; i < id.size(); ++i)
    id[i] = static_cast<std::uint8_t>(digit(text[2 * i]) << 4 | digit(text[2 * i + 1]));
  return id;
}

// For callers that need not tell an unborn HEAD from an unreadable one; both give none.
std::optional<ObjectId> head_id(git_repository* repo) {
  const auto head = read_head(repo);
  if (!head) return std::nullopt;
  return *head;
}

std::expected<ObjectId, HeadError> read_head(git_repository* repo) {
  git_oid oid;
  if (const int rc = lib::git().reference_name_to_id(&oid, repo, "HEAD"); rc != 0) {
    lib::git().error_clear();
    // HEAD names a branch that has no commit yet.
    if (rc == GIT_ENOTFOUND || rc == GIT_EUNBORNBRANCH) return std::unexpected(HeadError::Unborn);
    return std::unexpected(HeadError::Unreadable);
  }
  return to_id(oid);
}

Odb odb_of(git_repository* repo) {
  git_odb* raw = nullptr;
  if (lib::git().repository_odb(&raw, repo) != 0) {
    lib::git().error_clear();
    return nullptr;
  }
  return Odb(raw);
}

// Accepts a null database, so the result of odb_of can be passed on unchecked. An id that names
// another kind of object gives none; a tag is not followed to its commit.
std::optional<CommitHeader> read_commit(git_odb* odb, const ObjectId& id) {
  if (odb == nullptr) return std::nullopt;
  git_odb_object* raw_object = nullptr;
  const git_oid oid = to_oid(id);
  if (lib::git().odb_read(&raw_object, odb, &oid) != 0) {
    lib::git().error_clear();
    return std::nullopt;
  }
  const OdbObject object(raw_object);
  if (lib::git().odb_object_type(object.get()) != GIT_OBJECT_COMMIT) return std::nullopt;
  // The bytes belong to the database object, so they are parsed while `object` still holds it.
  const auto* data = static_cast<const char*>(lib::git().odb_object_data(object.get()));
  return parse_commit(std::string_view(data, lib::git().odb_object_size(object.get())));
}

namespace {

Tree lookup_tree(git_repository* repo, const ObjectId& id) {
  git_tree* raw = nullptr;
  const git_oid oid = to_oid(id);
  if (lib::git().tree_lookup(&raw, repo, &oid) != 0) {
    lib::git().error_clear();
    return nullptr;
  }
  return Tree(raw);
}

// Keeps empty parts and yields at least one: "a/b" gives "a" and "b", "a/" gives "a" and "", and
// an empty path gives "".
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    auto slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    parts.emplace_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return parts;
}

}  // namespace

PathLookup::PathLookup(std::string_view path) : m_components(split_path(path)) {}

// Walks down from the root tree one component at a time and remembers the tree id met at each
// level. An id fixes the content below it, so when a level matches the last walk, the old result
// holds. For a/b/c with a new root but the same tree for a, only the root is read.
std::optional<Entry> PathLookup::at(git_repository* repo, const ObjectId& root_tree) {
  std::vector<ObjectId> trees;
  trees.reserve(m_components.size());
  ObjectId current = root_tree;
  for (std::size_t level = 0; level < m_components.size(); ++level) {
    if (m_valid && level < m_trees.size() && m_trees[level] == current) {
      // The same tree as last time: everything below it is unchanged.
      for (std::size_t i = 0; i < trees.size(); ++i) m_trees[i] = trees[i];
      return m_result;
    }
    trees.push_back(current);
    const std::string& name = m_components[level];
    std::optional<Entry> found;
    bool readable = true;
    // libgit2 takes the name as a C string, so one with a NUL inside would match its shorter
    // beginning. An empty name finds nothing, which makes "a/" and "/a" miss.
    if (!name.empty() && name.find('\0') == std::string::npos) {
      const Tree tree = lookup_tree(repo, current);
      if (!tree) {
        readable = false;
      } else if (const git_tree_entry* e = lib::git().tree_entry_byname(tree.get(), name.c_str())) {
        found = Entry{to_id(*lib::git().tree_entry_id(e)),
                      static_cast<std::uint32_t>(lib::git().tree_entry_filemode_raw(e))};
      }
    }
    const bool last = level + 1 == m_components.size();
    // The mask keeps the file type bits: 0100644 gives 0100000, which is no directory, so a path
    // that goes on below a file ends here without a result. The last component may be of any type.
    if (!found || last || (found->mode & 0170000) != 0040000) {
      // An unreadable tree is not remembered: its answer may not be the same next time.
      m_valid = readable;
      m_trees = std::move(trees);
      m_result = last ? found : std::nullopt;
      return m_result;
    }
    current = found->id;
  }
  return std::nullopt;
}

std::optional<Entry> entry_by_path(git_repository* repo, const ObjectId& tree,
                                   std::string_view path) {
  PathLookup lookup(path);
  return lookup.at(repo, tree);
}

Index read_index(git_repository* repo) {
  git_index* raw = nullptr;
  if (lib::git().repository_index(&raw, repo) != 0) {
    lib::git().error_clear();
    return nullptr;
  }
  Index index(raw);
  // A repository copied from a case-insensitive disk sets core.ignorecase; our lookups are
  // byte for byte.
  const int caps = lib::git().index_caps(index.get());
  // A negative value is not a set of flags and is left alone. The flag is cleared on the index in
  // memory, not in the repository's configuration.
  if (caps >= 0 && (caps & GIT_INDEX_CAPABILITY_IGNORE_CASE) != 0) {
    if (lib::git().index_set_caps(index.get(), caps & ~GIT_INDEX_CAPABILITY_IGNORE_CASE) != 0) {
      lib::git().error_clear();
      return nullptr;
    }
  }
  return index;
}

IndexEntry to_entry(const git_index_entry& e) {
  IndexEntry out;
  out.path = e.path ? e.path : "";
  out.stage = static_cast<unsigned>(lib::git().index_entry_stage(&e));
  out.mode = e.mode;
  out.id = to_id(e.id);
  // libgit2 holds the seconds as a signed 32-bit number; the cast reads them as unsigned, so
  // -2147483648 becomes 2147483648.
  out.mtime_seconds = static_cast<std::uint32_t>(e.mtime.seconds);
  out.mtime_nanoseconds = e.mtime.nanoseconds;
  out.size = e.file_size;
  return out;
}

}  // namespace quarnel::history::lib
