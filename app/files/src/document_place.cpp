/*
 * Turns a URL string into a show or open action with its path, anchor and broad flag, leaving the
 * parsing to the core API, and converts actions to and from their text names.
 */
#include "quarnel/app/document_place.hpp"

#include "quarnel/app/core_api.hpp"

namespace quarnel::app::files {

std::optional<DeepLink> DeepLink::from(std::string_view url, core_api::CoreApi& core) {
  std::optional<core_api::ParsedDeepLink> parsed = core.parse_deep_link(std::string(url));
  if (!parsed) return std::nullopt;
  switch (parsed->kind) {
    case core_api::ParsedDeepLinkKind::show:
      return DeepLink{Action::show, parsed->path, parsed->anchor, parsed->broad};
    case core_api::ParsedDeepLinkKind::open:
      return DeepLink{Action::open, parsed->path, parsed->anchor, parsed->broad};
    // Parsed correctly but turned down here, so callers see the same nullopt as for a string that
    // fails to parse.
    case core_api::ParsedDeepLinkKind::open_url:
      return std::nullopt;
  }
  return std::nullopt;
}

// The match is exact and case-sensitive: "Show" gives nullopt.
std::optional<DeepLink::Action> deep_link_action(std::string_view raw) {
  if (raw == "show") return DeepLink::Action::show;
  if (raw == "open") return DeepLink::Action::open;
  return std::nullopt;
}

std::string_view raw_value(DeepLink::Action action) {
  return action == DeepLink::Action::show ? "show" : "open";
}

}  // namespace quarnel::app::files
