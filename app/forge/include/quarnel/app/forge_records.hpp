#pragma once
// The records that cross a code-hosting client: listings, history entries, commits,
// requests with their changed files, comparisons and review progress; and the split of a
// link's ref-and-path segments into a ref and a path by asking which refs exist.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/app/core_model.hpp"
#include "quarnel/app/forge_error.hpp"

namespace quarnel::app::forge {

struct TreeEntry {
  std::string path;
  std::string blob;
  std::optional<std::int64_t> size;
  friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
};

struct ForgeListing {
  std::vector<TreeEntry> entries;
  bool truncated = false;
  friend bool operator==(const ForgeListing&, const ForgeListing&) = default;
};

// One commit of a file's history as the service lists it.
struct ForgeHistoryEntry {
  std::string id;  // the full commit id
  std::string summary;
  std::string author;
  std::optional<Instant> date;
  std::vector<std::string> parents;
  friend bool operator==(const ForgeHistoryEntry&, const ForgeHistoryEntry&) = default;

  // The first line of a message: up to the first line feed, nothing trimmed.
  static std::string summary_of(std::string_view message);
  // As the history sheet lists commits: the short id is the first seven characters, the
  // time whole seconds toward zero (0 without a date).
  core_api::FileCommit file_commit() const;
};

struct ForgeCommit {
  std::string sha;
  std::optional<Instant> date;
};

struct ForgeChangedFile {
  enum class Status { added, modified, renamed, removed };
  std::string path;
  std::optional<std::string> previous_path;  // for `renamed`
  Status status = Status::modified;
  friend bool operator==(const ForgeChangedFile&, const ForgeChangedFile&) = default;
};
std::string status_name(ForgeChangedFile::Status status);
std::optional<ForgeChangedFile::Status> parse_status(std::string_view name);
nlohmann::json to_json(const ForgeChangedFile& file);
std::optional<ForgeChangedFile> changed_file_from_json(const nlohmann::json& value);

// How a request's head relates to the commit the reader last reviewed.
struct ReviewProgress {
  enum class Kind { same, ahead, rewritten };
  Kind kind = Kind::same;
  std::int64_t commits = 0;  // for `ahead`
  friend bool operator==(const ReviewProgress&, const ReviewProgress&) = default;
};

// Forge-supplied names made safe and short for menus and titles: format and control
// characters dropped, white space runs made one space, at most 80 characters and "…".
std::string clean_title(std::string_view text);

struct ForgeRequest {
  enum class State { open, merged, closed };
  std::int64_t number = 0;
  std::string title;
  State state = State::open;
  std::string author;
  std::string base_ref;
  std::string head_ref;
  std::string head_label;
  std::string head_commit;
  std::string merge_base;
  std::vector<ForgeChangedFile> files;
  bool files_capped = false;
  friend bool operator==(const ForgeRequest&, const ForgeRequest&) = default;

  // The clients' way of making one: title, author, base and head label are cleaned.
  static ForgeRequest make(std::int64_t number, std::string_view title, State state,
                           std::string_view author, std::string_view base_ref, std::string head_ref,
                           std::string_view head_label, std::string head_commit,
                           std::string merge_base, std::vector<ForgeChangedFile> files,
                           bool files_capped);
};
std::string state_name(ForgeRequest::State state);
std::optional<ForgeRequest::State> parse_state(std::string_view name);
nlohmann::json to_json(const ForgeRequest& request);
// Texts as stored, nothing cleaned; all eleven keys are required.
std::optional<ForgeRequest> request_from_json(const nlohmann::json& value);

struct ForgeComparison {
  std::vector<ForgeChangedFile> files;
  std::int64_t commits = 0;
  std::vector<std::string> authors;
  bool capped = false;
  friend bool operator==(const ForgeComparison&, const ForgeComparison&) = default;

  // Distinct non-empty names, newest commit's first (canonically equivalent names are one).
  static std::vector<std::string> authors_of(const std::vector<std::string>& oldest_first);
};
nlohmann::json to_json(const ForgeComparison& comparison);
std::optional<ForgeComparison> comparison_from_json(const nlohmann::json& value);

// Splitting a link's ref-and-path segments by asking the service which refs exist.
namespace ref_resolution {

using CommitLookup = std::function<ForgeResult<ForgeCommit>(const std::string& ref)>;
using RefsStartingWith = std::function<ForgeResult<std::set<std::string>>(const std::string&)>;

struct Resolved {
  core_api::RefCandidate candidate;
  ForgeCommit commit;
};

// 7 to 40 hexadecimal digits.
bool looks_like_sha(std::string_view text);
std::optional<core_api::RefCandidate> pick(const std::vector<core_api::RefCandidate>& candidates,
                                           const std::set<std::string>& refs);
// Candidates longest ref first, as the core makes them; none when no split names a ref.
ForgeResult<std::optional<Resolved>> resolve(const std::vector<core_api::RefCandidate>& candidates,
                                             const CommitLookup& commit,
                                             const RefsStartingWith& refs);

}  // namespace ref_resolution

}  // namespace quarnel::app::forge
