#pragma once
// Questions about the past of one document or folder: HEAD, its last change, its history,
// the commits since a known one, the commit current at a time, its text at a revision,
// uncommitted changes, branches, merge bases and the documents changed since a commit.
// A question without an answer says why; the front ends turn that into their fixed empty
// answers.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::history {

struct FileCommit {
  std::string id;         // 40 lower-case hex digits
  std::string short_id;   // first 7 digits
  std::string summary;    // subject, one line; empty when undecodable
  std::string author;     // author name, one line; empty when undecodable
  std::int64_t time = 0;  // committer time; 0 when undecodable
  bool operator==(const FileCommit&) const = default;
};

struct CommitsSince {
  std::vector<FileCommit> commits;   // newest first, at most the limit
  std::uint32_t total = 0;           // all changing commits
  std::vector<std::string> authors;  // distinct, first appearance, newest first
};

// Why a question about the past has no answer.
enum class QueryError {
  NotInRepository,  // no repository with a work tree holds the path
  NoCommits,        // the repository's HEAD has no commit yet
  GitFailed,        // a reference, a commit, a tree or the index could not be read
  WalkLimit,        // the answer lies beyond the first-parent walk's limit
  NotFound,         // read in full, the history holds no answer to the question
};

// A sentence for the user, such as "not in a Git repository".
std::string_view message(QueryError error);

template <class T>
using Answer = std::expected<T, QueryError>;

// Why a file's text at a revision cannot be given; the front end words each kind.
enum class VersionError { NotInRepository, NotInVersion, NotText, TooLarge, Unreadable };

// The largest blob file_at returns.
inline constexpr std::uint64_t kFileLimit = 20971520;

// The first line, control characters dropped, white space trimmed, at most 80 characters
// (longer texts end in "…").
std::string summary_line(std::string_view text);

Answer<std::string> head_commit(const std::filesystem::path& path);
// NotFound: the document is not in HEAD's tree; WalkLimit: it has not changed within the
// walk's limit.
Answer<FileCommit> last_change(const std::filesystem::path& document);
// Newest first; a walk stopped at its limit gives what it found.
Answer<std::vector<FileCommit>> file_history(const std::filesystem::path& document,
                                             std::uint32_t limit);
// NotFound: `since` is no full commit id or not on HEAD's first-parent line; WalkLimit: it
// lies beyond the walk's limit.
Answer<CommitsSince> commits_since(const std::filesystem::path& document, std::string_view since,
                                   std::uint32_t limit);
// NotFound: every commit within reach is newer, or the document is not in the one current
// at `time`; GitFailed also for a commit whose time is unreadable.
Answer<FileCommit> as_of(const std::filesystem::path& document, std::int64_t time);
std::expected<std::string, VersionError> file_at(const std::filesystem::path& document,
                                                 std::string_view rev);
// GitFailed: the index cannot be read. A document the index or HEAD does not hold has
// uncommitted changes.
Answer<bool> has_uncommitted(const std::filesystem::path& document);

// Local then remote-tracking branch names, main/master first, the current branch left
// out, at most 200.
Answer<std::vector<std::string>> branches(const std::filesystem::path& document);

// The first merge base of HEAD and `rev`, 40 hex digits. NotFound: `rev` names no commit,
// or the two have no common ancestor.
Answer<std::string> merge_base(const std::filesystem::path& document, std::string_view rev);

enum class ChangeStatus { Added, Modified, Removed, Renamed };

struct ChangedDocument {
  std::string path;                          // relative to the folder, "/"-joined
  std::optional<std::string> previous_path;  // for Renamed
  ChangeStatus status = ChangeStatus::Modified;
  std::uint32_t commits = 0;
  std::vector<std::string> authors;  // at most 3
  std::int64_t newest = 0;
};

struct FolderChanges {
  std::string baseline;
  bool since_exact = false;
  std::vector<ChangedDocument> documents;
  std::uint32_t more = 0;
};

// The folder scan rules the list shares with the workspace's document tree: which folder
// names are passed over and which file names are documents. The caller supplies them, so
// this library does not depend on the workspace (which depends on it).
struct ScanRules {
  bool (*skip_dir)(std::string_view name) = nullptr;
  bool (*is_document)(std::string_view name) = nullptr;
};

// The documents of `folder` changed between a baseline and HEAD. The baseline is `since`
// when it is a first-parent ancestor of HEAD, else the newest commit at or before
// `since_time`; NotFound when neither is within the walk's limit.
Answer<FolderChanges> changed_since(const std::filesystem::path& folder, std::string_view since,
                                    std::int64_t since_time, std::uint32_t limit,
                                    const ScanRules& rules);

}  // namespace quarnel::history
