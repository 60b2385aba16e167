/*
 * Creates, updates, extends, pins, ages out and deletes local copies of remote repositories.
 * open() and refresh() first ask the forge which commit a link stands for; an unchanged commit
 * needs at most a metadata write, while a new one goes through sync(). open() falls to create()
 * when the records cannot be read. scope() decides which files a copy should hold, and both
 * create() and sync() hand its answer to MirrorDownload. Work on an existing copy's records runs
 * under a hold on its id, while mutex_ guards the shared sets and maps and is not kept during
 * forge requests.
 */
#include "quarnel/app/remote_mirrors.hpp"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "quarnel/app/forge_hosts.hpp"
#include "quarnel/app/mirror_rules.hpp"
#include "quarnel/app/path_folding.hpp"

namespace quarnel::app::mirrors {
namespace {

namespace fs = std::filesystem;
using forge::ForgeError;
using forge::TreeEntry;
using K = ForgeError::Kind;

// A MirrorFailure carries one cause: a forge error, a copy rule, an errno value or the cancelled
// flag. The others stay empty.
std::unexpected<MirrorFailure> forge_failure(const ForgeError& e) {
  return std::unexpected(MirrorFailure{e, std::nullopt, 0, false});
}
std::unexpected<MirrorFailure> system_failure(int error) {
  return std::unexpected(MirrorFailure{std::nullopt, std::nullopt, error, false});
}

std::string last_component(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "docs/a.md" gives "docs", and "a.md" gives an empty string, which is also how scope() names the
// repository root in listed_folders.
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Counts the non-empty pieces: "docs/api" gives 2 and an empty path 0. min() turns "no slash
// found" into the end of the text, so the last piece is counted too.
std::size_t depth_of(const std::string& path) {
  std::size_t n = 0;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) ++n;
    start = slash + 1;
  }
  return n;
}

// prune() recognises abandoned folders by this prefix. The leading dot also keeps the name from
// passing is_mirror_id().
std::string new_staging_name() {
  gchar* uuid = g_uuid_string_random();
  std::string name = std::string(".partial-") + uuid;
  g_free(uuid);
  return name;
}

// A downloaded configuration, when it is UTF-8 text of a sane size.
std::optional<std::string> read_text(const files::Url& file) {
  std::ifstream in(file.path(), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[65536];
  // The last read normally comes up short and fails, but gcount() still reports the bytes it got.
  // Without that second test the tail of the file would be lost.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > static_cast<std::size_t>(MirrorDownload::max_file_bytes)) return std::nullopt;
  }
  // Given an explicit length, this check also refuses text with an embedded NUL. An empty file
  // passes and gives empty text.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
  return text;
}

}  // namespace

// The errno value is used only when no other cause is set, so a failure built with a forge or copy
// error can leave it at 0.
std::string MirrorFailure::message() const {
  if (forge) return forge->message();
  if (mirror) return std::string(mirrors::message(*mirror));
  if (cancelled) return "The download was cancelled.";
  return std::strerror(system);
}

// holds_ is built from finder_, and members are initialised in declaration order, so finder_ has
// to be declared before holds_ in the class.
RemoteMirrors::RemoteMirrors(files::Url base, MirrorLimits limits, Forges forges,
                             MirrorFileRules rules, std::function<Instant()> now)
    : finder_(base),
      limits_(limits),
      forges_(std::move(forges)),
      rules_(std::move(rules)),
      now_(std::move(now)),
      holds_(finder_.base()) {}

// Null when no factory was given. Callers report a null client as offline.
std::shared_ptr<forge::Forge> RemoteMirrors::client(const core_api::RemoteLinkRecord& link) const {
  return forges_ ? forges_(link) : nullptr;
}

bool RemoteMirrors::is_read_only(const std::string& id) const {
  std::lock_guard lock(mutex_);
  return read_only_.contains(id);
}

// open() and refresh() clear the mark once they succeed, and a failure before that leaves it as it
// was. fetch_missing() refuses to download while it is set.
void RemoteMirrors::set_read_only(const std::string& id, bool read_only) {
  std::lock_guard lock(mutex_);
  if (read_only)
    read_only_.insert(id);
  else
    read_only_.erase(id);
}

// Turns a link into a commit and a path. A request gives its head ref and head commit with an
// empty path, so the copy covers the whole repository at that commit. Other links, and a request
// link without a number, are resolved by the forge.
forge::ForgeResult<RemoteMirrors::Target> RemoteMirrors::target(
    const core_api::RemoteLinkRecord& link, forge::Forge& forge) {
  if (link.kind != core_api::RemoteLinkKind::request || !link.request) {
    auto resolved = forge.resolve(link);
    if (!resolved) return std::unexpected(resolved.error());
    return Target{std::move(*resolved), std::nullopt};
  }
  // A number beyond a signed 64-bit one names no request the forge can be asked for.
  if (*link.request > std::uint64_t(INT64_MAX))
    return std::unexpected(ForgeError::not_found(false));
  auto request = forge.request(static_cast<std::int64_t>(*link.request));
  if (!request) return std::unexpected(request.error());
  return Target{forge::ResolvedLink{request->head_ref, request->head_commit, "", std::nullopt},
                RequestInfo::from(*request, link.forge)};
}

