/*
 * Serves images that a document links to on GitHub or GitLab out of the local mirror the document
 * belongs to. look_up has same_repo_file match the address to the mirror's forge, project and
 * revision, then checks the path, has a missing file fetched and reads it through read_repo_file.
 * No result means the address names no image of that mirror's revision; a Served without bytes
 * means it does, but the file could not be given.
 */
#include "quarnel/app/remote_mirror_image.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/copy_tree.hpp"
#include "quarnel/app/scheme_url.hpp"

namespace quarnel::app::page_bridge::remote_mirror_image {

namespace {

constexpr std::string_view kGitHubHosts[] = {"github.com", "raw.githubusercontent.com"};

bool is_file_kind(core_api::RemoteLinkKind kind) {
  return kind == core_api::RemoteLinkKind::blob || kind == core_api::RemoteLinkKind::raw;
}

// A leading dot counts here: "img/.png" gives "png". In "v1.2/logo" the last dot comes before the
// slash, so there is no extension.
std::string extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return ascii_lower(path.substr(dot + 1));
}

}  // namespace

std::optional<std::string> authority(std::string_view address) {
  const auto scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::string_view rest = address.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string_view host = rest, port;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, close + 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') return std::nullopt;
      port = rest.substr(close + 2);
    }
  } else if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  // The scheme's strict decoding: a NUL, bare or escaped, never reaches the forge lookup.
  auto decoded = percent_decode(host);
  if (!decoded || decoded->empty()) return std::nullopt;
  if (port.empty()) return decoded;
  // Written in decimal as the number it is, so "0443" and "443" agree.
  if (port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  // At most five digits get here, so stoi cannot overflow; 99999 fails the range check below.
  const int number = std::stoi(std::string(port));
  if (number > 65535) return std::nullopt;
  return *decoded + ":" + std::to_string(number);
}

bool is_file_address(std::string_view address, core_api::CoreApi& core) {
  const auto host = authority(address);
  if (!host) return false;
  // The address's own host is passed as the extra host, so this tests the form of the link and not
  // whether a mirror holds it.
  const auto record = core.parse_remote_link(std::string(address), {*host});
  return record && is_file_kind(record->kind);
}

std::optional<std::pair<RemoteMirror, std::string>> same_repo_file(
    const std::string& address, const files::Url& document_folder, const RemoteMirrors& mirrors,
    core_api::CoreApi& core, const PreviewExtensions& extensions) {
  const auto mirror = mirrors.mirror_containing(document_folder);
  if (!mirror) return std::nullopt;
  const bool gitlab = mirror->forge == core_api::RemoteForge::gitlab;
  std::vector<std::string> hosts;
  if (gitlab) hosts.push_back(mirror->host);
  const auto record = core.parse_remote_link(address, hosts);
  if (!record || record->forge != mirror->forge || !is_file_kind(record->kind)) return std::nullopt;
  if (gitlab) {
    // The mirror's host is brought to the normalized form before the comparison, or just
    // lowercased if that fails.
    const std::string allowed =
        core.normalize_host(mirror->host).value_or(ascii_lower(mirror->host));
    if (record->host != allowed) return std::nullopt;
    // GitLab projects must match exactly, while GitHub ones are compared without regard to case.
    if (record->project != mirror->project) return std::nullopt;
  } else {
    if (std::find(std::begin(kGitHubHosts), std::end(kGitHubHosts), record->host) ==
        std::end(kGitHubHosts))
      return std::nullopt;
    if (ascii_lower(record->project) != ascii_lower(mirror->project)) return std::nullopt;
  }
  // A ref can contain slashes, so "a/b/c.png" may mean ref "a" or ref "a/b". The first candidate
  // that matches the mirror's ref or commit settles the answer, even when its extension is then
  // refused.
  for (const auto& candidate : core.remote_ref_candidates(record->ref_and_path)) {
    if (candidate.path.empty()) continue;
    const bool at_ref = candidate.git_ref == mirror->ref;
    // Without the emptiness test, a mirror with no commit would match a candidate with an empty
    // ref.
    const bool at_commit =
        !mirror->commit.empty() && ascii_lower(candidate.git_ref) == ascii_lower(mirror->commit);
    if (!at_ref && !at_commit) continue;
    if (!extensions.image.contains(extension_of(candidate.path))) return std::nullopt;
    return std::pair{*mirror, candidate.path};
  }
  return std::nullopt;
}

std::optional<std::string> read_repo_file(const files::Url& file, const RemoteMirror& mirror) {
  // Containment is tested before the file is touched, so a path outside the mirror's tree is never
  // read.
  if (!files::CanonicalPath::contains(files::copy_tree(mirror.root), file)) return std::nullopt;
  struct stat st {};
  if (::stat(file.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return read_document_file(file);
}

std::optional<Served> look_up(const std::string& address, const files::Url& document_folder,
                              RemoteMirrors& mirrors, core_api::CoreApi& core,
                              const PreviewExtensions& extensions,
                              const std::function<bool()>& still_wanted) {
  auto found = same_repo_file(address, document_folder, mirrors, core, extensions);
  if (!found) return std::nullopt;
  auto& [mirror, path] = *found;
  // From here on the address is known to belong to the mirror, so each failure returns the path
  // without bytes.
  Served served{path, std::nullopt};
  // A path with ".." or an empty segment names no file of the repository.
  for (std::size_t start = 0; start <= path.size();) {
    // The loop also runs with start at the very end, so "img/" yields "img" and then an empty
    // segment, which is refused.
    const auto end = std::min(path.find('/', start), path.size());
    const std::string_view segment(path.data() + start, end - start);
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find('\0') != std::string_view::npos)
      return served;
    start = end + 1;
  }
  // Asked just before the disk access and the possible fetch, so an abandoned request costs
  // neither.
  if (still_wanted && !still_wanted()) return served;
  const files::Url file = files::Url::file(files::copy_tree(mirror.root).path() + path);
  struct stat st {};
  // lstat also succeeds on a link whose target is gone, so a fetch happens only when nothing at
  // all can be found under that name.
  if (::lstat(file.path().c_str(), &st) != 0) mirrors.fetch_missing(mirror, path);
  served.bytes = read_repo_file(file, mirror);
  return served;
}

}  // namespace quarnel::app::page_bridge::remote_mirror_image
