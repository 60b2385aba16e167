/*
 * Turns preview URLs into the files, assets or remote addresses they stand for. route_of sorts a
 * request: "/remote" carries an https address in its query, a path that resolves below the asset
 * root is an asset, and the rest are treated as document files. Those go through
 * find_document_file, which checks them against the granted folders and, for a document inside a
 * mirror, may fetch a missing file and check again. read_document_file then loads the bytes and
 * tests the opened file once more. URL paths are decoded in one place, parse_request.
 */
#include "quarnel/app/scheme_request.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/copy_tree.hpp"
#include "quarnel/app/scheme_url.hpp"

namespace quarnel::app::page_bridge {
namespace {

struct Request {
  ParsedUrl url;
  std::string path;
};

// The whole path is decoded once, before it is examined. An escaped slash, "%2F", is therefore
// already a plain slash when the callers test prefixes and folders.
std::optional<Request> parse_request(std::string_view request_url) {
  auto url = parse_url(request_url);
  if (!url || url->scheme != preview_scheme::scheme || url->host != preview_scheme::host)
    return std::nullopt;
  auto path = percent_decode(url->raw_path);
  if (!path) return std::nullopt;
  return Request{std::move(*url), std::move(*path)};
}

std::string extension_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A name such as ".png" is a hidden file without an extension, while "a.tar.gz" gives "gz".
  if (dot == std::string_view::npos || dot == 0) return {};
  return ascii_lower(name.substr(dot + 1));
}

bool allowed_extension(const std::string& ext, const PreviewExtensions& x) {
  return x.image.contains(ext) || x.data.contains(ext);
}

// The file a "/fs" path names, standardised but with its links kept.
std::optional<files::Url> fs_file(std::string_view request_url) {
  auto request = parse_request(request_url);
  if (!request || !request->path.starts_with("/fs/")) return std::nullopt;
  // Dropping three characters removes "/fs" and keeps the slash: "/fs/docs/a.png" names
  // "/docs/a.png".
  return files::Url::file(request->path.substr(3)).standardized();
}

struct StatResult {
  bool regular = false;
  std::uint64_t size = 0;
};

std::optional<StatResult> stat_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return StatResult{S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
}

// Unlike stat_of this does not follow links, so a link with a missing target still exists.
bool item_exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<std::string> preview_path(std::string_view request_url) {
  auto request = parse_request(request_url);
  if (!request) return std::nullopt;
  return std::move(request->path);
}

SchemeRoute route_of(std::string_view request_url, const files::Url& root) {
  if (auto path = preview_path(request_url); path && *path == "/remote") return SchemeRoute::remote;
  // The result depends on the disk: a path with no file below the root goes to the file route, as
  // does a URL that does not parse.
  if (resolve_asset(request_url, root)) return SchemeRoute::asset;
  return SchemeRoute::file;
}

std::optional<files::Url> resolve_asset(std::string_view request_url, const files::Url& root) {
  auto path = preview_path(request_url);
  // "/fs/" belongs to document files, so an asset folder named "fs" cannot be reached here.
  if (!path || path->empty() || *path == "/" || path->starts_with("/fs/")) return std::nullopt;
  const files::Url base = files::Url::directory(root.path());
  const files::Url candidate = files::Url::file(base.path() + path->substr(1)).standardized();
  // Both sides are compared in canonical form, so ".." or a link that leads out of the root fails
  // the test even if the written path looks right.
  const auto real_candidate = files::CanonicalPath::strict(candidate);
  const auto real_root = files::CanonicalPath::strict(base);
  if (!real_candidate || !real_root) return std::nullopt;
  std::string root_text = *real_root;
  // The trailing slash is removed before the comparison, "/srv/web/" becoming "/srv/web", but a
  // root of "/" alone stays.
  if (root_text.size() > 1 && root_text.back() == '/') root_text.pop_back();
  if (!files::CanonicalPath::relative(*real_candidate, root_text)) return std::nullopt;
  struct stat st {};
  if (::stat(candidate.path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return candidate;
}

// Each failed check gives the same refused answer, so the caller cannot tell a missing file from a
// forbidden one. Only an oversized file is reported apart, and only after it has passed the folder
// checks.
DocumentFile lookup_document_file(std::string_view request_url,
                                  const std::vector<files::Url>& folders,
                                  const std::optional<files::Url>& document_folder,
                                  const PreviewExtensions& extensions) {
  const DocumentFile refused{};
  const auto requested = fs_file(request_url);
  if (!requested) return refused;
  // From here on the folder and size checks use the link's target, and the target is what gets
  // returned.
  const files::Url resolved = requested->resolving_symlinks();
  const std::string requested_ext = extension_of(requested->path());
  const std::string resolved_ext = extension_of(resolved.path());
  // Either name makes it data: "chart.png" linking to "table.csv" falls under the stricter data
  // rule below.
  const bool is_data =
      extensions.data.contains(requested_ext) || extensions.data.contains(resolved_ext);
  if (!allowed_extension(requested_ext, extensions) || !allowed_extension(resolved_ext, extensions))
    return refused;
  bool inside = false;
  for (const files::Url& folder : folders) {
    if (files::CanonicalPath::contains(folder, resolved)) {
      inside = true;
      break;
    }
  }
  if (!inside) return refused;
  // A granted folder is enough for an image, but data must also lie in the document's own folder,
  // and without such a folder it is refused.
  if (is_data && (!document_folder || !files::CanonicalPath::contains(*document_folder, resolved)))
    return refused;
  const auto st = stat_of(resolved.path());
  if (!st || !st->regular) return refused;
  if (st->size > preview_scheme::max_file_bytes)
    return {DocumentFileKind::too_large, files::Url::file("")};
  return {DocumentFileKind::file, resolved};
}

// Finds the mirror and the path within its tree for a requested file, provided the document
// belongs to the same mirror. Being found is no permission to read: find_document_file still runs
// the full lookup.
std::optional<MirrorFile> mirror_file(std::string_view request_url,
                                      const std::optional<files::Url>& document_folder,
                                      const RemoteMirrors& mirrors,
                                      const PreviewExtensions& extensions) {
  if (!document_folder) return std::nullopt;
  const auto file = fs_file(request_url);
  if (!file) return std::nullopt;
  const std::string ext = extension_of(file->path());
  if (!allowed_extension(ext, extensions)) return std::nullopt;
  // The same data rule as in lookup_document_file, applied early so that no fetch starts for data
  // outside the document's folder.
  if (extensions.data.contains(ext) && !files::CanonicalPath::contains(*document_folder, *file))
    return std::nullopt;
  const auto m = mirrors.mirror_containing(*file);
  const auto d = mirrors.mirror_containing(*document_folder);
  if (!m || !d || m->id != d->id) return std::nullopt;
  const files::Url tree = files::copy_tree(m->root);
  const auto real_file = files::CanonicalPath::strict(*file);
  auto real_tree = files::CanonicalPath::strict(tree);
  if (!real_file || !real_tree) return std::nullopt;
  if (real_tree->size() > 1 && real_tree->back() == '/') real_tree->pop_back();
  auto relative = files::CanonicalPath::relative(*real_file, *real_tree);
  if (!relative) return std::nullopt;
  return MirrorFile{*m, std::move(*relative)};
}

DocumentFile find_document_file(std::string_view request_url,
                                const std::vector<files::Url>& granted,
                                const std::optional<files::Url>& document_folder,
                                RemoteMirrors& mirrors, const PreviewExtensions& extensions,
                                const std::function<bool()>& still_wanted) {
  const auto mirrored = mirror_file(request_url, document_folder, mirrors, extensions);
  // The mirror's tree is added to a copy, so it counts as granted for this request only.
  std::vector<files::Url> folders = granted;
  std::string tree;
  if (mirrored) {
    tree = files::copy_tree(mirrored->mirror.root).path();
    folders.push_back(files::Url::directory(tree));
  }
  DocumentFile answer = lookup_document_file(request_url, folders, document_folder, extensions);
  // Fetching is tried only when nothing exists at the path. A file that is there but was refused,
  // for instance a link leading outside, stays refused.
  if (answer.kind == DocumentFileKind::refused && mirrored && !item_exists(tree + mirrored->path)) {
    if (!still_wanted || still_wanted()) {
      mirrors.fetch_missing(mirrored->mirror, mirrored->path);
      // The fetched file passes through the same checks as one that was there from the start.
      answer = lookup_document_file(request_url, folders, document_folder, extensions);
    }
  }
  return answer;
}

// Gives no result for an empty file or one over the limit, as for a failed read.
std::optional<std::string> read_document_file(const files::Url& file) {
  // Opened without waiting and checked on the open descriptor: the path was checked before,
  // and a pipe put in the file's place would otherwise hold a worker of the pool forever.
  const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  // Closes the descriptor on each return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // One byte over the limit is enough to tell a file of exactly the permitted size from a larger
  // one without reading the rest.
  constexpr std::size_t limit = preview_scheme::max_file_bytes + 1;
  std::string bytes;
  // One buffer of the announced size; the bounded read below still catches a file that grew.
  bytes.reserve(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), limit));
  std::array<char, 65536> piece;
  while (bytes.size() < limit) {
    const std::size_t want = std::min(piece.size(), limit - bytes.size());
    const ssize_t got = ::read(fd, piece.data(), want);
    if (got < 0) {
      // A signal interrupted the read before any data came, so it is simply repeated.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(piece.data(), static_cast<std::size_t>(got));
  }
  if (bytes.empty() || bytes.size() > preview_scheme::max_file_bytes) return std::nullopt;
  return bytes;
}

// Looks only at the extension, whose case does not matter: "A.JPG" gives "image/jpeg". An unlisted
// one gets the generic binary type.
std::string mime_type_for(std::string_view path) {
  struct Entry {
    std::string_view ext, type;
  };
  static constexpr Entry table[] = {
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain"},
      {"csv", "text/csv"},
      {"tsv", "text/tab-separated-values"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"heic", "image/heic"},
      {"heif", "image/heif"},
      {"bmp", "image/bmp"},
      {"ico", "image/vnd.microsoft.icon"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
  };
  const std::string ext = extension_of(path);
  for (const Entry& e : table)
    if (e.ext == ext) return std::string(e.type);
  return "application/octet-stream";
}

std::string base_url_for_folder(const files::Url& folder) {
  std::string path = files::Url::file(folder.path()).standardized().path();
  // Without the final slash a browser would resolve relative links against the parent folder.
  // "/docs/my notes" ends up as "/fs/docs/my%20notes/".
  if (path.empty() || path.back() != '/') path += '/';
  return std::string(preview_scheme::scheme) + "://" + std::string(preview_scheme::host) + "/fs" +
         percent_encode_path(path);
}

// Yields the address in the "u" item of a "/remote" request, provided it is https and has a host.
std::optional<std::string> remote_target(std::string_view request_url) {
  auto request = parse_request(request_url);
  if (!request || request->path != "/remote" || !request->url.raw_query) return std::nullopt;
  for (auto& item : query_items(*request->url.raw_query)) {
    // The first "u" that query_items returns decides; a later one is not tried if it fails.
    if (item.name != "u") continue;
    if (!item.value) return std::nullopt;
    auto target = parse_url(*item.value);
    if (!target || ascii_lower(target->scheme) != "https" || !target->has_authority ||
        target->host.empty())
      return std::nullopt;
    // The value was already decoded once by query_items and is returned as it stands.
    return std::move(*item.value);
  }
  return std::nullopt;
}

}  // namespace quarnel::app::page_bridge
