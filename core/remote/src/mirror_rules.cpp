/*
 * Decides from names alone which paths of a remote tree belong in a mirror. wanted and
 * is_listed_document first apply the same depth and folder limits, then judge the file name;
 * wanted also admits configuration, data files, review notes and, on request, images. inherited
 * and review_sidecar derive a further path from one already known. Names are compared as given or
 * in ASCII lower case, depending on the rule.
 */
#include "quarnel/remote/mirror_rules.hpp"

#include <array>
#include <filesystem>
#include <vector>

#include "quarnel/util/format.hpp"
#include "quarnel/util/sidecar_names.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::remote {
namespace {

// Only A to Z change, whatever the locale. Bytes of other UTF-8 characters and the length stay the
// same.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

template <std::size_t N>
bool one_of(std::string_view s, const std::array<std::string_view, N>& names) {
  for (const std::string_view n : names)
    if (s == n) return true;
  return false;
}

// Compared with a lower-cased extension, so entries here must be lower case and without the dot.
constexpr std::array<std::string_view, 3> kDataExtensions = {"csv", "tsv", "json"};
constexpr std::array<std::string_view, 13> kImageExtensions = {
    "png",  "jpg",  "jpeg", "gif", "webp", "svg", "avif",
    "heic", "heif", "bmp",  "ico", "tif",  "tiff"};
// Matched exactly, case included: "MkDocs.yml" is not a site configuration.
constexpr std::array<std::string_view, 5> kSiteConfigs = {
    "mkdocs.yml", "mkdocs.yaml", "zensical.toml", "quarnel.yml", ".qnstudio.toml"};
// The project manifests whose version an export may print.
constexpr std::array<std::string_view, 8> kManifests = {
    "pom.xml",    "VERSION",      "Cargo.toml",     "Chart.yaml",
    "Info.plist", "package.json", "pyproject.toml", "gradle.properties"};
constexpr std::array<std::string_view, 7> kSkippedFolders = {
    "build", "target", "vendor", "node_modules", "dist", "__pycache__", "site"};

// Nine components are eight folders and the file. The loop stops before the last one, so a file
// named "build" is not refused as a folder would be.
bool inside_limits(std::span<const std::string> relative) {
  if (relative.empty() || relative.size() > kMaxComponents) return false;
  for (std::size_t i = 0; i + 1 < relative.size(); ++i)
    if (is_skipped_folder(relative[i])) return false;
  return true;
}

// Yields at least one part, an empty one for empty text, which lets inherited call pop_back
// without a test. The parts are views into `s` and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = s.find(sep, start);
    if (end == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
}

// Empty parts and "." are passed over; ".." climbs, and climbing out of the mirror
// gives nothing.
bool walk(std::vector<std::string_view>& into, std::string_view part) {
  if (part.empty() || part == ".") return true;
  if (part == "..") {
    // Refused at once, not balanced later: "../a" fails from the root even if later parts would
    // lead back in.
    if (into.empty()) return false;
    into.pop_back();
    return true;
  }
  into.push_back(part);
  return true;
}

}  // namespace

bool is_skipped_folder(std::string_view name) {
  if (name.empty()) return false;
  return name.front() == '.' || one_of(name, kSkippedFolders);
}

bool is_document_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  const std::string lower = ascii_lower(name);
  // Review notes may carry a document's extension, so they are ruled out before the extension is
  // looked at.
  if (util::is_review_sidecar(lower)) return false;
  const std::size_t dot = lower.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return util::format::is_document_extension(std::string_view(lower).substr(dot + 1));
}

bool is_config(std::string_view name) {
  if (one_of(name, kSiteConfigs) || one_of(name, kManifests)) return true;
  return ascii_lower(name).ends_with(".csproj");
}

bool wanted(std::span<const std::string> relative, Images images) {
  if (!inside_limits(relative)) return false;
  const std::string_view name = relative.back();
  // Must precede the test for a leading dot, or ".qnstudio.toml" would never be fetched.
  if (is_config(name) || is_document_name(name)) return true;
  if (name.starts_with('.')) return false;
  const std::string lower = ascii_lower(name);
  // is_document_name turned these down, so the notes are downloaded although is_listed_document
  // does not list them.
  if (util::is_review_sidecar(lower)) return true;
  const std::size_t dot = lower.rfind('.');
  if (dot == std::string::npos) return false;
  // Only the last extension counts: "data.min.json" is "json". A name without a dot got this far
  // only to be refused, unless it is a configuration such as "VERSION".
  const std::string_view ext = std::string_view(lower).substr(dot + 1);
  return one_of(ext, kDataExtensions) || (images == Images::Want && one_of(ext, kImageExtensions));
}

bool is_listed_document(std::span<const std::string> relative) {
  return inside_limits(relative) && is_document_name(relative.back());
}

std::optional<std::string> inherited(std::string_view config, std::string_view text) {
  constexpr std::string_view kKey = "INHERIT:";
  std::optional<std::string_view> value;
  for (std::string_view line : split(text, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The key has to start the line and match in case; an indented one is passed over. The first
    // match ends the search, whatever its value.
    if (line.starts_with(kKey)) {
      value = line.substr(kKey.size());
      break;
    }
  }
  if (!value) return std::nullopt;
  std::string_view v = util::text::trim(*value, util::text::Space::White);
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (v.size() >= 2 &&
      ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\''))) {
    v = v.substr(1, v.size() - 2);
  }
  // The configuration's own path comes from the remote tree too: it is walked by the same
  // rule, so that no combination of the two leads outside the mirror.
  std::vector<std::string_view> parts;
  std::vector<std::string_view> folder = split(config, '/');
  // Drops the configuration's file name. For "docs/en/mkdocs.yml" the walk starts with "docs",
  // "en"; the value "../base.yml" then removes "en" and gives "docs/base.yml".
  folder.pop_back();
  for (const std::string_view p : folder)
    if (!walk(parts, p)) return std::nullopt;
  for (const std::string_view p : split(v, '/'))
    if (!walk(parts, p)) return std::nullopt;
  // Everything cancelled out, as with ".." in "docs/mkdocs.yml": the tree root itself names no
  // file.
  if (parts.empty()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

std::optional<std::string> review_sidecar(std::string_view document) {
  const std::size_t slash = document.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? document : document.substr(slash + 1);
  if (!is_document_name(name)) return std::nullopt;
  // native() is a std::string on POSIX systems, which this assignment relies on.
  std::string sidecar = util::review_path(std::filesystem::path(std::string(document))).native();
  // The name test looks only at the extension and the first character, so bytes that are not UTF-8
  // can come this far.
  if (!util::utf8::is_valid(sidecar)) return std::nullopt;
  return sidecar;
}

}  // namespace quarnel::remote
