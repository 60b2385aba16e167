#pragma once
// Reading themes: the record, the built-in list, the derived colour roles, theme CSS and
// colour parsing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/themes/tokens.hpp"

namespace quarnel::themes {

using themes::Palette;
using themes::PaletteView;
using themes::TablePalette;
using themes::TablePaletteView;

enum class ThemeKind : std::uint8_t { Light = 0, Dark = 1 };
enum class ThemeEffect : std::uint8_t { None = 0, Grain = 1, Glow = 2, Aurora = 3 };

std::string_view text(ThemeKind kind);      // "light", "dark"
std::string_view text(ThemeEffect effect);  // "none", "grain", "glow", "aurora"

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Highlight and interface colours; an absent optional colour follows a palette colour.
struct UiColors {
  std::string find_current;
  std::string find_current_text;
  std::optional<std::string> find;  // follows accent
  std::uint8_t find_strength = 0;
  std::optional<std::string> change;  // follows accent
  std::uint8_t change_strength = 0;
  std::optional<std::string> note;  // follows accent
  std::uint8_t note_strength = 0;
  std::optional<std::string> margin_bar, tab_active, card_hover;  // follow accent
  std::optional<std::string> key_bg;                              // follows surface
  std::optional<std::string> key_border;                          // follows border
  std::optional<std::string> annotation_bg;                       // follows accent
  std::optional<std::string> annotation_text, popover_bg;         // follow bg
  std::optional<std::string> popover_border;                      // follows border
  std::optional<std::string> effect;                              // follows accent
};

enum class RoleSort { Plain, Optional, Highlight };

// One derived colour role, the CSS variable "--qnv-" + name.
struct ColorRole {
  std::string_view name;
  RoleSort sort = RoleSort::Plain;
  std::optional<std::string_view> colour;  // the stored colour; absent: follows `fallback`
  std::uint8_t strength = 0;               // Highlight only, a percentage
  std::string_view fallback;               // palette token followed ("accent", "fg", ...)
};

struct ResolvedRole {
  std::string_view name;
  std::string colour;
};

struct Theme {
  std::string id;
  std::string name;
  Palette palette;
  TablePalette table;
  UiColors ui;
  std::optional<TablePalette> table_contrast;
  std::optional<std::string> heading;  // follows fg
  std::optional<std::string> link;     // follows accent
  double min_text_contrast = 4.5;
  ThemeKind kind = ThemeKind::Light;
  bool system_accent = false;
  ThemeEffect effect = ThemeEffect::None;

  // The 17 roles in their fixed order.
  std::vector<ColorRole> extras() const;
  // The same roles as colour texts: a follower takes the palette value, a highlight
  // becomes "#rrggbbaa" with the strength folded into the alpha.
  std::vector<ResolvedRole> resolved_colors() const;
  // The resolved colour of one role; empty for a name no role has.
  std::string resolved(std::string_view role) const;
};

struct Identity {
  std::string_view id;
  std::string_view name;
  ThemeKind kind = ThemeKind::Light;
  ThemeEffect effect = ThemeEffect::None;
};

struct Highlights {
  std::string_view find;
  std::uint8_t find_strength = 0;
  std::string_view find_current;
  std::string_view find_current_text;
  std::uint8_t change_strength = 0;
  std::uint8_t note_strength = 0;
};

Theme theme(const Identity& identity, const PaletteView& palette, const TablePaletteView& table,
            std::optional<std::string_view> heading, std::optional<std::string_view> link,
            const Highlights& highlights);

// The 11 built-in themes in list order, built once and shared read-only.
const std::vector<Theme>& builtin();
// The built-in theme with exactly this id, or nullptr.
const Theme* builtin_theme(std::string_view id);

// A theme's CSS under `selector` (58 lines, 66 with a contrast table).
std::string theme_css_with_selector(const Theme& theme, std::string_view selector);
// The same under ":root[data-qnv-theme=\"<escaped id>\"]".
std::string theme_css(const Theme& theme);

// "#rgb", "#rrggbb" or "#rrggbbaa" (hex digits in either case, nothing trimmed).
std::optional<Rgba> parse_color(std::string_view text);

// "#rrggbbaa" of `colour` (or black when it does not parse) with its alpha scaled by
// min(strength, 100) percent, halves rounded away from zero.
std::string with_strength(std::string_view colour, unsigned strength);

}  // namespace quarnel::themes
