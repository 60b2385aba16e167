/*
 * Chooses where received files are kept, moves new ones in under a free name, and lists what is
 * there. destination() prefers the located sync folder and falls back to the local one; receive()
 * and the document listings each ask it anew, so a change of sync folder takes effect on the next
 * call. Document listings look at the top level only, while ReceivedListing walks one folder that
 * lies directly in a received root and returns its other files. Both walks skip dot-names and stop
 * after a bounded number of entries.
 */
#include "quarnel/app/received_folder.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "quarnel/app/content_type.hpp"
#include "quarnel/app/file_stamp.hpp"
#include "quarnel/app/path_folding.hpp"
#include "quarnel/app/sent_container.hpp"
#include "quarnel/app/xdg.hpp"

namespace quarnel::app::sent {

namespace fs = std::filesystem;

namespace {

std::string lower_ascii(std::string s) {
  // Only the ASCII letters change, whatever the locale, so the bytes of UTF-8 names pass through
  // intact.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The extension after the last dot, lower-cased; none for a name without one or a name
// that is only a dot-file's name.
std::string extension_of(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  return lower_ascii(name.substr(dot + 1));
}

bool is_document(const std::vector<std::string>& extensions, const std::string& name) {
  const std::string ext = extension_of(name);
  return !ext.empty() && std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

// Lower-casing first makes "Plan.Review.MD" a sidecar too.
bool is_sidecar(const std::string& name) { return lower_ascii(name).ends_with(".review.md"); }

// The path in the form two paths of the same folder compare equal in: normal, no final "/".
std::string plain(const fs::path& p) {
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool nothing_at(const fs::path& p) {
  // lstat looks at a link itself, so a dangling link still occupies its name. Any failure other
  // than ENOENT also counts as occupied, because it does not prove that the name is free.
  struct stat st {};
  return ::lstat(p.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

ReceivedFolder ReceivedFolder::of_sync_folder(std::function<std::optional<std::string>()> chosen) {
  return ReceivedFolder(
      [chosen = std::move(chosen)]() -> std::optional<fs::path> {
        // The callback is asked each time the folder is located; without a usable choice the
        // answer is empty and destination() turns to the local folder.
        if (!chosen) return std::nullopt;
        return received_folder_of(chosen());
      },
      runtime::xdg::app_data_dir() / "Received");
}

ReceivedFolder::Destination ReceivedFolder::destination() const {
  if (auto located = locate_ ? locate_() : std::nullopt) {
    std::error_code error;
    // An existing directory is no error here. If creating fails, or something other than a
    // directory is there, control falls through to the local folder.
    fs::create_directories(*located, error);
    if (!error && fs::is_directory(*located, error)) return {*located, true};
  }
  std::error_code error;
  // This error is dropped: the local folder is returned regardless, and a failure shows up when a
  // caller tries to use it.
  fs::create_directories(local_, error);
  return {local_, false};
}

std::optional<fs::path> ReceivedFolder::unique_path(std::string_view name, const fs::path& folder) {
  const std::string whole(name);
  // The name must be one path component, or joining it to the folder could lead elsewhere.
  if (whole.empty() || whole == "." || whole == ".." || whole.find('/') != std::string::npos)
    return std::nullopt;
  if (nothing_at(folder / whole)) return folder / whole;
  // Only the last extension is split off, so a second "a.tar.gz" becomes "a.tar 2.gz". A dot at
  // the start or the end does not count: ".env" gives ".env 2".
  const auto dot = whole.rfind('.');
  const bool has_ext = dot != std::string::npos && dot > 0 && dot + 1 < whole.size();
  const std::string stem = has_ext ? whole.substr(0, dot) : whole;
  const std::string ext = has_ext ? whole.substr(dot) : std::string();
  // Numbering starts at 2 because the plain name is the first; once kMaxSameName is taken too,
  // there is no path.
  for (int n = 2; n <= kMaxSameName; ++n) {
    fs::path candidate = folder / (stem + " " + std::to_string(n) + ext);
    if (nothing_at(candidate)) return candidate;
  }
  return std::nullopt;
}

std::expected<fs::path, std::string> ReceivedFolder::receive(const fs::path& source) const {
  const Destination where = destination();
  auto target = unique_path(source.filename().string(), where.folder);
  if (!target)
    return std::unexpected(std::string("Too many received files already have its name."));
  std::error_code error;
  // A rename cannot cross file systems, so any failure here leads to copying and then removing the
  // source.
  fs::rename(source, *target, error);
  if (!error) return *target;
  std::error_code copy_error;
  // With copy_options::none an existing target is an error and is not overwritten.
  fs::copy_file(source, *target, fs::copy_options::none, copy_error);
  if (copy_error) return std::unexpected(copy_error.message());
  std::error_code ignored;
  // The file has arrived by now, so a source that cannot be removed does not turn the result into
  // a failure.
  fs::remove(source, ignored);
  return *target;
}

std::vector<fs::path> ReceivedFolder::documents(const std::vector<std::string>& extensions) const {
  std::vector<fs::path> out;
  for (auto& d : dated_documents(extensions)) out.push_back(std::move(d.path));
  return out;
}

std::vector<ReceivedFolder::Dated> ReceivedFolder::dated_documents(
    const std::vector<std::string>& extensions) const {
  const fs::path folder = destination().folder;
  std::vector<Dated> entries;
  std::error_code error;
  fs::directory_iterator it(folder, error), end;
  std::size_t seen = 0;
  // The cap counts entries of every sort, not just documents. A failing increment ends the loop,
  // and what was gathered so far is still returned.
  for (; !error && it != end && ++seen <= 100 * kMaxDocuments; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".") || is_sidecar(name) || !is_document(extensions, name)) continue;
    // One stat tells both the kind (a link's target's) and the time: a search lists every
    // received document before it reads the first.
    struct stat st {};
    // An entry that cannot be examined, such as a dangling link, stays in the list without a date.
    if (::stat(it->path().c_str(), &st) != 0) {
      entries.push_back({it->path(), std::nullopt});
      continue;
    }
    if (S_ISDIR(st.st_mode)) continue;
    const auto modified = files::modification_time(st);
    entries.push_back({it->path(), modified
                                       ? std::optional(std::chrono::file_clock::from_sys(*modified))
                                       : std::nullopt});
  }
  // Undated entries get the earliest possible time and so sort last.
  const auto when = [](const Dated& d) { return d.modified.value_or(fs::file_time_type::min()); };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const Dated& a, const Dated& b) { return when(a) > when(b); });
  // Cutting after the sort keeps the newest documents; cutting earlier would keep whichever the
  // directory happened to yield first.
  if (entries.size() > kMaxDocuments) entries.resize(kMaxDocuments);
  return entries;
}

bool ReceivedFolder::is_received_root(const fs::path& folder) const {
  const std::string p = plain(folder);
  if (p == plain(local_)) return true;
  auto located = locate_ ? locate_() : std::nullopt;
  return located && p == plain(*located);
}

std::optional<fs::path> ReceivedFolder::unpacked_folder(const fs::path& file) const {
  // Climbs until the parent is a received root. With root /r, the file /r/site/css/a.css starts at
  // /r/site/css and ends at /r/site. A file directly in /r starts at /r itself, whose parent is no
  // root, so the climb runs out and nothing is returned.
  fs::path current = fs::path(plain(file)).parent_path();
  while (current.has_relative_path()) {
    const fs::path parent = current.parent_path();
    if (is_received_root(parent)) return current;
    current = parent;
  }
  return std::nullopt;
}

files::ReceivedFile::Kind ReceivedListing::kind_of(std::string_view file_name) {
  using Kind = files::ReceivedFile::Kind;
  const std::string ext = extension_of(std::string(file_name));
  // HTML is settled before the content type is looked up, since the checks below would make it
  // "other".
  if (ext == "html" || ext == "htm") return Kind::mockup;
  if (ext.empty()) return Kind::other;
  const std::string type = runtime::content_type::for_extension(ext);
  if (runtime::content_type::is_unknown(type)) return Kind::other;
  if (runtime::content_type::conforms_to(type, "application/pdf")) return Kind::pdf;
  if (type.starts_with("image/")) return Kind::image;
  return Kind::other;
}

std::optional<std::vector<files::ReceivedFile>> ReceivedListing::list(const files::Url& folder,
                                                                      std::size_t limit) const {
  if (!folder.is_file()) return std::nullopt;
  const fs::path root(plain(folder.path()));
  // Only a direct child of a received root may be listed. Anything else gives nullopt, which
  // callers can tell from an empty list.
  if (!root.has_relative_path() || !folder_.is_received_root(root.parent_path()))
    return std::nullopt;
  std::vector<files::ReceivedFile> out;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end;
  std::size_t seen = 0;
  const std::string prefix = root.string() + "/";
  for (; !error && it != end && out.size() < limit; it.increment(error)) {
    // Skipped entries count too, so a folder of nothing but documents ends somewhere.
    if (++seen > 100 * std::max<std::size_t>(limit, 100)) break;
    const std::string name = it->path().filename().string();
    if (name.starts_with(".")) {
      // Without this the walk would still descend into a hidden folder and list its contents.
      it.disable_recursion_pending();
      continue;
    }
    std::error_code kind_error;
    // The link's own status is used, so links are left out even when they lead to regular files.
    const auto status = it->symlink_status(kind_error);
    if (kind_error || !fs::is_regular_file(status)) continue;
    if (is_document(document_extensions_, name)) continue;
    const std::string path = it->path().string();
    std::string rel = path.starts_with(prefix) ? path.substr(prefix.size()) : name;
    std::error_code size_error;
    const auto size = it->file_size(size_error);
    out.push_back({files::Url::file(path), kind_of(name),
                   size_error ? 0 : static_cast<std::int64_t>(size), std::move(rel)});
  }
  std::stable_sort(
      out.begin(), out.end(), [](const files::ReceivedFile& a, const files::ReceivedFile& b) {
        // Mockups come first; within each group the folded relative path decides, so letter case
        // does not split neighbours.
        const bool am = a.kind == files::ReceivedFile::Kind::mockup;
        const bool bm = b.kind == files::ReceivedFile::Kind::mockup;
        if (am != bm) return am;
        return files::folded_path(a.relative_path) < files::folded_path(b.relative_path);
      });
  return out;
}

}  // namespace quarnel::app::sent
