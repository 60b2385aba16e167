#pragma once
// Which reading theme a preview shows: one fixed theme or a light/dark pair, a separate
// theme while presenting, and fallbacks for themes that no longer exist.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::app::settings {

class DefaultsStore;

namespace reading_theme {
inline constexpr std::string_view kDefaultLight = "paper";
inline constexpr std::string_view kDefaultDark = "graphite";
inline constexpr std::string_view kAuto = "auto";
inline constexpr std::string_view kSamePresentTheme = "same";
}  // namespace reading_theme

struct AutoThemePair {
  std::string light{reading_theme::kDefaultLight};
  std::string dark{reading_theme::kDefaultDark};
  friend bool operator==(const AutoThemePair&, const AutoThemePair&) = default;
};

// Either a light/dark pair (auto) or one fixed theme.
struct ReadingThemeChoice {
  std::optional<std::string> fixed;  // none: auto with `pair`
  AutoThemePair pair;
  friend bool operator==(const ReadingThemeChoice&, const ReadingThemeChoice&) = default;

  static ReadingThemeChoice automatic(AutoThemePair p) { return {std::nullopt, std::move(p)}; }
  static ReadingThemeChoice fixed_theme(std::string id) { return {std::move(id), {}}; }

  static ReadingThemeChoice saved(const DefaultsStore& defaults);
  static AutoThemePair saved_auto_pair(const DefaultsStore& defaults);
  // None for "same": the reading theme applies while presenting too.
  static std::optional<std::string> saved_present(const DefaultsStore& defaults);
};

// Whether a theme id can be shown.
using ThemeExists = std::function<bool(const std::string& id)>;

namespace reading_theme {
// The theme to show; none when the default pair applies (the page's own themes).
std::optional<std::string> resolve(const DefaultsStore& defaults, bool appearance_is_dark,
                                   bool presenting, const ThemeExists& exists);
std::optional<std::string> resolve(const ReadingThemeChoice& choice, const AutoThemePair& auto_pair,
                                   const std::optional<std::string>& present,
                                   bool appearance_is_dark, bool presenting,
                                   const ThemeExists& exists);
// What an export follows: a fixed theme that exists, else a pair of existing or default ids.
ReadingThemeChoice export_choice(const DefaultsStore& defaults, const ThemeExists& exists);
ReadingThemeChoice export_choice(const ReadingThemeChoice& choice, const AutoThemePair& auto_pair,
                                 const ThemeExists& exists);
}  // namespace reading_theme

}  // namespace quarnel::app::settings
