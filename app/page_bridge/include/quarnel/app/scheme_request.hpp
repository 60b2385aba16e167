#pragma once
// What the preview's own scheme serves, decided without the web view: the page's assets
// from inside the page root, local files of the shown document under "/fs" from granted
// folders only (data files also only from the document's folder), and the address of a
// remote image under "/remote". Every refusal is an answer, never an error.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/core_model.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::page_bridge {

namespace preview_scheme {
inline constexpr std::string_view scheme = "qnv-preview";
inline constexpr std::string_view host = "app";
inline constexpr std::string_view index_url = "qnv-preview://app/index.html";
// Local files above this many bytes are not served; the read stops one byte past it.
inline constexpr std::uint64_t max_file_bytes = 10'485'760;
}  // namespace preview_scheme

// The core's extension lists (`dataExtensions`, `imageExtensions`), lower-case, no dot.
struct PreviewExtensions {
  std::set<std::string, std::less<>> data;
  std::set<std::string, std::less<>> image;
};

// One local mirror of a remote repository, as far as the scheme handler needs it.
struct RemoteMirror {
  std::string id;
  files::Url root;  // a directory; the files are under "tree"
  // The remote link the copy was made from, and what it holds.
  core_api::RemoteForge forge = core_api::RemoteForge::github;
  std::string host{};
  std::string project{};
  std::string ref{};
  std::string commit{};
  friend bool operator==(const RemoteMirror&, const RemoteMirror&) = default;
};

// The mirrors known to the app. `mirror_containing` finds the mirror whose tree holds a
// file; `fetch_missing` downloads a file of the repository into the tree (blocking; it
// runs off the main executor).
class RemoteMirrors {
 public:
  virtual ~RemoteMirrors() = default;
  virtual std::optional<RemoteMirror> mirror_containing(const files::Url& file) const = 0;
  virtual void fetch_missing(const RemoteMirror& mirror, const std::string& path) = 0;
};

// No mirrors at all.
class NoRemoteMirrors final : public RemoteMirrors {
 public:
  std::optional<RemoteMirror> mirror_containing(const files::Url&) const override {
    return std::nullopt;
  }
  void fetch_missing(const RemoteMirror&, const std::string&) override {}
};

enum class SchemeRoute { remote, asset, file };

// The path of a request URL of this scheme, decoded; nothing for another scheme or host,
// or a path that does not decode.
std::optional<std::string> preview_path(std::string_view request_url);

// Which route answers a request (the asset route only when the asset exists).
SchemeRoute route_of(std::string_view request_url, const files::Url& root);

// The asset a request names, strictly inside the page root also after links are resolved.
std::optional<files::Url> resolve_asset(std::string_view request_url, const files::Url& root);

enum class DocumentFileKind { file, too_large, refused };

struct DocumentFile {
  DocumentFileKind kind = DocumentFileKind::refused;
  files::Url url = files::Url::file("");  // the file with links resolved, for `file`
  friend bool operator==(const DocumentFile&, const DocumentFile&) = default;
};

DocumentFile lookup_document_file(std::string_view request_url,
                                  const std::vector<files::Url>& folders,
                                  const std::optional<files::Url>& document_folder,
                                  const PreviewExtensions& extensions);

struct MirrorFile {
  RemoteMirror mirror;
  std::string path;  // inside the repository
};

// A "/fs" file in the tree of the mirror that also holds the document; it need not exist.
std::optional<MirrorFile> mirror_file(std::string_view request_url,
                                      const std::optional<files::Url>& document_folder,
                                      const RemoteMirrors& mirrors,
                                      const PreviewExtensions& extensions);

// The whole "/fs" lookup, mirror download included (blocking, off the main executor).
// `still_wanted` is asked before a download starts.
DocumentFile find_document_file(std::string_view request_url,
                                const std::vector<files::Url>& granted,
                                const std::optional<files::Url>& document_folder,
                                RemoteMirrors& mirrors, const PreviewExtensions& extensions,
                                const std::function<bool()>& still_wanted);

// At most `max_file_bytes`; nothing for an empty, unreadable or grown file.
std::optional<std::string> read_document_file(const files::Url& file);

// The media type for a path's extension; "application/octet-stream" when unknown.
std::string mime_type_for(std::string_view path);

// "qnv-preview://app/fs<folder>/": relative links of a document resolve to its files.
std::string base_url_for_folder(const files::Url& folder);

// The https address of a "/remote" request's "u" item.
std::optional<std::string> remote_target(std::string_view request_url);

}  // namespace quarnel::app::page_bridge
