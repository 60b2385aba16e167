#pragma once
// Which key style drives the preview page, what the page and the settings receive for it,
// and how long the page waits for the next key of a sequence.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/core_keymap.hpp"

namespace quarnel::app::core_api {
class CoreApi;
}  // namespace quarnel::app::core_api

namespace quarnel::app::settings {

class DefaultsStore;

enum class KeyboardNavigationSetting { off, vim, emacs };
inline constexpr std::array<KeyboardNavigationSetting, 3> kKeyboardNavigationSettings = {
    KeyboardNavigationSetting::off, KeyboardNavigationSetting::vim,
    KeyboardNavigationSetting::emacs};

// The raw value doubles as the keymap style the core knows.
std::string_view raw_value(KeyboardNavigationSetting s);
std::string_view title(KeyboardNavigationSetting s);
std::optional<KeyboardNavigationSetting> keyboard_navigation_from_raw(std::string_view raw);
// "keyboardNavigation", off when absent or unrecognised.
KeyboardNavigationSetting saved_keyboard_navigation(const DefaultsStore& defaults);

// None for off, and for a style whose keymap the core gives as empty text.
std::optional<std::string> keymap_json(KeyboardNavigationSetting s, core_api::CoreApi& core);
std::vector<core_api::KeyHelpGroup> key_help(KeyboardNavigationSetting s, core_api::CoreApi& core);
std::string summary(KeyboardNavigationSetting s, core_api::CoreApi& core);

enum class KeySequenceTimeout { one, two, four, never };
inline constexpr std::array<KeySequenceTimeout, 4> kKeySequenceTimeouts = {
    KeySequenceTimeout::one, KeySequenceTimeout::two, KeySequenceTimeout::four,
    KeySequenceTimeout::never};
std::string_view raw_value(KeySequenceTimeout t);
std::string_view title(KeySequenceTimeout t);
std::optional<KeySequenceTimeout> key_sequence_timeout_from_raw(std::string_view raw);
// 0 waits for the next key however long it takes.
std::int64_t milliseconds(KeySequenceTimeout t);
// "keyboard.sequenceTimeout" in milliseconds: 1000 when absent or unrecognised.
std::int64_t saved_key_timeout_ms(const DefaultsStore& defaults);

}  // namespace quarnel::app::settings
