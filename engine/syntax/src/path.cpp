/*
 * Builds, splits and compares slash-separated paths held as one text that starts with `/`, the
 * root being `/` alone. Joining starts from the existing segments, feeds the pieces of the new
 * text into a small builder and fails on a piece that breaks the rules. The name queries share one
 * split of the last segment, and changing an extension builds on the stem they give. Turning a
 * path into a host path checks each segment again by the host's own rules before appending it.
 */
#include "morvane/syntax/path.hpp"
#include "morvane/utils/display.hpp"

namespace morvane::syntax {
namespace {

std::string quoted_debug(std::string_view text) { return utils::display::quoted(text); }

bool valid_segment(std::string_view s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string_view::npos &&
         s.find('\\') == std::string_view::npos;
}

// The path builder: the text starts at the root and never climbs above it.
class Segments {
 public:
  // Drops everything pushed so far, which is how an absolute text replaces the path it is joined
  // to.
  void root() { text_ = "/"; }
  // Returns false at the root and leaves the text alone. `/a/b` is cut at the slash at 2 to `/a`;
  // for `/a` the slash is at 0, so one character is kept and the root slash survives.
  bool parent() {
    if (text_ == "/") return false;
    const std::size_t slash = text_.rfind('/');
    text_.resize(slash == 0 ? 1 : slash);
    return true;
  }
  void push(std::string_view segment) {
    if (text_ != "/") text_ += '/';
    text_ += segment;
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_ = "/";
};

}  // namespace

std::string RealizeError::message() const {
  return "path contains invalid component `" + quoted_debug(text) + "`";
}

// Empty pieces are kept: `/a//b` gives "", `a`, "", `b`, and an empty text gives one empty piece.
// The results are views into `text` and must not outlive it.
std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
}

std::vector<std::string_view> VirtualPath::segments() const {
  // Splitting an empty text would yield one empty segment, so the root is answered apart with
  // none.
  if (text_ == "/") return {};
  return components(get_without_slash());
}

std::expected<VirtualPath, PathError> VirtualPath::join(std::string_view text) const {
  Segments b;
  for (const auto s : segments()) b.push(s);
  const auto pieces = components(text);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    if (piece.empty()) {
      // An empty first piece of a non-empty text means a leading slash. Other empty pieces, from
      // doubled or trailing slashes, are skipped, and joining an empty text changes nothing.
      if (i == 0 && !text.empty()) b.root();
      continue;
    }
    if (piece == ".") continue;
    if (piece == "..") {
      // Climbing is checked step by step, so from `/a` the text `../../a` fails although it would
      // end below the root again.
      if (!b.parent()) return std::unexpected(PathError::Escapes);
      continue;
    }
    if (piece.find('\\') != std::string_view::npos) return std::unexpected(PathError::Backslash);
    if (piece.find('\0') != std::string_view::npos) return std::unexpected(PathError::Nul);
    b.push(piece);
  }
  return VirtualPath(b.take());
}

std::optional<VirtualPath> VirtualPath::parent() const {
  if (text_ == "/") return std::nullopt;
  const std::size_t slash = text_.rfind('/');
  return VirtualPath(text_.substr(0, slash == 0 ? 1 : slash));
}

namespace {
struct Split {
  std::string_view prefix;
  std::optional<std::string_view> suffix;
};
// The last segment split at its last dot, when the part before the dot is not empty.
std::optional<Split> split_last(std::string_view text) {
  if (text == "/") return std::nullopt;
  const std::string_view last = text.substr(text.rfind('/') + 1);
  const std::size_t dot = last.rfind('.');
  // A leading dot starts a name, not an extension: `.env` is all prefix with no suffix. `a.tar.gz`
  // splits into `a.tar` and `gz`, while `a.` has a suffix that is present but empty.
  if (dot == std::string_view::npos || dot == 0) return Split{last, std::nullopt};
  return Split{last.substr(0, dot), last.substr(dot + 1)};
}
}  // namespace

std::optional<std::string_view> VirtualPath::extension() const {
  const auto s = split_last(text_);
  return s ? s->suffix : std::nullopt;
}

std::optional<std::string_view> VirtualPath::file_stem() const {
  const auto s = split_last(text_);
  if (!s) return std::nullopt;
  return s->prefix;
}

std::expected<VirtualPath, PathError> VirtualPath::with_extension(
    std::string_view extension) const {
  const auto stem = file_stem();
  // The root has no name to change and is returned as it is, before the extension is looked at.
  if (!stem) return *this;
  std::string last(*stem);
  last += '.';
  last += extension;
  if (extension.find('\0') != std::string_view::npos) return std::unexpected(PathError::Nul);
  // Tests the assembled name, so a slash or backslash inside the extension is refused here and
  // cannot add a segment.
  if (!valid_segment(last)) return std::unexpected(PathError::Extension);
  const std::size_t slash = text_.rfind('/');
  return VirtualPath(text_.substr(0, slash + 1) + last);
}

// The base counts as a directory: from `/a/d` to `/a/b/c` the shared `a` is skipped, `d` becomes
// `..`, and the result is `../b/c`. Equal paths give an empty string.
std::string VirtualPath::relative_from(const VirtualPath& base) const {
  const auto a = segments();
  const auto b = base.segments();
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  std::size_t j = 0;
  while (true) {
    const bool has_a = i < a.size();
    const bool has_b = j < b.size();
    if (has_a && has_b && parts.empty() && a[i] == b[j]) {
      ++i, ++j;
    } else if (has_a && !has_b) {
      parts.insert(parts.end(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
      break;
    } else if (!has_a && has_b) {
      parts.push_back("..");
      ++j;
    } else if (has_a && has_b) {
      for (; j < b.size(); ++j) parts.push_back("..");
      parts.insert(parts.end(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
      break;
    } else {
      break;
    }
  }
  std::string out;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out;
}

std::expected<std::filesystem::path, RealizeError> VirtualPath::realize(
    const std::filesystem::path& root) const {
  std::filesystem::path out = root;
  for (const auto segment : segments()) {
    // The system would read only up to the NUL, which may name a parent.
    if (segment.find('\0') != std::string_view::npos)
      return std::unexpected(RealizeError{std::string(segment)});
    const std::filesystem::path piece{std::string(segment)};
    // The host may read one segment as several parts, or as a root name such as a Windows drive,
    // so it is split again by the host's rules.
    std::vector<std::filesystem::path> parts(piece.begin(), piece.end());
    const auto normal = [](const std::filesystem::path& p) {
      return !p.empty() && p != "." && p != ".." && !p.has_root_directory() && !p.has_root_name();
    };
    // Appending a path that has a root can replace `out` instead of extending it, so only a single
    // plain part gets through.
    if (parts.size() == 1 && normal(parts[0])) {
      out /= parts[0];
      continue;
    }
    // Names the whole segment when no single part is to blame, otherwise the first part that is
    // not plain.
    if (parts.empty() || normal(parts[0]))
      return std::unexpected(RealizeError{std::string(segment)});
    return std::unexpected(RealizeError{parts[0].string()});
  }
  return out;
}

}  // namespace morvane::syntax