// Lists the documents a request changes, sorted by path, so that scope() can place them ahead of
// the other files. Removed files are skipped because the head commit has no content for them.
// Without an is_listed_document rule the list stays empty.
std::vector<std::string> RemoteMirrors::first(const std::optional<RequestInfo>& request) const {
  std::vector<std::string> out;
  if (!request) return out;
  for (const auto& f : request->files) {
    if (f.status == forge::ForgeChangedFile::Status::removed) continue;
    const auto components = MirrorRules::components(f.path);
    if (!components || !rules_.is_listed_document || !rules_.is_listed_document(*components))
      continue;
    out.push_back(f.path);
  }
  std::stable_sort(out.begin(), out.end());
  return out;
}

// Lists what the forge has and picks what the copy should hold. `by_path` records accepted entries
// whether wanted or not, and `wanted` is the download list in order of priority. sync() needs the
// wider record to tell a file that is still in the repository from one that is gone.
forge::ForgeResult<RemoteMirrors::Scope> RemoteMirrors::scope(
    forge::Forge& forge, const std::string& commit, const std::string& path, bool is_file,
    bool images, const std::vector<std::string>& first) const {
  Scope s;
  const std::string folder = is_file ? forge::direct_parent(path).value_or("") : path;
  // Collects each folder from the root down. For "docs/api" that is "", "docs" and "docs/api". A
  // file link keeps all three; a folder link drops the last.
  std::vector<std::string> ancestors{""};
  {
    std::string so_far;
    std::size_t start = 0;
    while (start <= folder.size()) {
      const std::size_t slash = std::min(folder.find('/', start), folder.size());
      if (slash > start) {
        if (!so_far.empty()) so_far += '/';
        so_far += folder.substr(start, slash - start);
        ancestors.push_back(so_far);
      }
      start = slash + 1;
    }
  }
  if (!is_file) ancestors.pop_back();  // the folder itself is listed recursively below
  std::vector<TreeEntry> configs;
  for (const auto& listed : ancestors) {
    s.listed_folders.insert(listed);
    auto entries = forge.files(commit, listed);
    if (!entries) return std::unexpected(entries.error());
    for (auto& e : *entries) {
      // Keeps only direct children of the folder being listed, even if the forge answers with
      // more.
      if (e.path.empty() || e.path.back() == '/' || folder_of(e.path) != listed) continue;
      if (!MirrorRules::components(e.path)) continue;
      s.by_path[e.path] = e;
      // Configurations above the linked folder are collected as well, so they end up in the copy
      // although they lie outside the folder.
      if (rules_.is_config && rules_.is_config(last_component(e.path))) configs.push_back(e);
    }
  }
  if (is_file) {
    const auto own = s.by_path.find(path);
    if (own == s.by_path.end()) return std::unexpected(ForgeError::not_found(false));
    // Configurations go first, then the file itself. The sidecar is added only when a listing
    // shows it, so a file without one causes no failed download.
    s.wanted = configs;
    s.wanted.push_back(own->second);
    if (rules_.review_sidecar)
      if (const auto sidecar = rules_.review_sidecar(path))
        if (const auto found = s.by_path.find(*sidecar); found != s.by_path.end())
          s.wanted.push_back(found->second);
    return s;
  }
  const std::string prefix = path.empty() ? "" : path + "/";
  // The number of leading pieces to cut off. With path "docs" it is 1, and "docs/api/x.md" becomes
  // {"api", "x.md"} for the wants_file rule.
  const std::size_t depth = depth_of(path);
  auto listing = forge.tree(commit, path);
  if (!listing) return std::unexpected(listing.error());
  // Git does not store empty folders, so a named folder with nothing in it does not exist at this
  // commit. An empty repository root is allowed.
  if (!path.empty() && listing->entries.empty())
    return std::unexpected(ForgeError::not_found(false));
  std::vector<std::pair<std::size_t, TreeEntry>> candidates;
  for (auto& e : listing->entries) {
    if (!e.path.starts_with(prefix)) continue;
    const auto components = MirrorRules::components(e.path);
    if (!components) continue;
    s.by_path[e.path] = e;
    if (components->size() <= depth) continue;
    const std::vector<std::string> relative(components->begin() + std::ptrdiff_t(depth),
                                            components->end());
    if (rules_.wants_file && rules_.wants_file(relative, images))
      candidates.emplace_back(relative.size(), e);
  }
  // Files nearer the linked folder come first, and equal depths go by path: below "docs",
  // "docs/z.md" precedes "docs/api/a.md".
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.path < b.second.path;
  });
  s.wanted = configs;
  // Only candidates can move ahead, so a path in `first` that the rules do not want adds nothing.
  // Both groups keep the sorted order.
  const std::set<std::string> ahead(first.begin(), first.end());
  for (const auto& [d, e] : candidates)
    if (ahead.contains(e.path)) s.wanted.push_back(e);
  for (const auto& [d, e] : candidates)
    if (!ahead.contains(e.path)) s.wanted.push_back(e);
  // Set for folder links only. sync() reads an unset prefix as "no folder was listed recursively",
  // whereas an empty prefix covers the whole repository.
  s.folder_prefix = prefix;
  s.truncated = listing->truncated;
  return s;
}

