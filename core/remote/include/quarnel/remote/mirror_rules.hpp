#pragma once
// Which files of a remote repository a local mirror downloads and lists, which count as
// site or project configuration, which configuration another inherits from, and where a
// mirrored document's review notes live. The rules are the folder scan's, so a mirror and
// a scan of the same tree agree file by file. Pure: they read no files.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarnel::remote {

// A file lies at most eight folders deep below the mirror's tree.
inline constexpr std::size_t kMaxComponents = 9;

enum class Images : bool { Skip, Want };

// `relative` holds the path's components from the tree root, the file name last.
bool wanted(std::span<const std::string> relative, Images images);
bool is_listed_document(std::span<const std::string> relative);
bool is_config(std::string_view name);

// The relative path named by the first "INHERIT:" line of a site configuration, resolved
// against the configuration's own folder; nothing when it would leave the mirror.
std::optional<std::string> inherited(std::string_view config, std::string_view text);

// "<stem>.review.md" beside a document path; nothing for a path that is not a document.
std::optional<std::string> review_sidecar(std::string_view document);

// The folder scan's rules, as the mirror applies them to names.
bool is_document_name(std::string_view name);
bool is_skipped_folder(std::string_view name);

}  // namespace quarnel::remote
