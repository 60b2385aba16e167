// A document's past in Git: every question the history cannot answer has an empty answer
// here; only the text at a revision says why it is missing.

#include <filesystem>
#include <utility>

#include "convert.hpp"
#include "ffi_bodies.hpp"
#include "quarnel/ffi/errors.hpp"
#include "quarnel/folder/scan.hpp"
#include "quarnel/history/git_versions.hpp"

namespace quarnel::ffi::misc {

namespace fs = std::filesystem;
namespace gv = ::quarnel::history;

namespace {

FileCommit commit_of(gv::FileCommit c) {
  return {std::move(c.id), std::move(c.short_id), std::move(c.summary), std::move(c.author),
          c.time};
}

// Drops the reason for a missing answer: every error becomes an empty result. The history's commit
// needs converting to the boundary's type, which is why or_none does not serve here.
std::optional<FileCommit> commit_of(gv::Answer<gv::FileCommit> c) {
  if (!c) return std::nullopt;
  return commit_of(std::move(*c));
}

// For answers whose value crosses the boundary as it is, such as a commit id. As in commit_of, the
// error is discarded.
template <class T>
std::optional<T> or_none(gv::Answer<T> answer) {
  if (!answer) return std::nullopt;
  return std::move(*answer);
}

ChangeStatus status_of(gv::ChangeStatus s) {
  switch (s) {
    case gv::ChangeStatus::Added:
      return ChangeStatus::added;
    case gv::ChangeStatus::Modified:
      return ChangeStatus::modified;
    case gv::ChangeStatus::Removed:
      return ChangeStatus::removed;
    case gv::ChangeStatus::Renamed:
      return ChangeStatus::renamed;
  }
  // Each known status returns above, so only a value outside the enumeration gets here; it is
  // shown as a plain modification.
  return ChangeStatus::modified;
}

// Each reason becomes an alternative of its own in the boundary's type, so the caller can tell
// them apart. A value outside the enumeration counts as Unreadable.
VersionError version_error(gv::VersionError e) {
  switch (e) {
    case gv::VersionError::NotInRepository:
      return {VersionError::NotInRepository{}};
    case gv::VersionError::NotInVersion:
      return {VersionError::NotInVersion{}};
    case gv::VersionError::NotText:
      return {VersionError::NotText{}};
    case gv::VersionError::TooLarge:
      return {VersionError::TooLarge{}};
    case gv::VersionError::Unreadable:
      return {VersionError::Unreadable{}};
  }
  return {VersionError::Unreadable{}};
}

}  // namespace

std::expected<std::string, VersionError> git_file_at(std::string document, std::string rev) {
  try {
    auto text = gv::file_at(fs::path(document), rev);
    if (!text) return std::unexpected(version_error(text.error()));
    return std::move(*text);
  } catch (...) {
    // An exception gets its own alternative, Panic, and is not mixed with the ordinary reasons.
    // Its text must be taken inside the handler, while the exception is still the current one.
    return std::unexpected(VersionError{VersionError::Panic{panic_text(std::current_exception())}});
  }
}

std::vector<FileCommit> git_file_history(std::string document, std::uint32_t limit) {
  std::vector<FileCommit> out;
  auto found = gv::file_history(fs::path(document), limit);
  // A failed lookup and a document without commits look the same to the caller: both are an empty
  // list.
  if (!found) return out;
  for (auto& c : *found) out.push_back(commit_of(std::move(c)));
  return out;
}

std::optional<FileCommit> git_last_change(std::string document) {
  return commit_of(gv::last_change(fs::path(document)));
}

std::optional<FileCommit> git_as_of(std::string document, std::int64_t time) {
  return commit_of(gv::as_of(fs::path(document), time));
}

std::optional<CommitsSince> git_commits_since(std::string document, std::string since,
                                              std::uint32_t limit) {
  auto found = gv::commits_since(fs::path(document), since, limit);
  if (!found) return std::nullopt;
  CommitsSince out;
  for (auto& c : found->commits) out.commits.push_back(commit_of(std::move(c)));
  // The total is taken as reported and not counted from the commits, since the limit is handed to
  // the lookup and the list may be shorter than the total.
  out.total = found->total;
  out.authors = std::move(found->authors);
  return out;
}

std::optional<FolderChanges> git_changed_since(std::string folder, std::string since,
                                               std::int64_t since_time, std::uint32_t limit) {
  // Hands the folder scan's own functions to the history, so that skipped folders and document
  // types are judged by the same rules in both places. Changing the scan's rules changes this
  // answer too.
  const gv::ScanRules rules{&::quarnel::folder::scan::skip_dir,
                            &::quarnel::folder::scan::is_document};
  auto found = gv::changed_since(fs::path(folder), since, since_time, limit, rules);
  if (!found) return std::nullopt;
  FolderChanges out;
  out.baseline = std::move(found->baseline);
  out.sinceExact = found->since_exact;
  out.more = found->more;
  for (auto& d : found->documents) {
    // Filled by position, so the order must match the members of the boundary's document record.
    // Path and previous path are both text, and a swap of the two could go unnoticed.
    out.documents.push_back({std::move(d.path), std::move(d.previous_path), status_of(d.status),
                             d.commits, std::move(d.authors), d.newest});
  }
  return out;
}

std::vector<std::string> git_branches(std::string document) {
  // An error gives an empty list, the same as having no branches to report.
  return gv::branches(fs::path(document)).value_or(std::vector<std::string>{});
}

std::optional<std::string> git_head_commit(std::string path) {
  return or_none(gv::head_commit(fs::path(path)));
}

std::optional<std::string> git_merge_base(std::string document, std::string branch) {
  return or_none(gv::merge_base(fs::path(document), branch));
}

bool git_has_uncommitted(std::string document) {
  // Outside a repository nothing is uncommitted; an unreadable index may hide changes.
  const auto found = gv::has_uncommitted(fs::path(document));
  // Only NotInRepository answers false. Any other error answers true, so a caller is warned of
  // possible changes rather than told there are none.
  if (!found) return found.error() != gv::QueryError::NotInRepository;
  return *found;
}

}  // namespace quarnel::ffi::misc
