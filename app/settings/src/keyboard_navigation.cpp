/*
 * Turns the stored choices of a keymap and of a key sequence timeout into raw names, titles,
 * milliseconds and the keymap data asked from the core. A stored string is compared with raw_value
 * over the list of choices, so one switch defines the words for both directions. What matches
 * nothing falls back to off or to one second. While the keymap choice is off, the core is not
 * called.
 */
#include "quarnel/app/keyboard_navigation.hpp"

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"

namespace quarnel::app::settings {

std::string_view raw_value(KeyboardNavigationSetting s) {
  switch (s) {
    case KeyboardNavigationSetting::off:
      return "off";
    case KeyboardNavigationSetting::vim:
      return "vim";
    case KeyboardNavigationSetting::emacs:
      return "emacs";
  }
  // Reached only by a number cast to the enum that none of the cases names.
  return "off";
}

std::string_view title(KeyboardNavigationSetting s) {
  switch (s) {
    case KeyboardNavigationSetting::off:
      return "Off";
    case KeyboardNavigationSetting::vim:
      return "Vim";
    case KeyboardNavigationSetting::emacs:
      return "Emacs";
  }
  return "Off";
}

// The match is exact, so "Vim" finds nothing. A new choice must be in kKeyboardNavigationSettings
// too, or its stored word is read as unknown.
std::optional<KeyboardNavigationSetting> keyboard_navigation_from_raw(std::string_view raw) {
  for (auto s : kKeyboardNavigationSettings)
    if (raw_value(s) == raw) return s;
  return std::nullopt;
}

KeyboardNavigationSetting saved_keyboard_navigation(const DefaultsStore& defaults) {
  return keyboard_navigation_from_raw(
             defaults.string(defaults::key::keyboard_navigation).value_or(""))
      .value_or(KeyboardNavigationSetting::off);
}

std::optional<std::string> keymap_json(KeyboardNavigationSetting s, core_api::CoreApi& core) {
  if (s == KeyboardNavigationSetting::off) return std::nullopt;
  std::string json = core.keymap_json(std::string(raw_value(s)));
  // An empty answer counts as no keymap, so callers see nullopt both for off and for a core that
  // has nothing.
  if (json.empty()) return std::nullopt;
  return json;
}

std::vector<core_api::KeyHelpGroup> key_help(KeyboardNavigationSetting s, core_api::CoreApi& core) {
  if (s == KeyboardNavigationSetting::off) return {};
  return core.keymap_help(std::string(raw_value(s)));
}

std::string summary(KeyboardNavigationSetting s, core_api::CoreApi& core) {
  if (s == KeyboardNavigationSetting::off)
    return "Arrows, Page Up, Page Down and Space scroll as usual. Choose Vim or Emacs to move, search and jump "
           "with their keys.";
  return core.keymap_description(std::string(raw_value(s)));
}

std::string_view raw_value(KeySequenceTimeout t) {
  switch (t) {
    case KeySequenceTimeout::one:
      return "1";
    case KeySequenceTimeout::two:
      return "2";
    case KeySequenceTimeout::four:
      return "4";
    case KeySequenceTimeout::never:
      return "never";
  }
  return "1";
}

std::string_view title(KeySequenceTimeout t) {
  switch (t) {
    case KeySequenceTimeout::one:
      return "1 second";
    case KeySequenceTimeout::two:
      return "2 seconds";
    case KeySequenceTimeout::four:
      return "4 seconds";
    case KeySequenceTimeout::never:
      return "Until the next key";
  }
  return "1 second";
}

std::optional<KeySequenceTimeout> key_sequence_timeout_from_raw(std::string_view raw) {
  for (auto t : kKeySequenceTimeouts)
    if (raw_value(t) == raw) return t;
  return std::nullopt;
}

std::int64_t milliseconds(KeySequenceTimeout t) {
  switch (t) {
    case KeySequenceTimeout::one:
      return 1000;
    case KeySequenceTimeout::two:
      return 2000;
    case KeySequenceTimeout::four:
      return 4000;
    case KeySequenceTimeout::never:
      // Zero stands for no limit, not for an immediate one, as the title "Until the next key"
      // shows.
      return 0;
  }
  return 1000;
}

// The stored word names a choice and is not parsed as a number: "2" gives 2000, while "3" matches
// no choice and gives 1000.
std::int64_t saved_key_timeout_ms(const DefaultsStore& defaults) {
  const auto t = key_sequence_timeout_from_raw(
      defaults.string(defaults::key::key_sequence_timeout).value_or(""));
  return milliseconds(t.value_or(KeySequenceTimeout::one));
}

}  // namespace quarnel::app::settings
