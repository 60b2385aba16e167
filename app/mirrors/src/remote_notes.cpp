/*
 * Places notes for files of a mirrored repository and describes where such a file came from. Both
 * answers start from the file's path inside the mirror's tree and are empty when that path, as
 * written, is not the one it resolves to. Notes lie under root, host, project and path, which lets
 * one host's notes go by deleting a single folder. Computing a notes address creates nothing on
 * disk; the folders come from a separate call to prepare.
 */
#include "quarnel/app/remote_notes.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/xdg.hpp"

namespace quarnel::app::mirrors {

files::Url RemoteNotes::default_root() {
  // Worked out on the first call and kept, so a data directory that changes later is not picked
  // up.
  static const files::Url root =
      files::Url::directory((runtime::xdg::app_data_dir() / "Remote Notes").string());
  return root;
}

std::string RemoteNotes::host_folder(const RemoteMirror& mirror) {
  return mirror.link.forge == core_api::RemoteForge::github ? std::string(github_host)
                                                            : mirror.link.host;
}

core_api::ReadAtRecord RemoteNotes::read_at(const RemoteMirror& mirror) {
  return {mirror.ref, mirror.commit};
}

std::optional<std::string> RemoteNotes::repository_path(const files::Url& file,
                                                        const RemoteMirror& mirror) {
  const files::Url tree = mirror.tree();
  const auto canonical_file = files::CanonicalPath::strict(file);
  const auto canonical_tree = files::CanonicalPath::strict(tree);
  if (!canonical_file || !canonical_tree) return std::nullopt;
  auto path = files::CanonicalPath::relative(*canonical_file, *canonical_tree);
  // A link on the way from the tree to the file, or into the tree from outside, makes the
  // path as written differ from the resolved one.
  const auto written =
      files::CanonicalPath::relative(file.standardized().path(), tree.standardized().path());
  // With a link l to docs inside the tree, l/a.md resolves to docs/a.md; the two differ and the
  // file is turned down.
  if (!path || path != written) return std::nullopt;
  return path;
}

std::optional<files::Url> RemoteNotes::notes_document(const files::Url& file,
                                                      const RemoteMirror& mirror,
                                                      const files::Url& root) {
  const auto path = repository_path(file, mirror);
  if (!path) return std::nullopt;
  std::string project;
  std::string_view rest = mirror.link.project;
  // Empty, "." and ".." pieces are dropped, not applied: "team//../repo/" becomes "team/repo".
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    if (!piece.empty() && piece != "." && piece != "..") {
      if (!project.empty()) project += '/';
      project += piece;
    }
    // Has to come before remove_prefix: npos + 1 wraps to 0, nothing would be cut off and the loop
    // would not end.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  const std::string host = host_folder(mirror);
  // A host that is not one plain name would lead out of the root.
  if (project.empty() || host.empty() || host == "." || host == ".." ||
      host.find('/') != std::string::npos)
    return std::nullopt;
  return files::Url::file(files::Url::directory(root.path()).path() + host + "/" + project + "/" +
                          *path);
}

std::optional<core_api::RemoteSourceRecord> RemoteNotes::share_source(const files::Url& file,
                                                                      const RemoteMirror& mirror) {
  auto path = repository_path(file, mirror);
  if (!path) return std::nullopt;
  core_api::RemoteSourceRecord out;
  out.forge = mirror.link.forge;
  out.host = host_folder(mirror);
  // Kept as the link has it, without the dropping of pieces done for the notes folder.
  out.project = mirror.link.project;
  out.path = std::move(*path);
  out.ref_name = mirror.ref;
  out.commit = mirror.commit;
  if (mirror.request) out.request = mirror.request->share_label();
  return out;
}

std::expected<void, util::IoError> RemoteNotes::prepare(const files::Url& document) {
  std::error_code ec;
  // Makes the parent folders only, not the document; folders that already exist are no error.
  std::filesystem::create_directories(std::filesystem::path(document.path()).parent_path(), ec);
  if (ec) return std::unexpected(util::IoError::from_errno(ec.value()));
  return {};
}

std::expected<void, util::IoError> RemoteNotes::remove_all(const std::string& host,
                                                           const files::Url& root) {
  // A host that is not one plain name would reach outside the root.
  if (host.empty() || host == "." || host == ".." || host.find('/') != std::string::npos) return {};
  const std::filesystem::path folder = std::filesystem::path(root.path()) / host;
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link whose target is gone still counts as
  // present. Nothing to remove is a success.
  if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) return {};
  std::filesystem::remove_all(folder, ec);
  if (ec) return std::unexpected(util::IoError::from_errno(ec.value()));
  return {};
}

}  // namespace quarnel::app::mirrors
