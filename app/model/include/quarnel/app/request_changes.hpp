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

// --- received files ---
inline constexpr const char* kReceivedTitle = "Mockups and Files";
inline constexpr std::size_t kReceivedLimit = 500;  // files listed of one folder
const char* received_symbol(files::ReceivedFile::Kind kind);

}  // namespace quarnel::app::model
