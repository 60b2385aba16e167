#pragma once
// The application's actions that may be exported on the session bus, where any process
// of the user can call them through org.gtk.Actions. Only actions that do nothing a
// caller could not do anyway belong here; everything else lives in widget action groups
// that GApplication does not export.

#include <array>
#include <string_view>

namespace quarnel::app::studio {

inline constexpr std::array<std::string_view, 5> kExportedAppActions = {
    "quit",          // windows and documents are kept; quitting loses nothing
    "preferences",   // shows the settings window; nothing changes until the reader picks
    "start-window",  // shows the Start window; opening anything takes the reader's pick
    "about",         // shows the About window
    "open-folder",   // shows the folder chooser; nothing opens unless the reader picks
};

constexpr bool is_exported_app_action(std::string_view name) {
  for (auto a : kExportedAppActions)
    if (a == name) return true;
  return false;
}

}  // namespace quarnel::app::studio
