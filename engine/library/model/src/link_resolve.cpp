// Link anchors, cross-document links and their relative URIs.

#include "morvane/library/model/link_resolve.hpp"

#include <vector>

#include "morvane/library/introspection/location_methods.hpp"

namespace morvane::library {

namespace {

// Works out where a link to a document location leads and writes that as a relative URI. The early
// resolver asks the engine and reports failures as errors, while the late one reads a finished
// introspector and answers with an empty optional. Both yield a same-document link when the paths
// agree or neither side has one, and a cross-document link when they differ. The URI is then built
// from the two paths and the anchor. The introspection methods at the end word the warning for
// anchors that keep changing between iterations.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < path.size()) {
    // The min turns "not found" into the end of the path, so the last component is taken too; i
    // then passes the size and the loop ends.
    const std::size_t j = std::min(path.find('/', i), path.size());
    // Empty components are dropped, so "/a//b/" gives "a" and "b", and leading or doubled slashes
    // do not count as steps.
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace

// Skips the shared leading components, climbs once for each one left in dir, then descends into
// the rest of to. From "/a/b" to "/a/c/d.html" one component is shared, which gives "../c/d.html".
// Equal paths give an empty string.
std::string relative_virtual_path(std::string_view dir, std::string_view to) {
  const auto from_parts = components(dir);
  const auto to_parts = components(to);
  std::size_t common = 0;
  while (common < from_parts.size() && common < to_parts.size() &&
         from_parts[common] == to_parts[common])
    ++common;
  std::string out;
  for (std::size_t i = common; i < from_parts.size(); ++i) out += out.empty() ? ".." : "/..";
  for (std::size_t i = common; i < to_parts.size(); ++i) {
    if (!out.empty()) out += '/';
    out += to_parts[i];
  }
  return out;
}

std::string percent_encode_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char ch : path) {
    // A plain char may be signed; without the cast a byte above 0x7F could turn negative and index
    // outside kHex.
    const auto b = static_cast<unsigned char>(ch);
    // The slash is kept so the path's separators survive. Other bytes are encoded one at a time: a
    // space becomes "%20" and the two UTF-8 bytes of "é" become "%C3%A9".
    const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                      b == '-' || b == '.' || b == '/' || b == '_' || b == '~';
    if (keep) {
      out += ch;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

// A link within the document is just "#" and the anchor. Across documents, from
// "/guide/intro.html" to "/guide/setup.html" with anchor "x", the directory is "/guide" and the
// result is "setup.html#x".
StrResult<std::string> ResolvedLink::into_relative_uri() const {
  if (const auto* same = std::get_if<SameDocument>(&v))
    return "#" + std::string(same->anchor.view());
  const auto& cross = std::get<CrossDocument>(v);
  const std::string_view from = cross.from_path.view();
  // The directory is what stands before the last slash, so a path without a slash, or one that is
  // only "/", has nothing to start from and is refused.
  const std::size_t slash = from.rfind('/');
  if (slash == std::string_view::npos || from == "/")
    return std::unexpected(SharedString("containing document has invalid path"));
  // The path up to its last "/", keeping a leading one.
  const std::string_view dir = slash == 0 ? from.substr(0, 1) : from.substr(0, slash);
  std::string out = percent_encode_path(relative_virtual_path(dir, cross.to_path.view()));
  // An empty anchor adds no "#", which leaves a link to the document as a whole.
  if (!cross.anchor.view().empty()) {
    out += '#';
    out += cross.anchor.view();
  }
  return out;
}

// All three questions are asked before the first return, so they are put to the engine even when
// the link turns out to fail.
StrResult<ResolvedLink> EarlyLinkResolver::resolve(Engine& engine, Location target) const {
  const auto own_path = engine.introspect(PathIntrospection{{location, span}});
  const auto target_path = engine.introspect(PathIntrospection{{target, span}});
  const auto anchor = engine.introspect(LinkAnchorIntrospection{target, span});
  if (!anchor) return std::unexpected(SharedString("failed to determine link anchor"));
  if (own_path && !target_path)
    return std::unexpected(SharedString("link destination is not within a document"));
  if (!own_path && target_path)
    return std::unexpected(SharedString("failed to resolve cross-link"));
  // The two checks above leave either both paths present or both absent, which is what makes
  // reading *target_path valid here.
  if (!own_path || *own_path == *target_path)
    return ResolvedLink{ResolvedLink::SameDocument{*anchor}};
  return ResolvedLink{ResolvedLink::CrossDocument{*own_path, *target_path, *anchor}};
}

// An empty result covers each failure alike: no introspector, no anchor, or a path on one side
// only.
std::optional<ResolvedLink> LateLinkResolver::resolve(Location target) const {
  if (introspector == nullptr) return std::nullopt;
  const auto target_path = introspector->path(target);
  const auto anchor = introspector->link_anchor(target);
  if (!anchor) return std::nullopt;
  // Without a current path the target must have none either, and the link then stays inside the
  // one document.
  if (!current_path) {
    if (target_path) return std::nullopt;
    return ResolvedLink{ResolvedLink::SameDocument{*anchor}};
  }
  if (!target_path) return std::nullopt;
  if (*current_path == *target_path) return ResolvedLink{ResolvedLink::SameDocument{*anchor}};
  return ResolvedLink{ResolvedLink::CrossDocument{*current_path, *target_path, *anchor}};
}

SourceDiagnostic LinkAnchorIntrospection::diagnose(const History<Answer>& history) const {
  const auto found = history.final_introspector().query_first(Selector::location(location));
  // The element may be absent from the final iteration, in which case the warning falls back to a
  // generic name.
  const std::string name = found ? std::string(found->elem().name()) : std::string("element");
  auto w = SourceDiagnostic::warning(
      span, SharedString("link anchor assigned to the destination " + name + " did not stabilize"));
  std::array<std::string, kHistoryLength> texts;
  // One text per recorded iteration, in order, so the hint shows how the anchor moved; an
  // iteration without an anchor is still listed.
  for (std::size_t i = 0; i < kHistoryLength; ++i) {
    const Answer& a = history[i].answer;
    texts[i] = a ? std::string(a->view()) : std::string("(no anchor)");
  }
  w.hint(observed_values_hint("anchors", texts));
  return w;
}

void LinkAnchorIntrospection::debug(std::string& out) const {
  out += kName;
  // Only the low 16 bits of the location are printed, which keeps the output short but does not
  // identify a location uniquely.
  out += "(Location(" + std::to_string(location.v.lo & 0xFFFF) + "), " +
         std::to_string(span.into_raw()) + ")";
}

}  // namespace morvane::library
