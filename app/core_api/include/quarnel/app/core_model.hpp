#pragma once
// The core's records used by the document model: compared changes, the document's project
// status, checks, review notes and what Git says of a file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::app::core_api {

enum class BlockChangeKind;

struct ComparedChange {
  BlockChangeKind kind{};
  std::uint64_t start_line = 0;  // lines of the current text
  std::uint64_t end_line = 0;
  std::optional<std::uint64_t> old_start_line;  // lines of the older text
  std::optional<std::uint64_t> old_end_line;
  friend bool operator==(const ComparedChange&, const ComparedChange&) = default;
};

struct DocumentStatus {
  std::optional<std::string> project_name;
  std::optional<std::string> project_version;
  std::optional<std::string> version_source;
  std::vector<std::string> sources;
  std::optional<std::string> branch;
  bool dirty = false;
  bool file_dirty = false;
  std::optional<std::string> front_matter_version;
  std::optional<std::string> drift;
  std::vector<std::string> warnings;
  friend bool operator==(const DocumentStatus&, const DocumentStatus&) = default;
};

enum class CheckIssueSeverity { warning, error };

struct CheckIssue {
  CheckIssueSeverity severity = CheckIssueSeverity::warning;
  std::string code;
  std::string message;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::uint64_t length = 0;
  friend bool operator==(const CheckIssue&, const CheckIssue&) = default;
};

enum class NoteKind { text, block };
enum class NoteAction { fix, simplify, expand, verify, question, restructure, keep, note };
enum class NoteStatus { open, addressed, accepted };

// A dictated note as the core reads it: an action named by its first word, and the rest.
struct SpokenNote {
  NoteAction action = NoteAction::note;
  std::string note;
  friend bool operator==(const SpokenNote&, const SpokenNote&) = default;
};

struct NoteMessage {
  bool from_agent = false;
  std::string text;
  friend bool operator==(const NoteMessage&, const NoteMessage&) = default;
};

struct Note {
  std::string id;
  NoteKind kind = NoteKind::text;
  NoteAction action = NoteAction::note;
  std::string note;
  std::string quote;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::vector<std::string> heading_path;
  NoteStatus status = NoteStatus::open;
  bool orphaned = false;
  std::vector<NoteMessage> thread;
  friend bool operator==(const Note&, const Note&) = default;
};

struct ReviewNotes {
  std::string instruction;
  std::vector<Note> notes;
  friend bool operator==(const ReviewNotes&, const ReviewNotes&) = default;
};

// Where a note's document was read: the mirrored ref and commit of a remote copy.
struct ReadAtRecord {
  std::string ref_name;
  std::string commit;
  friend bool operator==(const ReadAtRecord&, const ReadAtRecord&) = default;
};

enum class RemoteForge { github, gitlab };

// --- link policy and remote images (webkit host) ---
enum class RemoteLinkKind { repo, tree, blob, raw, request };

// A web address of a forge, taken apart: the ref and the path are not told apart yet.
struct RemoteLinkRecord {
  RemoteForge forge = RemoteForge::github;
  std::string host;
  std::string project;
  std::vector<std::string> ref_and_path;
  RemoteLinkKind kind = RemoteLinkKind::repo;
  std::optional<std::uint64_t> request;
  friend bool operator==(const RemoteLinkRecord&, const RemoteLinkRecord&) = default;
};

// One way to split ref-and-path segments into a Git ref and a path.
struct RefCandidate {
  std::string git_ref;
  std::string path;
  friend bool operator==(const RefCandidate&, const RefCandidate&) = default;
};

struct RemoteSourceRecord {
  RemoteForge forge = RemoteForge::github;
  std::string host;
  std::string project;
  std::string path;
  std::string ref_name;
  std::string commit;
  std::optional<std::string> request;
  friend bool operator==(const RemoteSourceRecord&, const RemoteSourceRecord&) = default;
};

struct FileCommit {
  std::string id;
  std::string short_;
  std::string summary;
  std::string author;
  std::int64_t time = 0;
  friend bool operator==(const FileCommit&, const FileCommit&) = default;
};

struct CommitsSince {
  std::vector<FileCommit> commits;
  std::uint32_t total = 0;
  std::vector<std::string> authors;
  friend bool operator==(const CommitsSince&, const CommitsSince&) = default;
};

// A link target that names a local file, resolved against the document.
struct LocalTarget {
  std::string path;
  std::optional<std::string> anchor;
  friend bool operator==(const LocalTarget&, const LocalTarget&) = default;
};

}  // namespace quarnel::app::core_api
