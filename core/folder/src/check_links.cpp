// The link rules of the document check: in-document anchors, the link root of a folder,
// files that must exist and anchors in the documents they name.

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <system_error>

#include "check_detail.hpp"
#include "quarnel/history/git.hpp"
#include "quarnel/remote/mirror_provenance.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/settings/settings.hpp"
#include "quarnel/structure/references.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/site/render_document.hpp"

namespace quarnel::folder {

namespace fs = std::filesystem;

namespace {

// The folder link targets must stay in: the mirror, repository or project around the
// document, else its own folder.
std::optional<fs::path> link_root(const fs::path& document, const fs::path& canonical_folder) {
  // The first match wins, so a mirror's root takes precedence over a repository around it, and a
  // repository over a project configuration. The mirror is looked up by the document's path, the
  // others by its canonical folder.
  if (auto mirror = remote::mirror_provenance(document)) return mirror->root;
  if (auto repo = history::open(canonical_folder)) return repo->root;
  if (auto config = settings::find_project_config_within(canonical_folder, std::nullopt)) {
    if (auto folder = util::paths::canonical(config->path.parent_path())) return folder;
  }
  return canonical_folder;
}

// Looks a target up on disk once per cache. `stat` follows symbolic links, so a dangling link
// counts as missing, and a directory counts as existing. A target that can't be made canonical
// keeps an empty `canonical`.
LinkRoots::Target& target_facts(const fs::path& target, LinkRoots& roots) {
  auto it = roots.targets.find(target);
  if (it != roots.targets.end()) return it->second;
  LinkRoots::Target entry;
  entry.canonical = util::paths::canonical(target);
  struct stat st {};
  entry.exists = ::stat(target.c_str(), &st) == 0;
  return roots.targets.emplace(target, std::move(entry)).first->second;
}

// Looking for a repository or project around a folder takes many system calls; caches that
// share their folders look once for all (two threads may both look for a folder first seen
// at the same time, and find the same).
LinkRoots::Folder folder_facts(const fs::path& document, const fs::path& folder,
                               SharedFolders* shared) {
  if (shared != nullptr) {
    // The lock covers just the lookup and, further down, the insertion. The slow search runs
    // between them without it, so threads don't wait for each other's system calls.
    std::lock_guard lock(shared->mutex);
    if (auto it = shared->folders.find(folder); it != shared->folders.end()) return it->second;
  }
  LinkRoots::Folder facts;
  facts.canonical = util::paths::canonical(folder);
  // When the folder can't be made canonical, `root` stays empty and check_url leaves the links of
  // its documents alone.
  if (facts.canonical) facts.root = link_root(document, *facts.canonical);
  if (shared != nullptr) {
    std::lock_guard lock(shared->mutex);
    // Keeps the entry already there if another thread was quicker.
    shared->folders.try_emplace(folder, facts);
  }
  return facts;
}

// Fills either `ids` or `read_error`. The flag is set before the attempt, so a file that can't be
// read isn't tried again for the next link to it.
void read_ids(const fs::path& target, LinkRoots::Target& entry) {
  if (entry.read) return;
  entry.read = true;
  auto text = util::fsutil::read_limited_to_string(target, util::fsutil::kDocumentLimit);
  if (!text) {
    entry.read_error = text.error().message;
  } else {
    entry.ids = html_ids(site::render_document(*text, target).html);
  }
}

bool has_extension(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".md" || ext == ".mdown" || ext == ".markdown";
}

}  // namespace

// Finds ids by plain text search rather than by parsing. The space in the pattern keeps attributes
// such as data-id out, and the value must be in double quotes. A value without its closing quote
// ends the search, with the ids found so far returned.
std::set<std::string, std::less<>> html_ids(std::string_view html) {
  std::set<std::string, std::less<>> ids;
  constexpr std::string_view kOpen = " id=\"";
  std::size_t pos = 0;
  while ((pos = html.find(kOpen, pos)) != std::string_view::npos) {
    const std::size_t start = pos + kOpen.size();
    const std::size_t end = html.find('"', start);
    if (end == std::string_view::npos) break;
    ids.emplace(html.substr(start, end - start));
    pos = end;
  }
  return ids;
}

// Tells whether a target may be opened to look for anchors. A relative path without a colon passes
// at once. One that is absolute or has a colon, judged after percent-decoding, must lie under the
// document's own folder once both are canonical; if either can't be resolved the answer is no.
bool readable_target(const fs::path& document, std::string_view link_path, const fs::path& target) {
  const std::string decoded = util::text::percent_decode(link_path);
  if (!fs::path(decoded).is_absolute() && decoded.find(':') == std::string::npos) return true;
  fs::path folder = document.parent_path();
  if (folder.empty()) folder = ".";
  const auto base = util::paths::canonical(folder);
  const auto where = util::paths::canonical(target);
  return base && where && util::paths::starts_with(*where, *base);
}

namespace detail {

void check_url(std::string_view url, bool image, const Place& at,
               const std::optional<fs::path>& document, LinkRoots& roots,
               std::vector<Diagnostic>& out) {
  auto report = [&](std::string message, std::string_view code, Severity severity) {
    out.push_back({std::move(message), std::string(code), at.line, at.column, at.length, severity});
  };
  if (!document || !structure::references::is_local(url)) return;
  std::string_view fragment;
  std::string_view link_path = url;
  // The fragment is cut off before the query: "a.md?x=1#top" gives the fragment "top" and then the
  // path "a.md".
  if (const std::size_t hash = link_path.find('#'); hash != std::string_view::npos) {
    fragment = link_path.substr(hash + 1);
    link_path = link_path.substr(0, hash);
  }
  link_path = link_path.substr(0, link_path.find('?'));
  if (link_path.empty()) return;

  fs::path folder = document->parent_path();
  // A document given as a bare file name has an empty parent, which stands for the current
  // directory.
  if (folder.empty()) folder = ".";
  auto cached = roots.roots.find(folder);
  if (cached == roots.roots.end())
    cached = roots.roots.emplace(folder, folder_facts(*document, folder, roots.shared)).first;
  if (!cached->second.root) return;
  const fs::path& root = *cached->second.root;
  // Resolving from the canonical folder gives a target that can be compared with the root, which
  // is canonical in the fallback cases too. The root test above guarantees that `canonical` is
  // set.
  const auto resolved =
      structure::references::resolve_target(*cached->second.canonical / document->filename(), url);
  if (!resolved) return;
  const fs::path& target = resolved->path;
  LinkRoots::Target& facts = target_facts(target, roots);
  // Two tests: the path as resolved, and the place it really leads to, which catches a symbolic
  // link inside the root that points out of it. This comes before the existence test, so nothing
  // is said about whether an outside file exists.
  if (!util::paths::starts_with(target, root) ||
      (facts.canonical && !util::paths::starts_with(*facts.canonical, root))) {
    report(
        "link " + util::text::quoted(link_path) + " points outside the project folder; not checked",
        "link-outside-folder", Severity::Warning);
    return;
  }
  if (!facts.exists) {
    report(std::string(image ? "image" : "linked file") + " " + util::text::quoted(link_path) +
               " not found (looked for " + target.string() + ")",
           image ? "missing-image" : "broken-link", Severity::Error);
    return;
  }
  // Past this point the target exists. Its anchors matter only if the link names one and the file
  // has a Markdown extension in lower case.
  if (fragment.empty() || !has_extension(target) || !readable_target(*document, link_path, target))
    return;
  // Left until last because it reads and renders the whole linked document.
  read_ids(target, facts);
  const LinkRoots::Target& linked = facts;
  if (linked.read_error) {
    report("couldn't read " + std::string(link_path) + " to find #" + std::string(fragment) + ": " +
               *linked.read_error,
           "broken-anchor", Severity::Error);
    return;
  }
  // The fragment is decoded to match the ids, so "#a%20b" looks for "a b", while the message
  // repeats it as written.
  if (!linked.ids.contains(util::text::percent_decode(fragment)))
    report("no heading or anchor #" + std::string(fragment) + " in " + std::string(link_path),
           "broken-anchor", Severity::Error);
}

}  // namespace detail
}  // namespace quarnel::folder
