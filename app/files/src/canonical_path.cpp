/*
 * Turns file URLs into real paths, also for files that do not exist yet, and judges from such
 * paths whether a folder holds a file or is too broad. CanonicalPath::of gives a path for every
 * URL, falling back step by step, while strict gives nothing when the place is in doubt. contains
 * puts both sides through strict and then compares their text with relative. is_broad looks at the
 * number and names of the components left once links are resolved.
 */
#include "quarnel/app/canonical_path.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

namespace quarnel::app::files {
namespace {

std::optional<std::string> real_path(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> r(::realpath(path.c_str(), nullptr), &std::free);
  if (!r) return std::nullopt;
  return std::string(r.get());
}

// The pieces are views into `p`, whose text must outlive them. "/a//b/" gives "a" and "b".
std::vector<std::string_view> split_nonempty(std::string_view p) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    if (j > i) out.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

void drop_one_trailing_slash(std::string& p) {
  if (p.size() > 1 && p.back() == '/') p.pop_back();
}

}  // namespace

// Climbs until realpath accepts a parent, then appends the names it dropped on the way. For
// /a/new/f.txt, where only /a exists and links to /b, /a/new fails, /a gives /b, and the result is
// /b/new/f.txt. The URL itself is not tried, as the callers have done that already.
std::optional<std::string> CanonicalPath::resolved_ancestor(const Url& url, bool refusing_links) {
  if (!url.is_file() || url.path() == "/" || url.path().empty() || url.path()[0] != '/')
    return std::nullopt;
  std::deque<std::string> missing;
  Url q = url;
  // Each round removes one component, so the loop ends at the root at the latest.
  for (std::size_t guard = 0; guard <= url.path().size(); ++guard) {
    // A link reached here could not be resolved, and a file written through it would land
    // somewhere other than its name says. The slash goes first because lstat follows a link
    // written with a trailing slash.
    if (refusing_links) {
      std::string p = q.path();
      drop_one_trailing_slash(p);
      struct stat st {};
      if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return std::nullopt;
    }
    missing.push_front(q.last_component());
    Url parent = q.deleting_last_component();
    if (parent.path() == q.path()) return std::nullopt;
    q = std::move(parent);
    // The parent comes back as a folder path ending in "/", and realpath refuses that
    // for a link to a file; the link itself must resolve as the rule says.
    std::string ancestor = q.path();
    drop_one_trailing_slash(ancestor);
    if (auto r = real_path(ancestor)) {
      // The root becomes an empty text, so that appending "/x" gives "/x" and not "//x".
      std::string out = *r == "/" ? std::string() : *r;
      for (std::size_t i = 0; i < missing.size(); ++i) {
        out += '/';
        out += missing[i];
      }
      return out;
    }
    if (q.path() == "/" || q.path().empty()) return std::nullopt;
  }
  return std::nullopt;
}

namespace {
bool absolute(const Url& url) { return !url.path().empty() && url.path()[0] == '/'; }
}  // namespace

std::string CanonicalPath::of(const Url& url) {
  // A file URL always has an absolute path; anything else must not resolve against the
  // current folder of the process.
  if (!absolute(url)) return url.standardized().path();
  Url s = url.standardized();
  const std::string& p = s.path();
  // realpath returns no trailing slash, so the mark of a folder URL is remembered here and put
  // back at the end.
  const bool trailing = p.size() >= 2 && p.back() == '/';
  std::optional<std::string> r = real_path(p);
  if (!r) r = resolved_ancestor(s, false);
  if (!r) return url.resolving_symlinks().standardized().path();
  if (trailing && *r != "/") *r += '/';
  return *r;
}

std::optional<std::string> CanonicalPath::strict(const Url& url) {
  if (!url.is_file() || !absolute(url)) return std::nullopt;
  // realpath gets the path unfolded, because ".." after a link means the parent of the link's
  // target. With /l linking to /x/y, /l/../f is /x/f on disk but /f by text, so a path that
  // realpath refuses may not contain "..".
  if (auto r = real_path(url.path())) return r;
  for (auto piece : split_nonempty(url.path()))
    if (piece == "..") return std::nullopt;
  return resolved_ancestor(url.standardized(), true);
}

std::optional<std::string> CanonicalPath::relative(std::string_view path, std::string_view folder) {
  if (folder.empty()) return std::nullopt;
  std::string prefix(folder);
  // The slash at the end of the prefix keeps /a/bc from counting as inside /a/b.
  if (prefix.back() != '/') prefix += '/';
  if (!path.starts_with(prefix)) return std::nullopt;
  std::string rest(path.substr(prefix.size()));
  if (rest.size() > 1 && rest.back() == '/') rest.pop_back();
  if (rest.empty()) return std::nullopt;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = rest.find('/', i);
    if (j == std::string::npos) j = rest.size();
    std::string_view piece(rest.data() + i, j - i);
    // Refuses any rest that could step out of the folder or be spelled in two ways, such as
    // "x/../y" or "x//y".
    if (piece.empty() || piece == "." || piece == "..") return std::nullopt;
    i = j + 1;
  }
  return rest;
}

bool CanonicalPath::contains(const Url& folder, const Url& file) {
  if (!file.is_file()) return false;
  // When either side has no strict path the answer is no, so doubt never widens what a folder
  // covers.
  auto f = strict(file);
  if (!f) return false;
  auto d = strict(folder);
  if (!d) return false;
  drop_one_trailing_slash(*f);
  drop_one_trailing_slash(*d);
  if (*f == *d) return true;
  return relative(*f, *d).has_value();
}

std::optional<Url> BroadFolder::real_home() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // The home comes from the user database, not from the environment. `entry` points into `buffer`,
  // so the URL has to be built before this function returns.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir || found->pw_dir[0] == '\0')
    return std::nullopt;
  return Url::directory(found->pw_dir);
}

std::string BroadFolder::real(const Url& url) {
  std::string p = url.resolving_symlinks().standardized().path();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Both sides are compared with links resolved, so a link to the home folder is as broad as the
// home itself. Otherwise depth decides: /run/media/ann/disk has four parts and is broad, while
// /run/media/ann/disk/docs has five and is not.
bool BroadFolder::is_broad(const Url& folder, const std::optional<Url>& home) {
  const std::string r = real(folder);
  if (home && real(*home) == r) return true;
  auto parts = split_nonempty(r);
  // The macOS names are kept beside their Linux counterparts: /home holds the homes,
  // volumes mount under /media, /media/<user>, /run/media/<user> and /mnt.
  switch (parts.size()) {
    case 0:
      return true;
    case 1:
      return parts[0] == "Users" || parts[0] == "Volumes" || parts[0] == "home" ||
             parts[0] == "media" || parts[0] == "mnt";
    case 2:
      return parts[0] == "Volumes" || parts[0] == "media" || parts[0] == "mnt" ||
             (parts[0] == "run" && parts[1] == "media");
    case 3:
      return parts[0] == "media" || (parts[0] == "run" && parts[1] == "media");
    case 4:
      return parts[0] == "run" && parts[1] == "media";
    default:
      return false;
  }
}

}  // namespace quarnel::app::files