// Separates a refused location, reported as unsafe_path, from an ordinary disk error, which keeps
// its errno value.
MirrorResult<void> RemoteMirrors::write_file(const files::Url& folder, std::string_view name,
                                             const std::string& text) const {
  if (auto written = MirrorDisk::write(folder, {std::string(name)}, text); !written) {
    if (written.error().unsafe)
      return std::unexpected(MirrorFailure{std::nullopt, RemoteMirrorError::unsafe_path, 0, false});
    return system_failure(written.error().error);
  }
  return {};
}

// Builds the copy in a staging folder and renames it to its id at the end, so a download that
// fails midway never appears under the id. The caller must already hold the id.
MirrorResult<RemoteMirror> RemoteMirrors::create(const core_api::RemoteLinkRecord& link,
                                                 const std::string& id, const Target& target,
                                                 forge::Forge& forge) {
  const std::string staging_name = new_staging_name();
  const files::Url staging = files::Url::directory(base().path() + staging_name);
  {
    // Registered before the folder exists. Otherwise prune() could find the folder without an
    // entry and delete it as abandoned. The host is kept so remove_all() can match it.
    std::lock_guard lock(mutex_);
    partials_[staging_name] = link.host;
  }
  // Runs on every return. After a successful rename the staging path no longer exists and the
  // removal does nothing. The lock is released before the delete, so other callers do not wait on
  // the disk.
  struct CleanUp {
    RemoteMirrors& self;
    std::string name;
    files::Url folder;
    ~CleanUp() {
      {
        std::lock_guard lock(self.mutex_);
        self.partials_.erase(name);
        self.cancelled_.erase(name);
      }
      std::error_code ec;
      fs::remove_all(folder.path(), ec);
    }
  } clean_up{*this, staging_name, staging};

  std::error_code ec;
  fs::create_directories(staging.path() + "tree", ec);
  if (ec) return system_failure(ec.value());
  const files::Url tree = files::Url::directory(staging.path() + "tree");
  const bool is_file =
      link.kind == core_api::RemoteLinkKind::blob || link.kind == core_api::RemoteLinkKind::raw;
  auto chosen = scope(forge, target.resolved.commit, target.resolved.path, is_file, false,
                      first(target.request));
  if (!chosen) return forge_failure(chosen.error());

  MirrorBlobs blobs;
  bool capped = chosen->truncated;
  std::vector<std::string> missing;
  // Stays empty: a new copy has no old files whose removal could make room.
  const std::set<std::string> freeing;
  MirrorDownload download{limits_};
  const auto clients = [this, &link] { return client(link); };
  auto written = download.run(
      {chosen->wanted, target.resolved.commit, tree, blobs, capped, missing, freeing}, clients);
  if (!written) return forge_failure(written.error());

  // A site configuration's inherited file, wherever the listings put it.
  std::vector<TreeEntry> inherited;
  // Only configurations the first run actually wrote are read. Each may name a parent file, which
  // is fetched in a second run unless its path is refused, it is already held or it is already
  // queued.
  for (const auto& path : *written) {
    const std::string name = last_component(path);
    if (name != "mkdocs.yml" && name != "mkdocs.yaml") continue;
    const auto text = read_text(MirrorDisk::url(tree, std::string_view(path)));
    if (!text || !rules_.inherit_target) continue;
    const auto wanted = rules_.inherit_target(path, *text);
    if (!wanted || !MirrorRules::components(*wanted) || blobs.files.contains(*wanted)) continue;
    if (std::any_of(inherited.begin(), inherited.end(),
                    [&](const TreeEntry& e) { return e.path == *wanted; }))
      continue;
    const auto listed = chosen->by_path.find(*wanted);
    // A parent that no listing showed is requested by path alone, without a blob id or size.
    inherited.push_back(listed != chosen->by_path.end() ? listed->second
                                                        : TreeEntry{*wanted, "", std::nullopt});
  }
  std::vector<std::string> missing_inherited;
  // Shares `blobs` and `capped` with the first run, so both runs end up in one map. Files from
  // this run are not searched for parents of their own.
  auto second = download.run(
      {inherited, target.resolved.commit, tree, blobs, capped, missing_inherited, freeing},
      clients);
  if (!second) return forge_failure(second.error());

  MirrorMetadata meta;
  meta.version = 1;
  meta.forge = link.forge == core_api::RemoteForge::gitlab ? "gitlab" : "github";
  meta.host = link.host;
  meta.project = link.project;
  meta.ref_and_path = link.ref_and_path;
  meta.kind = std::string(MirrorMetadata::kind_name(link.kind));
  meta.ref = target.resolved.ref;
  meta.commit = target.resolved.commit;
  meta.path = target.resolved.path;
  meta.committed = target.resolved.committed;
  // One clock reading serves both dates, so a new copy starts with equal fetched and opened times.
  meta.fetched = meta.opened = now_();
  meta.pinned = false;
  meta.capped = capped;
  meta.files = static_cast<std::int64_t>(blobs.files.size());
  meta.request = target.request;
  const auto blob_text = MirrorJson::encode(blobs);
  const auto meta_text = MirrorJson::encode(meta);
  // Encoding fails only for text that is not UTF-8, and EILSEQ is the errno value for an invalid
  // byte sequence.
  if (!blob_text || !meta_text) return system_failure(EILSEQ);
  if (auto ok = write_file(staging, MirrorRules::blobs_name, *blob_text); !ok)
    return std::unexpected(ok.error());
  if (auto ok = write_file(staging, MirrorRules::metadata_name, *meta_text); !ok)
    return std::unexpected(ok.error());
  {
    // remove_all() may have marked this folder while the download ran. The mark is read after the
    // last write and before the rename, so a copy cancelled by then is not put in place.
    std::lock_guard lock(mutex_);
    if (cancelled_.contains(staging_name))
      return std::unexpected(MirrorFailure{std::nullopt, std::nullopt, 0, true});
  }
  const files::Url root = files::Url::directory(base().path() + id);
  const fs::path place = fs::path(base().path()) / id;
  // A directory cannot be renamed over one that has content, so remains of an unreadable earlier
  // copy go first. The rename resets `ec`, so its result is the one that counts.
  fs::remove_all(place, ec);
  fs::rename(fs::path(base().path()) / staging_name, place, ec);
  if (ec) return system_failure(ec.value());
  return meta.mirror(id, root, false);
}

