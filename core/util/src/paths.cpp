#include "quarnel/util/paths.hpp"

#include <cstdlib>
#include <cstring>

#include "quarnel/util/utf8.hpp"

namespace quarnel::util::paths {
namespace {

// Walks the components of one path exactly as `components` lists them, without a vector.
class Cursor {
 public:
  explicit Cursor(std::string_view path) : path_(path) {
    if (!path_.empty() && path_.front() == '/') {
      root_pending_ = true;
      relative_ = false;
    }
  }

  // A cursor that resumes just after a separator at `start`, past at least one
  // component: how both paths stand after a shared leading run of bytes.
  Cursor(std::string_view path, std::size_t start) : path_(path), i_(start), first_(false) {}

  // The next component, or false at the end.
  bool next(std::string_view& out) {
    if (root_pending_) {
      root_pending_ = false;
      while (i_ < path_.size() && path_[i_] == '/') ++i_;
      out = "/";
      first_ = false;
      return true;
    }
    while (i_ < path_.size()) {
      std::size_t end = path_.find('/', i_);
      if (end == std::string_view::npos) end = path_.size();
      const std::string_view part = path_.substr(i_, end - i_);
      i_ = end + 1;
      if (!part.empty() && (part != "." || (relative_ && first_))) {
        first_ = false;
        out = part;
        return true;
      }
    }
    return false;
  }

 private:
  std::string_view path_;
  std::size_t i_ = 0;
  bool root_pending_ = false;
  bool relative_ = true;
  bool first_ = true;
};

}  // namespace

int compare(std::string_view a, std::string_view b) {
  // Keys of one folder share long leading bytes; skip them whole. Up to the last
  // separator inside the shared bytes, both paths hold the same components.
  const std::size_t limit = std::min(a.size(), b.size());
  std::size_t same = 0;
  // Eight bytes at a time while they agree (each test one load of a word per side), then
  // byte by byte to the first difference.
  while (limit - same >= 8 && std::memcmp(a.data() + same, b.data() + same, 8) == 0) same += 8;
  while (same < limit && a[same] == b[same]) ++same;
  if (same == a.size() && same == b.size()) return 0;
  const std::size_t slash = same == 0 ? std::string_view::npos : a.rfind('/', same - 1);
  const bool resume = slash != std::string_view::npos && slash > 0;
  Cursor ca = resume ? Cursor(a, slash + 1) : Cursor(a);
  Cursor cb = resume ? Cursor(b, slash + 1) : Cursor(b);
  std::string_view pa, pb;
  for (;;) {
    const bool more_a = ca.next(pa);
    const bool more_b = cb.next(pb);
    if (!more_a || !more_b) return more_a == more_b ? 0 : (more_a ? 1 : -1);
    if (const int c = pa.compare(pb); c != 0) return c < 0 ? -1 : 1;
  }
}

bool starts_with(std::string_view path, std::string_view prefix) {
  Cursor cp(path), cx(prefix);
  std::string_view pp, px;
  while (cx.next(px)) {
    if (!cp.next(pp) || pp != px) return false;
  }
  return true;
}

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  if (!path.empty() && path.front() == '/') {
    out.push_back(path.substr(0, 1));
    while (i < path.size() && path[i] == '/') ++i;
  }
  const bool relative = out.empty();
  while (i < path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(i, end - i);
    // Only a leading "." of a relative path says something ("./a" is not "a" to a shell).
    if (!part.empty() && (part != "." || (relative && out.empty()))) out.push_back(part);
    i = end + 1;
  }
  return out;
}

std::string slash_path(const std::filesystem::path& path) {
  std::string out;
  for (std::string_view c : components(path.native())) {
    if (!out.empty() && out != "/") out += '/';
    out += utf8::lossy(c);
  }
  return out;
}

std::filesystem::path normalize_path(const std::filesystem::path& path) {
  std::vector<std::string_view> kept;
  bool rooted = false;
  for (std::string_view c : components(path.native())) {
    if (c == "/") {
      rooted = true;
    } else if (c == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (c != ".") {
      kept.push_back(c);
    }
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) out += '/';
    out += kept[k];
  }
  return out;
}

std::optional<std::filesystem::path> canonical(const std::filesystem::path& path) {
  // The C call would stop at a NUL and resolve some other path.
  if (path.empty() || path.native().find('\0') != std::string::npos) return std::nullopt;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::filesystem::path out(resolved);
  std::free(resolved);
  return out;
}

std::filesystem::path canonical_or_parent(const std::filesystem::path& path) {
  if (auto p = paths::canonical(path)) return *p;
  if (!path.has_parent_path() || !path.has_filename()) return path;
  auto parent = paths::canonical(path.parent_path());
  if (!parent) return path;
  return *parent / path.filename();
}

}  // namespace quarnel::util::paths
