/*
 * Serves two questions about a document's repository: which branches it can be compared with, and
 * where HEAD and a given revision last shared a commit. Both open the repository afresh through
 * detail::open and pass its error on to the caller. libgit2 is reached through the function table
 * lib::git(); a raw result goes into an owning handle once its call has succeeded, and a failed
 * call is followed by error_clear so its message does not linger.
 */
#include <git2/sys/commit_graph.h>

#include <algorithm>
#include <system_error>

#include "quarnel/util/utf8.hpp"
#include "versions_internal.hpp"

namespace fs = std::filesystem;

namespace quarnel::history {
namespace {

constexpr std::size_t kMaxBranches = 200;

// Looks at HEAD without resolving it, so a branch that has no commit yet still gives its name. A
// detached HEAD is a direct reference and gives nothing.
std::optional<std::string> current_branch(git_repository* repo) {
  git_reference* raw = nullptr;
  if (lib::git().reference_lookup(&raw, repo, "HEAD") != 0) {
    lib::git().error_clear();
    return std::nullopt;
  }
  const history::lib::Reference head(raw);
  if (lib::git().reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return std::nullopt;
  const char* target = lib::git().reference_symbolic_target(head.get());
  if (target == nullptr) return std::nullopt;
  std::string_view name = target;
  if (!name.starts_with("refs/heads/")) return std::nullopt;
  // Drops the 11 bytes of "refs/heads/", so "refs/heads/fix/a" becomes "fix/a".
  name.remove_prefix(11);
  return util::utf8::lossy(name);
}

std::vector<std::string> list(git_repository* repo, git_branch_t kind,
                              const std::optional<std::string>& current) {
  std::vector<std::string> names;
  git_branch_iterator* raw = nullptr;
  if (lib::git().branch_iterator_new(&raw, repo, kind) != 0) {
    lib::git().error_clear();
    return names;
  }
  const history::lib::BranchIterator it(raw);
  while (true) {
    git_reference* raw_ref = nullptr;
    git_branch_t type{};
    const int rc = lib::git().branch_next(&raw_ref, &type, it.get());
    if (rc == GIT_ITEROVER) break;
    if (rc != 0) {
      // An unreadable reference is passed over; a broken iterator ends the list.
      lib::git().error_clear();
      break;
    }
    const history::lib::Reference ref(raw_ref);
    // Symbolic references, such as a remote's HEAD, are aliases of a branch that is listed under
    // its own name.
    if (lib::git().reference_type(ref.get()) == GIT_REFERENCE_SYMBOLIC) continue;
    const char* short_name = nullptr;
    if (lib::git().branch_name(&short_name, ref.get()) != 0 || short_name == nullptr) {
      lib::git().error_clear();
      continue;
    }
    std::string name = util::utf8::lossy(short_name);
    // Names are compared after the same lossy decoding current_branch applies. A remote name
    // carries its remote, so "origin/topic" stays listed while "topic" is checked out.
    if ((current && name == *current) || name == "HEAD" || name.ends_with("/HEAD")) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Looks at the last path component, so "origin/main" counts, and so does "team/main".
bool is_main_name(std::string_view name) {
  const auto slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return last == "main" || last == "master";
}

// Hands the commit-graph file to the object database when the configuration enables it
// (Git's default), so the ancestry search can use its generation numbers. A file that cannot
// be loaded is passed over and the search walks the commits instead: libgit2 1.5 refuses
// the files current Git writes ("unrecognized chunk ID"), and failing the query for them
// would leave most repositories without a merge base.
void attach_commit_graph(git_repository* repo) {
  // Stays 1 when the configuration or the key cannot be read, which matches Git's default.
  int enabled = 1;
  git_config* raw = nullptr;
  if (lib::git().repository_config_snapshot(&raw, repo) == 0) {
    const history::lib::Config config(raw);
    if (lib::git().config_get_bool(&enabled, config.get(), "core.commitGraph") != 0) enabled = 1;
  }
  lib::git().error_clear();
  const char* common = lib::git().repository_commondir(repo);
  if (!enabled || common == nullptr) return;
  // The common directory, not the work tree's own Git directory, holds the objects that linked
  // work trees share. libgit2 ends it with a slash, so the name is appended directly.
  const std::string objects = std::string(common) + "objects";
  std::error_code ec;
  if (!fs::exists(objects + "/info/commit-graph", ec)) return;
  git_commit_graph* graph = nullptr;
  if (lib::git().commit_graph_open(&graph, objects.c_str()) != 0) {
    lib::git().error_clear();
    return;
  }
  const history::lib::Odb odb = history::lib::odb_of(repo);
  // On success the object database owns the graph; freeing it here is right only when the
  // hand-over did not happen.
  if (!odb || lib::git().odb_set_commit_graph(odb.get(), graph) != 0) {
    lib::git().commit_graph_free(graph);
    lib::git().error_clear();
  }
}

}  // namespace

Answer<std::vector<std::string>> branches(const fs::path& document) {
  const auto opened = detail::open(document);
  if (!opened) return std::unexpected(opened.error());
  git_repository* repo = opened->get();
  const auto current = current_branch(repo);
  const auto local = list(repo, GIT_BRANCH_LOCAL, current);
  const auto remote = list(repo, GIT_BRANCH_REMOTE, current);
  std::vector<std::string> out;
  // Two passes over both lists give main names first, local before remote in each pass. Local
  // "fix", "main" with remote "origin/main", "origin/wip" give main, origin/main, fix, origin/wip.
  // The cap counts in this order, so main names are the last to be cut.
  for (const bool main_pass : {true, false})
    for (const auto* names : {&local, &remote})
      for (const auto& name : *names)
        if (is_main_name(name) == main_pass && out.size() < kMaxBranches) out.push_back(name);
  return out;
}

Answer<std::string> merge_base(const fs::path& document, std::string_view rev) {
  const auto opened = detail::open(document);
  if (!opened) return std::unexpected(opened.error());
  git_repository* repo = opened->get();
  const auto head = detail::head(repo);
  if (!head) return std::unexpected(head.error());
  const std::string revision(rev);
  // c_str() would end at an embedded NUL and look up a shorter, different revision.
  if (revision.find('\0') != std::string::npos) return std::unexpected(QueryError::NotFound);
  git_object* raw = nullptr;
  if (const int rc = lib::git().revparse_single(&raw, repo, revision.c_str()); rc != 0) {
    lib::git().error_clear();
    // A name that resolves to nothing, or to more than one object.
    if (rc == GIT_ENOTFOUND || rc == GIT_EAMBIGUOUS || rc == GIT_EINVALIDSPEC)
      return std::unexpected(QueryError::NotFound);
    return std::unexpected(QueryError::GitFailed);
  }
  const history::lib::Object object(raw);
  git_object* raw_commit = nullptr;
  // Follows an annotated tag to its commit. A revision that names a tree or a blob cannot be
  // peeled this way and counts as naming no commit.
  if (lib::git().object_peel(&raw_commit, object.get(), GIT_OBJECT_COMMIT) != 0) {
    lib::git().error_clear();
    return std::unexpected(QueryError::NotFound);
  }
  const history::lib::Object commit(raw_commit);
  // Has to come before the merge-base search, which is what uses the graph.
  attach_commit_graph(repo);
  git_oid base;
  const git_oid ours = history::lib::to_oid(*head);
  if (const int rc = lib::git().merge_base(&base, repo, &ours, lib::git().object_id(commit.get()));
      rc != 0) {
    lib::git().error_clear();
    if (rc == GIT_ENOTFOUND) return std::unexpected(QueryError::NotFound);
    return std::unexpected(QueryError::GitFailed);
  }
  return history::to_hex(history::lib::to_id(base));
}

}  // namespace quarnel::history
