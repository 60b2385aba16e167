/*
 * Opens a folder as a Workspace and fills it from disk. Both openers end in open_with, which
 * settles the root, reads the site configuration that applies to it, copies limits and flags into
 * the workspace and then calls rescan. A rescan starts from empty docs and stamps, walks scan_root
 * and refreshes the order from what it found.
 */
#include "quarnel/folder/workspace.hpp"

#include <system_error>

#include "quarnel/folder/scan.hpp"
#include "quarnel/util/utf8.hpp"
#include "quarnel/site/detect_site.hpp"

namespace quarnel::folder {
namespace fs = std::filesystem;
namespace {

// Canonical if possible, else absolute, else as given.
fs::path resolve_root(const fs::path& folder) {
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  if (!ec) return canonical;
  // An empty path stays empty and then fails the directory test in open_with, so it never comes to
  // mean the current directory.
  if (folder.empty()) return folder;
  fs::path absolute = fs::absolute(folder, ec);
  if (!ec) return absolute;
  return folder;
}

}  // namespace

std::string WorkspaceError::message() const {
  return util::utf8::lossy(path.native()) + " is not a folder";
}

std::expected<Workspace, WorkspaceError> Workspace::open(const fs::path& folder) {
  return open_with(folder, kMaxDocuments, kMaxEntries, Placeholders::Skip, Walk::Deep);
}

std::expected<Workspace, WorkspaceError> Workspace::open_with_options(const fs::path& folder,
                                                                      Placeholders placeholders) {
  return open_with(folder, kMaxDocuments, kMaxEntries, placeholders, Walk::Deep);
}

std::expected<Workspace, WorkspaceError> Workspace::open_with(const fs::path& folder,
                                                              std::uint64_t max_documents,
                                                              std::uint64_t max_entries,
                                                              Placeholders placeholders,
                                                              Walk walk) {
  // The system would cut a path at a NUL byte and open another folder than the one named.
  if (folder.native().find('\0') != std::string::npos)
    return std::unexpected(WorkspaceError{WorkspaceError::Kind::NotAFolder, folder});
  fs::path root = resolve_root(folder);
  std::error_code ec;
  // With the error code overload a folder that is missing or can't be examined gives false instead
  // of throwing.
  if (!fs::is_directory(root, ec))
    return std::unexpected(WorkspaceError{WorkspaceError::Kind::NotAFolder, root});

  site::ConfigStamps stamps = site::config_stamps(root);
  site::SiteDetection detected = site::detect_site(root);

  Workspace ws;
  // Copies the configuration's path out of detected.site, so it has to run before that site is
  // moved into ws.
  ws.config_stamps = site::with_site_config(
      std::move(stamps),
      detected.site ? std::optional<fs::path>(detected.site->config) : std::nullopt);
  ws.root = std::move(root);
  ws.scan_root = std::move(detected.scan_root);
  ws.site = std::move(detected.site);
  ws.site_error = std::move(detected.site_error);
  ws.max_documents = max_documents;
  ws.max_entries = max_entries;
  ws.include_placeholders = placeholders == Placeholders::Include;
  ws.shallow = walk == Walk::Shallow;
  // Comes last because it reads scan_root, site, both limits and both flags from ws.
  ws.rescan();
  return ws;
}

// The site's dialect applies only when the scanned folder is docs_dir or lies below it; otherwise
// the default one is used.
structure::dialect::Dialect Workspace::index_dialect() const {
  if (site && path_starts_with(scan_root, site->docs_dir)) return site->dialect;
  return structure::dialect::Dialect{};
}

void Workspace::rescan() {
  docs.clear();
  stamps.clear();
  const fs::path start = scan_root;
  // Starting at the depth limit lists the folder's own documents and enters nothing.
  const unsigned depth = shallow ? scan::kMaxDepth + 1 : 0;
  // A local copy is handed to the walk, so max_entries stays whole for the next rescan.
  std::uint64_t budget = max_entries;
  truncated = scan::walk(
      start, depth, budget,
      scan::WalkInto{docs, stamps, max_documents, placeholders(), start, index_dialect()});
  refresh_order();
}

}  // namespace quarnel::folder
