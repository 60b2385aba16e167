#pragma once
// The vocabulary of theme files: every key in its fixed order, the tables they sit in,
// and the theme slot each colour key sets.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarnel/themes/theme.hpp"
#include "quarnel/toml/toml.hpp"

namespace quarnel::themes::file {

// How the value of a "colors." key is applied.
enum class FieldKind {
  Plain,      // a colour
  Follows,    // an optional colour; unset follows another colour
  Accent,     // the accent colour or "system"
  Highlight,  // an optional colour or "accent"
  Strength,   // a percentage 1..100
};

struct ThemeFileKey {
  std::string_view key;           // dotted from the top of the document
  std::optional<FieldKind> kind;  // none for the top-level keys
  std::string_view follows;       // Follows only: "accent", "text", "background", ...
  std::string_view css_property;  // "--qnv-bg", "color-scheme" or empty
};

// All 63 keys; their order is the order colour keys are applied, warned about and written.
extern const std::array<ThemeFileKey, 63> THEME_FILE_KEYS;

const ThemeFileKey* find_key(std::string_view key);
bool is_known_table(std::string_view name);

// "colors", "colors.code", "colors.callouts", "colors.table", "colors.table_contrast",
// "colors.highlights", "colors.material".
std::span<const std::string_view> known_tables();

// The value at a dotted path, descending one table per part; nullptr when absent.
const toml::Value* lookup(const toml::Value& root, std::string_view path);

// The key without a leading "colors." (named `short` in the format's vocabulary).
std::string_view short_key(std::string_view key);

struct ColourValue {
  enum class Sort { NotAColour, System, Accent, Colour };
  Sort sort = Sort::NotAColour;
  std::string colour;  // Colour only: the trimmed text
};
ColourValue colour_value(const toml::Value& value);

// The slot of a theme that a colour key sets.
struct Field {
  FieldKind kind = FieldKind::Plain;
  std::string_view follows;
  std::string* colour = nullptr;                   // Plain, Accent
  std::optional<std::string>* optional = nullptr;  // Follows, Highlight
  std::uint8_t* strength = nullptr;                // Strength
  bool* system_accent = nullptr;                   // Accent
};
// None for keys that are not colour keys, and for contrast-table keys while the theme
// has no contrast table.
std::optional<Field> field(Theme& theme, std::string_view key);

// The colour text the theme currently gives a key (palette value or resolved role).
std::string resolved_value(const Theme& theme, std::string_view key);

}  // namespace quarnel::themes::file
