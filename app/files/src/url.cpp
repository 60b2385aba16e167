/*
 * Works on file URLs as path text: it cuts a path into pieces, folds the dots and joins the pieces
 * again, keeping a trailing slash. Only resolving_symlinks asks the disk, and it folds the text
 * both before and after. URLs that are not files come back unchanged from these two steps.
 */
#include "quarnel/app/url.hpp"

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace quarnel::app::files {
namespace {

// Empty pieces are dropped, so "/a//b/" gives "a" and "b". The views point into path, which must
// outlive them.
std::vector<std::string_view> pieces(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::string join_absolute(const std::vector<std::string_view>& parts, bool trailing) {
  std::string out;
  for (auto p : parts) {
    out += '/';
    out += p;
  }
  if (out.empty()) return "/";
  if (trailing) out += '/';
  return out;
}

bool ends_with_slash(const std::string& p) { return p.size() > 1 && p.back() == '/'; }

}  // namespace

Url Url::directory(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return Url(true, std::move(path));
}

Url Url::standardized() const {
  if (!is_file_) return *this;
  std::vector<std::string_view> kept;
  for (auto p : pieces(path_)) {
    if (p == ".") continue;
    if (p == "..") {
      // A ".." with nothing left to drop is ignored: "/../a" gives "/a" and "a/../../b" gives "b".
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(p);
  }
  if (path_.empty() || path_[0] != '/') {
    // Not absolute: keep it relative rather than inventing a root.
    std::string out = join_absolute(kept, ends_with_slash(path_));
    return Url(true, kept.empty() ? std::string(".") : out.substr(1));
  }
  return Url(true, join_absolute(kept, ends_with_slash(path_)));
}

Url Url::resolving_symlinks() const {
  if (!is_file_) return *this;
  Url s = standardized();
  if (s.path_.empty() || s.path_[0] != '/') return s;  // relative to nothing we know: left as text
  // The longest prefix that exists is resolved by realpath; the rest is appended as it is.
  std::vector<std::string_view> parts = pieces(s.path_);
  // Tries the whole path, then one piece less each time, down to "/". With /via a link to /folder
  // and no "new" there, "/via/new/a.md" fails at 3 and 2 pieces, resolves at 1 and becomes
  // "/folder/new/a.md". The test reads keep before lowering it, so the unsigned count stops at 0.
  for (std::size_t keep = parts.size() + 1; keep-- > 0;) {
    std::string prefix =
        join_absolute({parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(keep)}, false);
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(prefix.c_str(), nullptr),
                                                     &std::free);
    if (!real) continue;
    std::string out = real.get();
    for (std::size_t i = keep; i < parts.size(); ++i) {
      // When only the root resolved, out already ends in the slash.
      if (out != "/") out += '/';
      out += parts[i];
    }
    if (ends_with_slash(s.path_) && out != "/") out += '/';
    return Url(true, std::move(out)).standardized();
  }
  return s;
}

std::string Url::last_component() const {
  auto parts = pieces(path_);
  if (parts.empty()) return path_.empty() ? std::string() : std::string("/");
  return std::string(parts.back());
}

Url Url::deleting_last_component() const {
  auto parts = pieces(path_);
  if (parts.empty()) return *this;
  parts.pop_back();
  if (!path_.empty() && path_[0] != '/') {
    std::string out;
    // Each piece takes a slash after it, so "a/b/c" gives "a/b/" and stays relative; "a" gives an
    // empty path.
    for (auto p : parts) (out += p) += '/';
    return Url(true, out);
  }
  return Url(true, join_absolute(parts, !parts.empty()));
}

}  // namespace quarnel::app::files
