#pragma once
// The core's records for reading themes: what the front end lists of a theme, the outcome
// of loading one theme file, and the theme an HTML export embeds.

#include <optional>
#include <string>
#include <vector>

namespace quarnel::app::core_api {

struct ThemeSummary {
  std::string id;
  std::string name;
  std::string kind;  // "light" or "dark"
  std::string effect;
  std::string background;
  std::string text;
  std::string accent;
  bool system_accent = false;
  friend bool operator==(const ThemeSummary&, const ThemeSummary&) = default;
};

// Exactly one of `summary` and `error` is present in what the core returns.
struct ThemeLoad {
  std::optional<ThemeSummary> summary;
  std::string css;
  std::vector<std::string> warnings;
  std::optional<std::string> error;
  friend bool operator==(const ThemeLoad&, const ThemeLoad&) = default;
};

// A reference is a built-in theme id or the path of a theme file; `fixed` set means one
// theme, otherwise the light and dark pair.
struct HtmlReadingTheme {
  std::optional<std::string> fixed;
  std::string light;
  std::string dark;
  friend bool operator==(const HtmlReadingTheme&, const HtmlReadingTheme&) = default;
};

}  // namespace quarnel::app::core_api
