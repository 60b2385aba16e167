#pragma once
// What the sanitiser and the finishing pass look up in other modules' vocabularies.
// The keys table, the icon archive and the tab exporter live in modules above this one;
// the render hands its own set to the configurations it builds. Without them the safe
// defaults hold: no key name is known, no icon is found and tab groups are written in
// their plain form.

#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "quarnel/html/layout.hpp"

namespace quarnel::html {

struct Services {
  // A name of the key table (exact, case-sensitive).
  bool (*is_key_name)(std::string_view name) = nullptr;
  // 1 to 100 bytes of "a" to "z", "0" to "9" and "-".
  bool (*valid_icon_name)(std::string_view name) = nullptr;
  // 1 to 4 ASCII digits, the first not "0".
  bool (*valid_annotation_number)(std::string_view text) = nullptr;
  // The SVG text of an icon, by icon name.
  std::function<std::optional<std::string>(std::string_view name)> icon_svg;
  // Writes a page's layout tokens in the static form of the standalone page; the set
  // holds the ids the page already uses.
  std::function<void(std::span<const html::LayoutToken> tokens,
                     std::set<std::string, std::less<>>& ids, std::string& out)>
      tabs_export;
};

// The services with every unset entry at its default.
Services with_defaults(Services services);

// Installs the services for the shared sanitiser configurations and the finishing pass.
// Returns false (and changes nothing) once a shared configuration has been built.
bool install_services(Services services);

// The installed services (the defaults when none were installed).
const Services& services();

bool default_valid_icon_name(std::string_view name);
bool default_valid_annotation_number(std::string_view text);

}  // namespace quarnel::html
