#pragma once
// User theme files ("*.qnstheme.toml"): the forgiving reader, finding a theme by id or
// path, and editable copies of the built-in themes.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/themes/theme.hpp"
#include "quarnel/util/io_error.hpp"

namespace quarnel::themes {

// Why a theme could not be read; `message` is shown to the user as it is.
struct ThemeError {
  std::string message;
  util::failure::Failure failure = util::failure::Failure::Format;
};
inline util::failure::Failure classify(const ThemeError& e) { return e.failure; }

// A problem with one key of a theme file; reading goes on with the base's value.
struct ThemeWarning {
  std::string key;
  std::string message;
  friend bool operator==(const ThemeWarning&, const ThemeWarning&) = default;
};

struct LoadedTheme {
  Theme theme;
  std::vector<ThemeWarning> warnings;
};

// A built-in theme by exact id, else a theme file when the name looks like a path.
std::expected<LoadedTheme, ThemeError> load_theme(std::string_view name);

namespace file {

// Reads at most 64 KiB of a theme file and parses it.
std::expected<LoadedTheme, ThemeError> read_theme_file(const std::filesystem::path& path);

// "Ocean" for ".../Ocean.qnstheme.toml" (any ASCII case), else the ordinary file stem.
std::string theme_file_stem(const std::filesystem::path& path);

// Parses a theme file's text; the theme's id becomes "custom:" + stem.
std::expected<LoadedTheme, ThemeError> parse_theme_file(std::string_view text,
                                                        std::string_view stem);

struct CleanedName {
  std::string name;
  std::vector<std::string> messages;
};
// Drops control and direction-changing characters, trims, and caps at 80 characters.
CleanedName clean_name(std::string_view text);

// Replaces text colours below 3:1 on their background by the base's or by black/white.
void keep_text_readable(Theme& theme, const Theme& base, std::vector<ThemeWarning>& warnings);

// The text of an editable theme file copied from a built-in theme; none for other ids.
std::optional<std::string> duplicate_builtin_theme(std::string_view id);

// A TOML basic string with its quotation marks.
std::string toml_string(std::string_view text);

}  // namespace file
}  // namespace quarnel::themes
