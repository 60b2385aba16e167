#pragma once
// A document to show and where in it, and the app's deep links of the "show" and "open"
// forms. The deep-link grammar (scheme, parameters, percent-decoding) is the core's; a
// DeepLink only carries what the core parsed.

#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/url.hpp"

namespace quarnel::app::core_api {
class CoreApi;
}  // namespace quarnel::app::core_api

namespace quarnel::app::files {

struct DocumentPlace {
  Url url;
  std::optional<std::string> anchor;
  // The document takes the place of the one in the window that asked.
  bool replaces = false;
  friend bool operator==(const DocumentPlace&, const DocumentPlace&) = default;
};

struct DeepLink {
  enum class Action { show, open };

  Action action = Action::show;
  std::string path;
  std::optional<std::string> anchor;
  // The link marks its folder as broad: granting it asks the user first.
  bool broad = false;

  // None for text the core does not parse as a deep link, and for the form that opens a
  // remote URL: a DeepLink never carries one.
  static std::optional<DeepLink> from(std::string_view url, core_api::CoreApi& core);

  friend bool operator==(const DeepLink&, const DeepLink&) = default;
};

// "show" and "open" exactly; any other text (another letter case too) gives none.
std::optional<DeepLink::Action> deep_link_action(std::string_view raw);
std::string_view raw_value(DeepLink::Action action);

}  // namespace quarnel::app::files
