#pragma once
// The documents a pull or merge request changes, as the files sidebar lists them when the
// folder is the working tree of the request's local copy, and the rows of files received
// from another device. Pure apart from the memo of each request's changes, which is shared
// by the whole process and may be read from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/mirror_forge.hpp"
#include "quarnel/app/received_files.hpp"

namespace quarnel::app::model {

// The components of a path from a repository's root that a copy may create below its tree;
// none for an empty or absolute path, a backslash or control character, an empty, "." or
// ".." component, one of 256 bytes or more, or a last one named like the copy's own files.
std::optional<std::vector<std::string>> mirror_path_components(std::string_view path);

// Whether a copy lists a repository path, given by its components, as a document.
using IsDocument = std::function<bool(const std::vector<std::string>& components)>;
// Asks the core's copy listing.
IsDocument listed_documents(core_api::CoreApi& core);

struct RequestChanges {
  std::vector<std::string> changed;  // documents, ascending
  std::vector<std::string> removed;  // any file, ascending
  std::int64_t other_count = 0;      // changed files that are not documents
  friend bool operator==(const RequestChanges&, const RequestChanges&) = default;
};

// The request's files sorted into the three; paths that do not split count nowhere and are
// not asked about.
RequestChanges request_changes(const RequestInfo& request, const IsDocument& is_document);
// The same, worked out once per copy and request while the copy's commit stays the same.
RequestChanges memoised_request_changes(const MirrorCopy& copy, const RequestInfo& request,
                                        const IsDocument& is_document);

// The copy when `folder` is its whole working tree (its "tree" folder, not one inside it)
// and it holds a request; none otherwise. Reads the disk for canonical paths.
std::optional<MirrorCopy> request_copy(const std::optional<MirrorCopy>& mirror,
                                       const files::Url& folder);

// The texts of the request's section.
std::string changed_in_title(const RequestInfo& request);  // "Changed in #12"
std::string other_files_line(std::int64_t count);          // "and 1 other file"; empty for 0
inline constexpr const char* kMoreNotListed = "and more not listed";
inline constexpr const char* kRemoved = "Removed";
std::string removed_label(std::string_view path);  // "docs/a.md, removed"

// The request section of a folder's files sidebar. The copy is looked up again only when
// something the lookup read changes (the registry of copies, after a refresh or an open),
// never on a change of the folder's tree: the tree only decides which rows are enabled, and
// the view asks for that itself. Main executor only.
class RequestSection {
 public:
  struct Shown {
    std::string title;  // "Changed in #12"
    RequestChanges changes;
    bool files_capped = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  using Lookup = std::function<std::optional<MirrorCopy>(const files::Url& folder)>;
  using Show = std::function<void(const std::optional<Shown>& shown)>;

  // Shows the section once at once; `show` is called again only when the section changes.
  RequestSection(runtime::Executor& main, files::Url folder, Lookup lookup, IsDocument is_document,
                 Show show);
  ~RequestSection();
  RequestSection(const RequestSection&) = delete;
  RequestSection& operator=(const RequestSection&) = delete;

  const std::optional<Shown>& shown() const { return shown_; }
  // How many times the copy was looked up.
  std::uint64_t lookups() const { return lookups_; }

 private:
  void update();

  runtime::Executor& main_;
  files::Url folder_;
  Lookup lookup_;
  IsDocument is_document_;
  Show show_;
  std::optional<Shown> shown_;
  bool scheduled_ = false;
  std::uint64_t lookups_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// --- received files ---
inline constexpr const char* kReceivedTitle = "Mockups and Files";
inline constexpr std::size_t kReceivedLimit = 500;  // files listed of one folder
const char* received_symbol(files::ReceivedFile::Kind kind);

}  // namespace quarnel::app::model
