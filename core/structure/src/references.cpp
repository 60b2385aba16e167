/*
 * Decides whether a link target names a local file and turns it into a path and an optional
 * anchor. resolve_target() trims the target, lets is_local() refuse other schemes, then cuts off
 * fragment and query before decoding. After that check the only scheme it can still meet is file.
 */
#include "quarnel/structure/references.hpp"

#include "quarnel/util/paths.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::structure::references {
namespace {

bool alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Setting bit 0x20 lower-cases an ASCII letter, so "FILE" and "File" match too.
bool is_file_scheme(std::string_view s) {
  return s.size() == 4 && (s[0] | 0x20) == 'f' && (s[1] | 0x20) == 'i' && (s[2] | 0x20) == 'l' &&
         (s[3] | 0x20) == 'e';
}

}  // namespace

// The result views target and leaves out the colon: "mailto:x" gives "mailto", while "docs/a:b"
// stops at the slash and gives nothing.
std::optional<std::string_view> scheme(std::string_view target) {
  // Read up to the first character a scheme cannot hold, which must be the colon: a local
  // path stops at its first slash, where a search for the colon would read it whole.
  if (target.empty() || !alpha(target[0])) return std::nullopt;
  std::size_t colon = 1;
  while (colon < target.size()) {
    const char c = target[colon];
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') break;
    ++colon;
  }
  // A drive letter such as "C:" is no scheme.
  if (colon == target.size() || target[colon] != ':' || colon == 1) return std::nullopt;
  return target.substr(0, colon);
}

bool is_local(std::string_view target) {
  std::string_view t = util::text::trim(target, util::text::Space::Ascii);
  if (t.empty() || t.starts_with('#') || t.starts_with("//")) return false;
  auto s = scheme(t);
  return !s || is_file_scheme(*s);
}

std::optional<LocalTarget> resolve_target(const std::filesystem::path& document,
                                          std::string_view target) {
  std::string_view t = util::text::trim(target, util::text::Space::Ascii);
  if (!is_local(t)) return std::nullopt;
  std::string_view anchor;
  // The fragment is cut before the query, so a '?' after the '#' stays in the anchor.
  if (std::size_t hash = t.find('#'); hash != std::string_view::npos) {
    anchor = t.substr(hash + 1);
    t = t.substr(0, hash);
  }
  t = t.substr(0, t.find('?'));
  if (t.empty()) return std::nullopt;
  if (auto s = scheme(t)) {
    t.remove_prefix(s->size() + 1);
    if (t.starts_with("//localhost")) {
      t.remove_prefix(11);
    } else if (t.starts_with("//")) {
      t.remove_prefix(2);
    }
  }
  // Decoded only after the cuts, so an escaped "%23" or "%3F" stays part of the file name.
  std::filesystem::path path(util::text::percent_decode(t));
  if (!path.is_absolute()) {
    std::filesystem::path parent = document.parent_path();
    path = (parent.empty() ? std::filesystem::path("/") : parent) / path;
  }
  LocalTarget result{util::paths::normalize_path(path), std::nullopt};
  if (!anchor.empty()) {
    std::string decoded = util::text::percent_decode(anchor);
    if (!decoded.empty()) result.anchor = std::move(decoded);
  }
  return result;
}

}  // namespace quarnel::structure::references
