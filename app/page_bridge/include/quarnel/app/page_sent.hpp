#pragma once
// What the controller last sent its page, so that a setting that did not change is not
// sent again. Every field starts empty: nothing sent yet.

#include <map>
#include <optional>
#include <string>

#include "quarnel/app/appearance.hpp"
#include "quarnel/app/keyboard_navigation.hpp"

namespace quarnel::app::page_bridge {

// The theme the page shows: the library's summary fields and the theme's CSS.
struct ThemePayload {
  std::string id;
  std::string kind;
  std::string css;
  std::string effect;
  friend bool operator==(const ThemePayload&, const ThemePayload&) = default;
};

struct PageSent {
  std::optional<std::map<std::string, std::string>> reading;
  std::optional<std::map<std::string, bool>> code_options;
  std::optional<std::map<std::string, bool>> tables;
  std::optional<settings::DisplayFlags> display;
  // Two levels: empty (nothing sent) or a sent payload that may itself be absent (null sent).
  std::optional<std::optional<ThemePayload>> theme;
  std::optional<bool> pill;
  std::optional<settings::ChangeHighlightSetting> change_hold;
  std::optional<settings::KeyboardNavigationSetting> keymap;

  // Whether the caller must send `value`: an empty field, a different value or `force`
  // store it and answer true; an equal value leaves the field alone and answers false.
  template <class T>
  static bool changed(std::optional<T>& field, T value, bool force) {
    if (!force && field && *field == value) return false;
    field = std::move(value);
    return true;
  }
};

}  // namespace quarnel::app::page_bridge