namespace {

// Collects the names before returning, so callers can delete entries without disturbing a running
// directory iterator. A folder that cannot be read gives an empty list.
std::vector<std::string> entry_names(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  return out;
}

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

// Brings an existing copy to the commit in `to`. Changed files are downloaded into a staging
// folder, and the tree is not touched until both download runs have succeeded, so a forge error
// leaves the copy as it was. With keep_fetched, used for pinning, files already held stay and only
// absent ones are added. The caller must hold the id.
MirrorResult<RemoteMirrors::Synced> RemoteMirrors::sync(MirrorMetadata meta, MirrorBlobs blobs,
                                                        const files::Url& root,
                                                        const forge::ResolvedLink& to,
                                                        forge::Forge& forge, bool keep_fetched,
                                                        const std::optional<RequestInfo>& request) {
  const files::Url tree = files::Url::directory(root.path() + "tree");
  const auto kind = MirrorMetadata::kind_of(meta.kind);
  const bool is_file =
      kind == core_api::RemoteLinkKind::blob || kind == core_api::RemoteLinkKind::raw;
  // A request just read from the forge wins over the saved one, so newly changed documents are the
  // ones placed first.
  const auto& asking = request ? request : meta.request;
  // The pinned flag is passed as `images`, so a pinned copy asks the wants_file rule with images
  // turned on.
  auto chosen = scope(forge, to.commit, to.path, is_file, meta.pinned, first(asking));
  if (!chosen) return forge_failure(chosen.error());

  // What changed: wanted files with another blob, then what the old map holds.
  std::vector<TreeEntry> fetch;
  std::set<std::string> seen;
  // A held file with the listed blob id needs nothing. If the ids differ, it goes into `seen`, so
  // the loop over the old map below does not queue it a second time.
  for (const auto& e : chosen->wanted) {
    const auto held = blobs.files.find(e.path);
    if (held != blobs.files.end() && held->second.blob == e.blob) continue;
    seen.insert(e.path);
    if (keep_fetched && held != blobs.files.end()) continue;
    fetch.push_back(e);
  }
  std::set<std::string> removal;
  // Handles held files that are not on the wanted list, such as those added by fetch_missing(). If
  // the repository still lists one, it is fetched again only when its blob id changed.
  for (const auto& [path, file] : blobs.files) {
    if (seen.contains(path)) continue;
    if (const auto listed = chosen->by_path.find(path); listed != chosen->by_path.end()) {
      if (listed->second.blob != file.blob && !keep_fetched) fetch.push_back(listed->second);
      continue;
    }
    // A held path that lies where the listing looked, yet is not in it, is gone from the
    // repository. If the listing was cut short its absence proves nothing, so the file stays.
    // Outside the listed area nothing is known, and the file is requested by path instead.
    const bool inside = !path.ends_with('/') &&
                        ((chosen->folder_prefix && path.starts_with(*chosen->folder_prefix)) ||
                         chosen->listed_folders.contains(folder_of(path)));
    if (inside) {
      if (!chosen->truncated) removal.insert(path);
    } else if (!keep_fetched) {
      fetch.push_back({path, "", std::nullopt});
    }
  }

  // Lies inside the copy's own folder, next to the tree the files are moved into. prune() clears
  // leftovers by this prefix.
  const files::Url staging = files::Url::directory(root.path() + ".staging-" + [] {
    gchar* uuid = g_uuid_string_random();
    std::string text = uuid;
    g_free(uuid);
    return text;
  }());
  struct CleanUp {
    std::string folder;
    ~CleanUp() {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
  } clean_up{staging.path()};
  std::error_code ec;
  fs::create_directories(staging.path(), ec);
  if (ec) return system_failure(ec.value());

  // The downloads work on `blobs`, so the earlier entries are kept for files whose move into the
  // tree fails.
  const MirrorBlobs old = blobs;
  bool capped = chosen->truncated;
  std::vector<std::string> gone;
  MirrorDownload download{limits_};
  const auto link = meta.link();
  const auto clients = [this, &link] { return client(link); };
  auto written = download.run({fetch, to.commit, staging, blobs, capped, gone, removal}, clients);
  if (!written) return forge_failure(written.error());
  // Paths the run reports as gone join the removals, so they leave both the tree and the map.
  for (auto& g : gone) removal.insert(std::move(g));
  std::vector<TreeEntry> inherited;
  for (const auto& path : *written) {
    const std::string name = last_component(path);
    if ((name != "mkdocs.yml" && name != "mkdocs.yaml") || !rules_.inherit_target) continue;
    const auto text = read_text(MirrorDisk::url(staging, std::string_view(path)));
    if (!text) continue;
    const auto wanted = rules_.inherit_target(path, *text);
    // A parent that was already held has been dealt with by the comparison above, so only new ones
    // are queued.
    if (!wanted || !MirrorRules::components(*wanted) || old.files.contains(*wanted) ||
        std::any_of(inherited.begin(), inherited.end(),
                    [&](const TreeEntry& e) { return e.path == *wanted; }))
      continue;
    const auto listed = chosen->by_path.find(*wanted);
    inherited.push_back(listed != chosen->by_path.end() ? listed->second
                                                        : TreeEntry{*wanted, "", std::nullopt});
  }
  std::vector<std::string> gone_inherited;
  auto second = download.run(
      {inherited, to.commit, staging, blobs, capped, gone_inherited, removal}, clients);
  if (!second) return forge_failure(second.error());

  // Removals come before moves: if the file "a" has become a folder with "a/b.md", the old file
  // has to go before the new one can be placed. An entry with an unacceptable path is dropped from
  // the map without touching the disk.
  for (const auto& path : removal) {
    if (const auto components = MirrorRules::components(path))
      (void)MirrorDisk::remove(tree, *components);
    blobs.files.erase(path);
  }
  std::int64_t changed = 0;
  for (const auto* list : {&*written, &*second})
    for (const auto& path : *list) {
      const auto components = MirrorRules::components(path);
      if (components && MirrorDisk::move(staging, tree, *components)) {
        ++changed;
        continue;
      }
      // The move failed, so the map has to describe what the tree held before. With the old blob
      // id back in place, a later sync() sees a difference and fetches the file again.
      if (const auto before = old.files.find(path); before != old.files.end())
        blobs.files[path] = before->second;
      else
        blobs.files.erase(path);
    }

  std::optional<CopyWhatsNew> whats_new = meta.whats_new;
  // The list of changes is kept for folder copies that do not follow a request, and only when the
  // commit moved.
  if (to.commit != meta.commit && !is_file && !meta.request && !request) {
    if (tracks_whats_new && !tracks_whats_new()) {
      whats_new.reset();
    } else {
      // The starting point stays fixed until the list is marked as seen. A copy that goes from
      // commit A to B and then to C compares A with C, so changes from the first step are not
      // lost.
      const std::string base_commit = meta.whats_new ? meta.whats_new->base : meta.commit;
      const Instant base_date = meta.whats_new ? meta.whats_new->base_fetched : meta.fetched;
      // If the comparison fails, the earlier list stays. A comparison that succeeds without a
      // result clears it.
      if (const auto compared = forge.compare_files(base_commit, to.commit)) {
        if (!*compared) {
          whats_new.reset();
        } else {
          CopyWhatsNew w{
              base_commit,          base_date,          to.commit, {}, (*compared)->commits,
              (*compared)->authors, (*compared)->capped};
          const std::string prefix = to.path.empty() ? "" : to.path + "/";
          for (auto f : (*compared)->files) {
            const auto components = MirrorRules::components(f.path);
            if (!components || !rules_.is_listed_document ||
                !rules_.is_listed_document(*components))
              continue;
            if (!prefix.empty()) {
              // Paths are stored relative to the linked folder: with prefix "docs/", "docs/a.md"
              // becomes "a.md". A previous path outside the folder keeps its full form.
              if (!f.path.starts_with(prefix)) continue;
              f.path.erase(0, prefix.size());
              if (f.previous_path && f.previous_path->starts_with(prefix))
                f.previous_path->erase(0, prefix.size());
            }
            w.files.push_back(std::move(f));
          }
          whats_new = std::move(w);
        }
      }
    }
  }

  const bool was_capped = meta.capped;
  meta.ref = to.ref;
  meta.commit = to.commit;
  meta.committed = to.committed;
  meta.path = to.path;
  meta.whats_new = std::move(whats_new);
  meta.files = static_cast<std::int64_t>(blobs.files.size());
  if (request) meta.request = request;
  // Pinning adds files at the same commit, so the fetch date stays, and an earlier cap is not
  // cleared by a run that stayed within the limits.
  if (keep_fetched) {
    meta.capped = capped || was_capped;
  } else {
    meta.fetched = now_();
    meta.capped = capped;
  }
  // Both texts are produced before either is written, so an encoding failure leaves both records
  // unchanged.
  const auto blob_text = MirrorJson::encode(blobs);
  const auto meta_text = MirrorJson::encode(meta);
  if (!blob_text || !meta_text) return system_failure(EILSEQ);
  // The map goes first because the metadata carries the commit. If writing stops in between, the
  // old commit is still recorded and the next refresh() syncs again instead of taking the copy as
  // current.
  if (auto ok = write_file(root, MirrorRules::blobs_name, *blob_text); !ok)
    return std::unexpected(ok.error());
  if (auto ok = write_file(root, MirrorRules::metadata_name, *meta_text); !ok)
    return std::unexpected(ok.error());
  return Synced{std::move(meta), changed, static_cast<std::int64_t>(removal.size())};
}

MirrorResult<RemoteMirrors::Refreshed> RemoteMirrors::refresh(const std::string& id) {
  // Taken before the records are read, so what is read here is still current when it is written
  // back.
  const auto hold = holds_.acquire(id);
  const files::Url root = files::Url::directory(base().path() + id);
  auto meta = finder_.metadata(root);
  auto blobs = finder_.blobs(root);
  if (!meta || !blobs)
    return std::unexpected(MirrorFailure{std::nullopt, RemoteMirrorError::missing, 0, false});
  const auto forge = client(meta->link());
  if (!forge) return forge_failure(ForgeError::of(K::offline));
  auto target = RemoteMirrors::target(meta->link(), *forge);
  if (!target) return forge_failure(target.error());
  if (meta->commit == target->resolved.commit) {
    // A request's details can change without a new commit. The metadata is rewritten only when
    // they differ.
    if (target->request && target->request != meta->request) {
      meta->request = target->request;
      const auto text = MirrorJson::encode(*meta);
      if (!text) return system_failure(EILSEQ);
      if (auto ok = write_file(root, MirrorRules::metadata_name, *text); !ok)
        return std::unexpected(ok.error());
    }
    set_read_only(id, false);
    return Refreshed{};
  }
  // keep_fetched is false, so held files that changed are replaced and those gone from the
  // repository are removed.
  auto synced = sync(std::move(*meta), std::move(*blobs), root, target->resolved, *forge, false,
                     target->request);
  if (!synced) return std::unexpected(synced.error());
  set_read_only(id, false);
  return Refreshed{true, synced->changed, synced->removed};
}

MirrorResult<void> RemoteMirrors::mark_whats_new_seen(const std::string& id,
                                                      const std::string& shown_head) {
  const auto hold = holds_.acquire(id);
  const files::Url root = files::Url::directory(base().path() + id);
  auto meta = finder_.metadata(root);
  if (!meta)
    return std::unexpected(MirrorFailure{std::nullopt, RemoteMirrorError::missing, 0, false});
  // Clears the list only if it is the one the user was shown. If a sync has moved the head from B
  // to C since then, the newer list stays, and the call still succeeds.
  if (!meta->whats_new || meta->whats_new->head != shown_head) return {};
  meta->whats_new.reset();
  const auto text = MirrorJson::encode(*meta);
  if (!text) return system_failure(EILSEQ);
  return write_file(root, MirrorRules::metadata_name, *text);
}

// Lets simultaneous callers share one request. The first to register a key does the fetching, and
// the others wait for its result, whether content or error.
forge::ForgeResult<std::string> RemoteMirrors::download(const MirrorMetadata& meta,
                                                        const std::string& id,
                                                        const std::string& path) {
  // The commit is part of the key, so a caller that has read newer metadata does not receive
  // content from the older commit.
  const std::string key = id + "/" + meta.commit + "/" + path;
  std::promise<forge::ForgeResult<std::string>> mine;
  std::shared_future<forge::ForgeResult<std::string>> shared;
  {
    std::lock_guard lock(mutex_);
    if (const auto running = fetching_.find(key); running != fetching_.end()) {
      shared = running->second;
    } else {
      fetching_[key] = mine.get_future().share();
    }
  }
  // The wait happens outside the lock, because the fetching caller needs mutex_ to take its entry
  // out before it publishes the result.
  if (shared.valid()) return shared.get();
  const auto forge = client(meta.link());
  auto got = forge ? forge->file(meta.commit, path)
                   : forge::ForgeResult<std::string>(std::unexpected(ForgeError::of(K::offline)));
  {
    std::lock_guard lock(mutex_);
    // The entry goes before the result is set, so a later caller starts a new request instead of
    // receiving an old failure. Those already waiting have their own copy of the shared future.
    fetching_.erase(key);
  }
  mine.set_value(got);
  return got;
}

// Adds one file to an existing copy on demand. The download runs without the hold, so a slow
// transfer does not block other work on the copy. The records are then read again under the hold,
// and the decision is made on those.
MirrorResult<files::Url> RemoteMirrors::fetch_missing(const std::string& id,
                                                      const std::string& path) {
  const auto missing = [] {
    return std::unexpected(MirrorFailure{std::nullopt, RemoteMirrorError::missing, 0, false});
  };
  const auto refused = [](RemoteMirrorError e) {
    return std::unexpected(MirrorFailure{std::nullopt, e, 0, false});
  };
  const auto components = MirrorRules::components(path);
  if (!components) return refused(RemoteMirrorError::unsafe_path);
  const files::Url root = files::Url::directory(base().path() + id);
  const files::Url tree = files::Url::directory(root.path() + "tree");
  const files::Url file = MirrorDisk::url(tree, *components);
  for (int attempt = 0;; ++attempt) {
    std::error_code ec;
    // symlink_status() does not follow links, so a link with a missing target also counts as
    // present.
    if (fs::exists(fs::symlink_status(file.path(), ec))) return file;
    if (is_read_only(id)) return refused(RemoteMirrorError::read_only);
    const auto meta = finder_.metadata(root);
    const auto blobs = finder_.blobs(root);
    if (!meta || !blobs) return missing();
    // An early test that saves a pointless download. The exact one, which includes the size of the
    // file, follows under the hold.
    if (std::int64_t(blobs->files.size()) >= limits_.files || blobs->bytes() >= limits_.bytes)
      return refused(RemoteMirrorError::full);
    auto bytes = download(*meta, id, path);
    if (!bytes) return forge_failure(bytes.error());

    const auto hold = holds_.acquire(id);
    auto now_meta = finder_.metadata(root);
    auto now_blobs = finder_.blobs(root);
    if (!now_meta || !now_blobs) return missing();
    // The copy moved to another commit during the download, so these bytes belong to the old one
    // and are dropped. Attempts 0, 1 and 2 are made, and a change during the last ends in
    // `missing`.
    if (now_meta->commit != meta->commit) {
      if (attempt == 2) return missing();
      continue;
    }
    // Another caller may have stored the file while this one was waiting for the hold.
    if (fs::exists(fs::symlink_status(file.path(), ec))) return file;
    // If another held path folds to the same text, a file system that treats the two as one name
    // would let this file overwrite the other.
    const std::string folded = files::folded_path(path);
    for (const auto& [key, f] : now_blobs->files)
      if (key != path && files::folded_path(key) == folded)
        return refused(RemoteMirrorError::unsafe_path);
    const auto length = static_cast<std::int64_t>(bytes->size());
    // Subtracting the length from the limit avoids an overflow, since bytes() can return
    // INT64_MAX. With a limit of 100 and 80 held, a file of 20 still fits and one of 21 does not.
    if (std::int64_t(now_blobs->files.size()) >= limits_.files ||
        now_blobs->bytes() > limits_.bytes - length)
      return refused(RemoteMirrorError::full);
    if (auto written = MirrorDisk::write(tree, *components, *bytes); !written) {
      if (written.error().unsafe) return refused(RemoteMirrorError::unsafe_path);
      return system_failure(written.error().error);
    }
    // The blob id is computed from the bytes, because no listing was consulted. Later syncs
    // compare it with the forge's id and skip the file while the two agree.
    now_blobs->files[path] = MirrorBlobs::File{MirrorRules::git_blob_id(*bytes), length};
    now_meta->files = static_cast<std::int64_t>(now_blobs->files.size());
    const auto blob_text = MirrorJson::encode(*now_blobs);
    const auto meta_text = MirrorJson::encode(*now_meta);
    if (!blob_text || !meta_text) return system_failure(EILSEQ);
    if (auto ok = write_file(root, MirrorRules::blobs_name, *blob_text); !ok)
      return std::unexpected(ok.error());
    if (auto ok = write_file(root, MirrorRules::metadata_name, *meta_text); !ok)
      return std::unexpected(ok.error());
    return file;
  }
}

// Unpinning only saves the flag, and files already downloaded stay. Pinning needs the forge,
// because a pinned copy also wants images.
MirrorResult<RemoteMirror> RemoteMirrors::set_pinned(const std::string& id, bool pinned) {
  const auto hold = holds_.acquire(id);
  const files::Url root = files::Url::directory(base().path() + id);
  auto meta = finder_.metadata(root);
  auto blobs = finder_.blobs(root);
  if (!meta || !blobs)
    return std::unexpected(MirrorFailure{std::nullopt, RemoteMirrorError::missing, 0, false});
  meta->pinned = pinned;
  if (!pinned) {
    const auto text = MirrorJson::encode(*meta);
    if (!text) return system_failure(EILSEQ);
    if (auto ok = write_file(root, MirrorRules::metadata_name, *text); !ok)
      return std::unexpected(ok.error());
    return meta->mirror(id, root, false);
  }
  const auto forge = client(meta->link());
  if (!forge) return forge_failure(ForgeError::of(K::offline));
  // Uses the stored commit and does not ask for a newer one, so pinning completes the copy without
  // updating it.
  const forge::ResolvedLink stored{meta->ref, meta->commit, meta->path, meta->committed};
  // The pinned flag reaches the disk only through the metadata that sync() writes last, so a
  // failed download does not leave the copy marked as pinned.
  auto synced = sync(*meta, std::move(*blobs), root, stored, *forge, true, std::nullopt);
  if (!synced) return std::unexpected(synced.error());
  return synced->metadata.mirror(id, root, false);
}

// Moves the opened date that prune() measures age by. An address outside the copies is ignored,
// and a failed write is dropped, since only the date is lost.
void RemoteMirrors::touch(const files::Url& url) {
  const auto id = finder_.id_containing(url);
  if (!id) return;
  const auto hold = holds_.acquire(*id);
  const files::Url root = files::Url::directory(base().path() + *id);
  auto meta = finder_.metadata(root);
  if (!meta) return;
  meta->opened = now_();
  if (const auto text = MirrorJson::encode(*meta))
    (void)write_file(root, MirrorRules::metadata_name, *text);
}

void RemoteMirrors::prune(std::chrono::seconds age, const std::vector<files::Url>& keeping) {
  const Instant cut_off = now_() - age;
  std::set<std::string> kept;
  for (const auto& url : keeping)
    if (auto id = finder_.id_containing(url)) kept.insert(*id);
  for (const auto& name : entry_names(base().path())) {
    const fs::path place = fs::path(base().path()) / name;
    std::error_code ec;
    if (name.starts_with(".partial-")) {
      bool running;
      {
        // A staging folder with an entry belongs to a running create(). One without an entry was
        // left by a run that ended early.
        std::lock_guard lock(mutex_);
        running = partials_.contains(name);
      }
      if (!running) fs::remove_all(place, ec);
      continue;
    }
    // Names that are not copy ids are left alone, and so are copies the caller wants kept or that
    // are in use.
    if (!MirrorRules::is_mirror_id(name) || kept.contains(name) || holds_.is_busy(name)) continue;
    const auto meta = finder_.metadata(files::Url::directory(place.string()));
    // A copy without readable metadata is removed whatever its age. A pinned one stays however old
    // it is, and one opened exactly at the cut-off stays too.
    if (!meta || (!meta->pinned && meta->opened < cut_off)) {
      fs::remove_all(place, ec);
      continue;
    }
    // The copy stays and was not busy when checked, so staging folders inside it are leftovers of
    // an interrupted sync().
    for (const auto& inner : entry_names(place.string()))
      if (inner.starts_with(".staging-")) fs::remove_all(place / inner, ec);
  }
}

// Deletes every copy whose readable metadata names the host, pinned ones included, and cancels
// copies still being created from it.
void RemoteMirrors::remove_all(const std::string& host) {
  // Both sides of each comparison go through this key, so different spellings of a host match.
  // ASCII lower-casing is used when no normaliser is set or it gives no result.
  const auto key = [this](const std::string& h) {
    if (normalize_host)
      if (auto n = normalize_host(h)) return *n;
    return ascii_lower(h);
  };
  const std::string wanted = key(host);
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, of] : partials_) {
      if (key(of) != wanted) continue;
      // create() looks for this mark under the same mutex before it puts the copy in place, and
      // clears it when it ends.
      cancelled_.insert(name);
      std::error_code ec;
      fs::remove_all(fs::path(base().path()) / name, ec);
    }
  }
  for (const auto& name : entry_names(base().path())) {
    if (!MirrorRules::is_mirror_id(name)) continue;
    const fs::path place = fs::path(base().path()) / name;
    const auto meta = finder_.metadata(files::Url::directory(place.string()));
    // Without readable metadata the host is unknown, so the folder is skipped here and left for
    // prune().
    if (!meta || key(meta->host) != wanted) continue;
    const auto hold = holds_.acquire(name);
    std::error_code ec;
    fs::remove_all(place, ec);
  }
}

