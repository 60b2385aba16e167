/*
 * Answers questions about a document's past in Git: its last change, its history, the commits
 * since a known one, its state at a time or revision, and whether it differs from what is
 * committed. A query first finds the repository from the document's folder and turns the document
 * into a path relative to the work-tree root. The history walks then start at HEAD and follow
 * first parents only, comparing the document's blob id in a commit with the one in its parent,
 * until they have their answer or reach kWalkLimit. Failures travel as QueryError, which message
 * turns into text, while file_at has its own VersionError.
 */
#include <algorithm>
#include <system_error>

#include "path_split.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"
#include "versions_internal.hpp"

namespace fs = std::filesystem;

namespace quarnel::history {

namespace detail {

namespace {

// Why no repository was opened: none holds the path, or Git itself cannot be used.
QueryError not_opened() {
  return history::lib::ensure_initialised() ? QueryError::NotInRepository : QueryError::GitFailed;
}

}  // namespace

// The repository is looked up from the parent folder, which must exist, while the document itself
// may be gone. For /r/docs/a.md in a repository rooted at /r, the relative path is docs/a.md.
Answer<Opened> open(const fs::path& file) {
  const auto split = history::detail::split_last(file);
  if (!split) return std::unexpected(QueryError::NotInRepository);
  const auto parent = util::paths::canonical(split->parent);
  if (!parent) return std::unexpected(QueryError::NotInRepository);
  // A deleted document still has a path: its canonical folder and its name.
  const fs::path full = util::paths::canonical(file).value_or(*parent / split->name);
  auto repo = history::open(*parent);
  if (!repo) return std::unexpected(not_opened());
  const auto rel = history::detail::relative_under(full, repo->root);
  if (!rel) return std::unexpected(QueryError::NotInRepository);
  std::string relative = rel->native();
  return Opened{std::move(*repo), std::move(relative)};
}

// Unlike open, this has no fallback for a missing path: the folder itself must resolve.
Answer<Opened> open_folder(const fs::path& folder) {
  const auto canon = util::paths::canonical(folder);
  if (!canon) return std::unexpected(QueryError::NotInRepository);
  auto repo = history::open(*canon);
  if (!repo) return std::unexpected(not_opened());
  const auto rel = history::detail::relative_under(*canon, repo->root);
  if (!rel) return std::unexpected(QueryError::NotInRepository);
  return Opened{std::move(*repo), util::paths::slash_path(*rel)};
}

Answer<history::ObjectId> head(git_repository* repo) {
  const auto id = history::lib::read_head(repo);
  if (id) return *id;
  return std::unexpected(id.error() == history::lib::HeadError::Unborn ? QueryError::NoCommits
                                                                       : QueryError::GitFailed);
}

Answer<Head> open_with_head(const fs::path& document) {
  auto opened = open(document);
  if (!opened) return std::unexpected(opened.error());
  const auto id = head(opened->get());
  if (!id) return std::unexpected(id.error());
  history::lib::Odb odb = history::lib::odb_of(opened->get());
  auto commit = read(odb.get(), *id);
  // HEAD gave an id but its commit cannot be read, so this is a Git failure and not an empty
  // repository.
  if (!commit) return std::unexpected(QueryError::GitFailed);
  return Head{std::move(*opened), std::move(odb), std::move(*commit)};
}

std::optional<CommitAt> read(git_odb* odb, const history::ObjectId& id) {
  auto header = history::lib::read_commit(odb, id);
  if (!header) return std::nullopt;
  return CommitAt{id, std::move(*header)};
}

std::optional<CommitAt> first_parent(git_odb* odb, const CommitAt& commit) {
  if (!commit.header.first_parent) return std::nullopt;
  return read(odb, *commit.header.first_parent);
}

// A commit without a tree id, a path missing from the tree and a folder at that path all give
// nothing, so callers treat them alike as the document being absent. Only the id is returned, so a
// change of file mode alone does not show up as a change.
std::optional<history::ObjectId> entry_at(git_repository* repo, history::lib::PathLookup& lookup,
                                          const CommitAt& commit) {
  if (!commit.header.tree) return std::nullopt;
  const auto entry = lookup.at(repo, *commit.header.tree);
  if (!entry || !history::lib::is_file_mode(entry->mode)) return std::nullopt;
  return entry->id;
}

FileCommit file_commit(const CommitAt& commit) {
  FileCommit fc;
  fc.id = history::to_hex(commit.id);
  fc.short_id = fc.id.substr(0, 7);
  fc.summary = summary_line(commit.header.subject);
  fc.author = commit.header.author_name ? summary_line(*commit.header.author_name) : std::string{};
  fc.time = commit.header.committer_time.value_or(0);
  return fc;
}

}  // namespace detail

namespace {

// Covers the C0 range, DEL and the C1 range (0x7F to 0x9F).
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

// Makes one short display line from raw commit text, for subjects and author names alike. Control
// characters go first, so they count neither in the trimming nor towards the length; a tab is one
// of them, so two words parted only by a tab are joined.
std::string summary_line(std::string_view raw) {
  const std::string text = util::utf8::lossy(raw);
  std::string_view line = text;
  if (const auto nl = line.find('\n'); nl != std::string_view::npos) {
    line = line.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  std::u32string chars;
  for (std::size_t pos = 0; pos < line.size();) {
    const char32_t c = util::utf8::next(line, pos);
    if (!is_control(c)) chars.push_back(c);
  }
  std::size_t begin = 0;
  std::size_t end = chars.size();
  while (begin < end && util::text::is_white_space(chars[begin])) ++begin;
  while (end > begin && util::text::is_white_space(chars[end - 1])) --end;
  constexpr std::size_t kMaxChars = 80;
  const bool cut = end - begin > kMaxChars;
  // The cut counts code points, so it cannot split a multi-byte character. A line of 100
  // characters becomes its first 80 plus the ellipsis, 81 in all.
  if (cut) end = begin + kMaxChars;
  std::string out;
  for (std::size_t i = begin; i < end; ++i) util::utf8::append(out, chars[i]);
  if (cut) out += "\u2026";
  return out;
}

std::string_view message(QueryError error) {
  switch (error) {
    case QueryError::NotInRepository:
      return "not in a Git repository";
    case QueryError::NoCommits:
      return "the Git repository has no commits yet";
    case QueryError::GitFailed:
      // When Git as a whole is unavailable, its own reason is more use to the reader than the
      // general sentence.
      if (const std::string_view why = history::unavailable(); !why.empty()) return why;
      return "the Git repository cannot be read";
    case QueryError::WalkLimit:
      // The number is written out here and not built from kWalkLimit, so the two have to be kept
      // in step by hand.
      return "beyond the 20000 commits a history search examines";
    case QueryError::NotFound:
      return "not found in the Git history";
  }
  // Reached only by a value outside the listed enumerators; the switch has no default.
  return "the Git repository cannot be read";
}

Answer<std::string> head_commit(const fs::path& path) {
  std::error_code ec;
  fs::path folder = path;
  // A path that does not exist is not a directory either, so it is treated as a file and its
  // parent folder is searched. A deleted document still gets an answer.
  if (!fs::is_directory(path, ec)) {
    const auto split = history::detail::split_last(path);
    if (!split) return std::unexpected(QueryError::NotInRepository);
    folder = split->parent;
  }
  const auto opened = detail::open_folder(folder);
  if (!opened) return std::unexpected(opened.error());
  const auto head = detail::head(opened->get());
  if (!head) return std::unexpected(head.error());
  return history::to_hex(*head);
}

Answer<FileCommit> last_change(const fs::path& document) {
  const auto head = detail::open_with_head(document);
  if (!head) return std::unexpected(head.error());
  const auto change =
      history::last_change_in(head->opened.repo, head->commit.id, head->opened.relative);
  if (!change) return std::unexpected(QueryError::NotFound);
  // The search gave up before reaching an answer, which is reported apart from a document that was
  // not found.
  if (change->cut_short) return std::unexpected(QueryError::WalkLimit);
  // The search returns the commit as hex text, so it is parsed back into an id to read the author,
  // subject and time.
  const auto id = history::lib::parse_full_id(change->commit);
  if (!id) return std::unexpected(QueryError::GitFailed);
  const auto commit = detail::read(head->odb.get(), *id);
  if (!commit) return std::unexpected(QueryError::GitFailed);
  return detail::file_commit(*commit);
}

Answer<std::vector<FileCommit>> file_history(const fs::path& document, std::uint32_t limit) {
  std::vector<FileCommit> out;
  // Answered before the repository is opened, so a limit of 0 succeeds even for a document outside
  // any repository.
  if (limit == 0) return out;
  auto head = detail::open_with_head(document);
  if (!head) return std::unexpected(head.error());
  history::lib::PathLookup lookup(head->opened.relative);
  git_repository* repo = head->opened.get();
  detail::CommitAt current = std::move(head->commit);
  auto entry = detail::entry_at(repo, lookup, current);
  for (int steps = 0; out.size() < limit;) {
    auto parent = detail::first_parent(head->odb.get(), current);
    const auto parent_entry = parent ? detail::entry_at(repo, lookup, *parent) : std::nullopt;
    // A commit is listed when it holds the document and its first parent holds another blob or
    // none. With blobs B, B, A from newest to oldest, the second commit (B after A) and the third
    // (A after nothing) are listed. A commit that deletes the document is not, since its own entry
    // is empty.
    if (entry && parent_entry != entry) out.push_back(detail::file_commit(current));
    // Running out of parents or steps ends the walk without an error, and what was found so far is
    // returned; commits_since reports both cases as errors.
    if (!parent || ++steps >= history::kWalkLimit) break;
    current = std::move(*parent);
    // The parent's entry is carried over, so the path is looked up once per commit and not twice.
    entry = parent_entry;
  }
  return out;
}

// Counts the commits that changed the document after `since`, newest first. If it changed in two
// of them and the limit is 1, total is 2 and commits holds the newer one. With a limit of 0, total
// and authors are still filled in.
Answer<CommitsSince> commits_since(const fs::path& document, std::string_view since,
                                   std::uint32_t limit) {
  auto head = detail::open_with_head(document);
  if (!head) return std::unexpected(head.error());
  // Needs a full id; an abbreviated one or a branch name ends as NotFound.
  const auto known = history::lib::parse_full_id(since);
  if (!known) return std::unexpected(QueryError::NotFound);
  history::lib::PathLookup lookup(head->opened.relative);
  git_repository* repo = head->opened.get();
  detail::CommitAt current = std::move(head->commit);
  auto entry = detail::entry_at(repo, lookup, current);
  CommitsSince result;
  for (int steps = 0;;) {
    // Tested before the commit is counted, so `since` itself is left out, and if it is HEAD the
    // result is empty.
    if (current.id == *known) return result;
    auto parent = detail::first_parent(head->odb.get(), current);
    const auto parent_entry = parent ? detail::entry_at(repo, lookup, *parent) : std::nullopt;
    if (entry && parent_entry != entry) {
      FileCommit fc = detail::file_commit(current);
      if (result.total < UINT32_MAX) ++result.total;
      // A linear search keeps the authors unique and in the order the walk meets them, the most
      // recent first.
      if (std::find(result.authors.begin(), result.authors.end(), fc.author) ==
          result.authors.end())
        result.authors.push_back(fc.author);
      if (result.commits.size() < limit) result.commits.push_back(std::move(fc));
    }
    // The root was reached without meeting `since`, as happens when it lies on a merged side
    // branch, off the first-parent line. The partial counts are dropped.
    if (!parent) return std::unexpected(QueryError::NotFound);
    // Exactly kWalkLimit commits are examined: the step is counted before moving on, and a history
    // that ends on the last allowed commit has already returned NotFound above.
    if (++steps >= history::kWalkLimit) return std::unexpected(QueryError::WalkLimit);
    current = std::move(*parent);
    entry = parent_entry;
  }
}

// Finds the first commit on the way back from HEAD whose committer time is not after `time`: with
// times 300, 200 and 100, asking for 250 gives the one at 200. That commit need not have changed
// the document; it only has to contain it.
Answer<FileCommit> as_of(const fs::path& document, std::int64_t time) {
  auto head = detail::open_with_head(document);
  if (!head) return std::unexpected(head.error());
  detail::CommitAt current = std::move(head->commit);
  for (int steps = 0;;) {
    // Without a time the commit cannot be placed before or after the one asked for, so the walk
    // does not guess or skip it.
    if (!current.header.committer_time) return std::unexpected(QueryError::GitFailed);
    if (*current.header.committer_time <= time) break;
    auto parent = detail::first_parent(head->odb.get(), current);
    if (!parent) return std::unexpected(QueryError::NotFound);
    if (++steps >= history::kWalkLimit) return std::unexpected(QueryError::WalkLimit);
    current = std::move(*parent);
  }
  history::lib::PathLookup lookup(head->opened.relative);
  if (!detail::entry_at(head->opened.get(), lookup, current))
    return std::unexpected(QueryError::NotFound);
  return detail::file_commit(current);
}

// Resolves `rev`, peels it to a commit, finds the document's blob there and returns its text. The
// checks run from cheap to costly, with the content loaded only after its type and size are known.
std::expected<std::string, VersionError> file_at(const fs::path& document, std::string_view rev) {
  const auto opened = detail::open(document);
  if (!opened)
    return std::unexpected(opened.error() == QueryError::GitFailed ? VersionError::Unreadable
                                                                   : VersionError::NotInRepository);
  git_repository* repo = opened->get();
  const std::string revision(rev);
  // c_str() would end at the NUL, and Git would resolve a shorter revision than the caller gave.
  if (revision.find('\0') != std::string::npos) return std::unexpected(VersionError::Unreadable);
  git_object* raw = nullptr;
  if (lib::git().revparse_single(&raw, repo, revision.c_str()) != 0) {
    // libgit2 keeps its last error per thread; clearing it stops this expected failure from
    // showing up as the reason for a later one.
    lib::git().error_clear();
    return std::unexpected(VersionError::Unreadable);
  }
  const history::lib::Object object(raw);
  git_object* raw_commit = nullptr;
  // An annotated tag peels to its commit, while a revision that names a blob or a tree cannot and
  // is Unreadable.
  if (lib::git().object_peel(&raw_commit, object.get(), GIT_OBJECT_COMMIT) != 0) {
    lib::git().error_clear();
    return std::unexpected(VersionError::Unreadable);
  }
  const history::lib::Object commit_object(raw_commit);
  const history::lib::Odb odb = history::lib::odb_of(repo);
  const auto commit =
      detail::read(odb.get(), history::lib::to_id(*lib::git().object_id(commit_object.get())));
  if (!commit) return std::unexpected(VersionError::Unreadable);
  history::lib::PathLookup lookup(opened->relative);
  const auto blob_id = detail::entry_at(repo, lookup, *commit);
  if (!blob_id) return std::unexpected(VersionError::NotInVersion);

  // The header first, so that an oversized blob is refused without being loaded.
  const git_oid oid = history::lib::to_oid(*blob_id);
  std::size_t size = 0;
  git_object_t type = GIT_OBJECT_INVALID;
  if (!odb || lib::git().odb_read_header(&size, &type, odb.get(), &oid) != 0) {
    lib::git().error_clear();
    return std::unexpected(VersionError::Unreadable);
  }
  if (type != GIT_OBJECT_BLOB) return std::unexpected(VersionError::Unreadable);
  if (size > kFileLimit) return std::unexpected(VersionError::TooLarge);
  git_odb_object* raw_blob = nullptr;
  if (lib::git().odb_read(&raw_blob, odb.get(), &oid) != 0) {
    lib::git().error_clear();
    return std::unexpected(VersionError::Unreadable);
  }
  const history::lib::OdbObject blob(raw_blob);
  // Header and content come from two separate reads, so the limit is applied again to the size
  // actually loaded.
  if (lib::git().odb_object_size(blob.get()) > kFileLimit)
    return std::unexpected(VersionError::TooLarge);
  // The length is passed explicitly, so NUL bytes inside the blob do not cut the text short.
  std::string text(static_cast<const char*>(lib::git().odb_object_data(blob.get())),
                   lib::git().odb_object_size(blob.get()));
  if (!util::utf8::is_valid(text)) return std::unexpected(VersionError::NotText);
  // Git LFS keeps the real content elsewhere; a pointer file is not the document.
  constexpr std::string_view kLfsPrefix = "version https://git-lfs.github.com/spec/";
  if (text.starts_with(kLfsPrefix)) return std::unexpected(VersionError::NotText);
  return text;
}

// Compares commit, index and working file. A document without an index entry counts as
// uncommitted, and so does one that HEAD's commit does not hold.
Answer<bool> has_uncommitted(const fs::path& document) {
  const auto opened = detail::open(document);
  if (!opened) return std::unexpected(opened.error());
  git_repository* repo = opened->get();
  const history::lib::Index index = history::lib::read_index(repo);
  if (!index) return std::unexpected(QueryError::GitFailed);
  const std::string key = history::detail::index_key(opened->relative);
  if (key.find('\0') != std::string::npos) return true;
  // Stage 0 is the ordinary entry. A path in a merge conflict has only the higher stages, so it
  // gives null here and counts as uncommitted.
  const git_index_entry* raw_entry = lib::git().index_get_bypath(index.get(), key.c_str(), 0);
  if (raw_entry == nullptr) return true;
  const history::IndexEntry entry = history::lib::to_entry(*raw_entry);

  // Stays empty when HEAD has no readable commit as well as when the commit lacks the document.
  std::optional<history::ObjectId> committed;
  if (const auto head = history::lib::head_id(repo)) {
    const history::lib::Odb odb = history::lib::odb_of(repo);
    if (const auto commit = detail::read(odb.get(), *head)) {
      history::lib::PathLookup lookup(opened->relative);
      committed = detail::entry_at(repo, lookup, *commit);
    }
  }
  if (!committed) return true;  // staged, never committed
  const fs::path file = opened->repo.root / opened->relative;
  // With nothing staged, the index entry stands for the committed version and the file is checked
  // against it. Otherwise the file is compared with the committed blob directly: if A is
  // committed, B is staged and the file is back to A, the answer is false.
  if (entry.id == *committed) return history::worktree_differs(file, entry);
  return !history::worktree_is(file, entry.mode == history::kLinkMode, *committed);
}

}  // namespace quarnel::history