MirrorResult<RemoteMirror> RemoteMirrors::open(const core_api::RemoteLinkRecord& link) {
  const std::string id = MirrorRules::id(link);
  // Held until the function returns, so the fallback below reads the same copy the attempt worked
  // on.
  const auto hold = holds_.acquire(id);
  const files::Url root = files::Url::directory(base().path() + id);
  const auto forge = client(link);
  if (!forge) return forge_failure(ForgeError::of(K::offline));

  // Gathers every way of bringing the copy up to date into one result, so the offline fallback
  // below has a single place to decide.
  auto attempt = [&]() -> MirrorResult<RemoteMirror> {
    auto target = RemoteMirrors::target(link, *forge);
    if (!target) return forge_failure(target.error());
    auto meta = finder_.metadata(root);
    const auto blobs = finder_.blobs(root);
    // Both records must be readable for the copy to count as current. Then only the opened date
    // and any request details are saved, and no files are downloaded.
    if (meta && blobs && meta->commit == target->resolved.commit) {
      if (target->request) meta->request = target->request;
      meta->opened = now_();
      const auto text = MirrorJson::encode(*meta);
      if (!text) return system_failure(EILSEQ);
      if (auto ok = write_file(root, MirrorRules::metadata_name, *text); !ok)
        return std::unexpected(ok.error());
      set_read_only(id, false);
      return meta->mirror(id, root, false);
    }
    if (meta && blobs) {
      auto synced = sync(std::move(*meta), std::move(*blobs), root, target->resolved, *forge, false,
                         target->request);
      if (!synced) return std::unexpected(synced.error());
      MirrorMetadata& now_meta = synced->metadata;
      // sync() has already saved the metadata, but with the earlier opened date, so it is written
      // once more.
      now_meta.opened = now_();
      const auto text = MirrorJson::encode(now_meta);
      if (!text) return system_failure(EILSEQ);
      if (auto ok = write_file(root, MirrorRules::metadata_name, *text); !ok)
        return std::unexpected(ok.error());
      set_read_only(id, false);
      return now_meta.mirror(id, root, false);
    }
    // Reached when either record is absent or unreadable. create() then replaces whatever lies
    // under the id.
    auto made = create(link, id, *target, *forge);
    if (made) set_read_only(id, false);
    return made;
  };
  auto got = attempt();
  // Only an unreachable forge leads to the stored copy. A link that no longer resolves or a disk
  // error goes back to the caller.
  if (got || !got.error().forge || !got.error().forge->is_unreachable()) return got;
  // Out of reach: the copy on disk, as it is.
  auto meta = finder_.metadata(root);
  // With no stored copy to fall back on, the original forge error is returned.
  if (!meta) return got;
  meta->opened = now_();
  if (const auto text = MirrorJson::encode(*meta))
    (void)write_file(root, MirrorRules::metadata_name, *text);
  // The last argument marks the result as offline. The read-only mark is not cleared on this path,
  // since the copy was not checked against the forge.
  return meta->mirror(id, root, true);
}

}  // namespace quarnel::app::mirrors
