// Derived colour roles, theme CSS and colour parsing.
#include "quarnel/themes/theme.hpp"

#include <fmt/format.h>

#include "quarnel/util/utf8.hpp"

namespace quarnel::themes {

// Turns a Theme into CSS text and into concrete colour values. extras() builds one table of roles
// that both outputs walk: theme_css_with_selector() prints each role through role_css(), which
// leaves a fallback as a var() reference for the browser to follow, while resolved_colors() looks
// the same fallback up in the palette and works out highlight strength as an alpha byte. Both
// paths must treat a role alike, so a new RoleSort needs a case in each switch. Roles borrow their
// text from the theme, which must therefore outlive them.
std::string_view text(ThemeKind kind) { return kind == ThemeKind::Dark ? "dark" : "light"; }

std::string_view text(ThemeEffect effect) {
  switch (effect) {
    case ThemeEffect::Grain:
      return "grain";
    case ThemeEffect::Glow:
      return "glow";
    case ThemeEffect::Aurora:
      return "aurora";
    case ThemeEffect::None:
      break;
  }
  return "none";
}

namespace {

// The result points into the optional's own string, so it holds only while that string lives and
// stays unchanged.
std::optional<std::string_view> view(const std::optional<std::string>& o) {
  if (!o) return std::nullopt;
  return std::string_view(*o);
}

// Returns -1 for anything but a hex digit. parse_color() tests for that first, because its later
// arithmetic assumes digits from 0 to 15.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string role_css(const ColorRole& role) {
  switch (role.sort) {
    case RoleSort::Plain:
      return std::string(role.colour.value_or(""));
    case RoleSort::Optional:
      if (role.colour) return std::string(*role.colour);
      return fmt::format("var(--qnv-{})", role.fallback);
    case RoleSort::Highlight:
      // A strength of 30 gives `X 30%, transparent`, which is X at 30% of its own alpha, the same
      // sum with_strength() does in numbers. The cap matters because CSS drops a declaration whose
      // percentage is above 100.
      return fmt::format("color-mix(in srgb, {} {}%, transparent)",
                         role.colour ? *role.colour : std::string_view("var(--qnv-accent)"),
                         std::min<unsigned>(role.strength, 100));
  }
  return {};
}

// A CSS identifier-safe form of the id for the attribute selector's string.
std::string escape_id(std::string_view id) {
  const std::string valid = util::utf8::is_valid(id) ? std::string(id) : util::utf8::lossy(id);
  std::string out;
  std::size_t pos = 0;
  while (pos < valid.size()) {
    const char32_t c = util::utf8::next(valid, pos);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == ':' || c == '_';
    // Other characters become a CSS hex escape, so a quote cannot end the selector's string. The
    // space after the digits closes the escape: `a b` turns into `a\20 b`, and without that space
    // the `b` would be read as a third hex digit.
    if (keep)
      out.push_back(static_cast<char>(c));
    else
      out += fmt::format("\\{:x} ", static_cast<std::uint32_t>(c));
  }
  return out;
}

}  // namespace

// The last column names the palette token used when the colour is unset. It has to exist both as a
// `--qnv-` variable and for by_token(), which answers an unknown token with empty text.
std::vector<ColorRole> Theme::extras() const {
  using enum RoleSort;
  return {
      {"heading", Optional, view(heading), 0, "fg"},
      {"link", Optional, view(link), 0, "accent"},
      {"change-highlight", Highlight, view(ui.change), ui.change_strength, "accent"},
      {"note-highlight", Highlight, view(ui.note), ui.note_strength, "accent"},
      {"find-highlight", Highlight, view(ui.find), ui.find_strength, "accent"},
      {"find-current", Plain, ui.find_current, 0, {}},
      {"find-current-text", Plain, ui.find_current_text, 0, {}},
      {"margin-bar", Optional, view(ui.margin_bar), 0, "accent"},
      {"tab-active", Optional, view(ui.tab_active), 0, "accent"},
      {"card-hover", Optional, view(ui.card_hover), 0, "accent"},
      {"key-bg", Optional, view(ui.key_bg), 0, "surface"},
      {"key-border", Optional, view(ui.key_border), 0, "border"},
      {"annotation-bg", Optional, view(ui.annotation_bg), 0, "accent"},
      {"annotation-text", Optional, view(ui.annotation_text), 0, "bg"},
      {"popover-bg", Optional, view(ui.popover_bg), 0, "bg"},
      {"popover-border", Optional, view(ui.popover_border), 0, "border"},
      {"effect", Optional, view(ui.effect), 0, "accent"},
  };
}

std::vector<ResolvedRole> Theme::resolved_colors() const {
  std::vector<ResolvedRole> out;
  out.reserve(17);
  for (const auto& role : extras()) {
    std::string colour;
    switch (role.sort) {
      case RoleSort::Plain:
        colour = role.colour.value_or("");
        break;
      case RoleSort::Optional:
        colour = role.colour ? std::string(*role.colour)
                             : std::string(themes::by_token(palette, role.fallback));
        break;
      case RoleSort::Highlight:
        colour = with_strength(role.colour ? *role.colour : std::string_view(palette.accent),
                               role.strength);
        break;
    }
    out.push_back({role.name, std::move(colour)});
  }
  return out;
}

std::string Theme::resolved(std::string_view role) const {
  for (auto& r : resolved_colors())
    if (r.name == role) return std::move(r.colour);
  return {};
}

std::string with_strength(std::string_view colour, unsigned strength) {
  const Rgba c = parse_color(colour).value_or(Rgba{0, 0, 0, 255});
  const unsigned percent = std::min(strength, 100u);
  // Non-negative, so adding half before dividing rounds halves away from zero.
  const unsigned alpha = std::min((percent * c.a + 50) / 100, 255u);
  return fmt::format("#{:02x}{:02x}{:02x}{:02x}", c.r, c.g, c.b, alpha);
}

std::string theme_css_with_selector(const Theme& theme, std::string_view selector) {
  const std::string_view kind = text(theme.kind);
  std::optional<std::string_view> accent_var;
  if (theme.system_accent)
    accent_var =
        theme.kind == ThemeKind::Dark ? "--qnv-system-accent-dark" : "--qnv-system-accent-light";

  std::string out;
  out.reserve(4096);
  out += fmt::format("{} {{\n  color-scheme: {};\n", selector, kind);
  out += theme.palette.css_vars(accent_var, "  ");
  out += theme.table.css_vars("  ");
  for (const auto& role : theme.extras())
    out += fmt::format("  --qnv-{}: {};\n", role.name, role_css(role));
  // This block repeats the selector, so it has the same specificity as the rule above and wins
  // only by coming later.
  out += fmt::format(
      "}}\n\n@media (prefers-contrast: more) {{\n  {} {{\n"
      "    --qnv-muted: var(--qnv-fg);\n"
      "    --qnv-border: var(--qnv-fg);\n"
      "    --qnv-key-border: var(--qnv-fg);\n"
      "    --qnv-popover-border: var(--qnv-fg);\n",
      selector);
  if (theme.table_contrast) out += theme.table_contrast->css_vars("    ");
  out += "  }\n}\n";
  return out;
}

std::string theme_css(const Theme& theme) {
  return theme_css_with_selector(theme,
                                 fmt::format(":root[data-qnv-theme=\"{}\"]", escape_id(theme.id)));
}

std::optional<Rgba> parse_color(std::string_view text) {
  if (text.empty() || text[0] != '#') return std::nullopt;
  // Accepts `#rgb`, `#rrggbb` and `#rrggbbaa`; the four-digit form with alpha is refused.
  if (text.size() != 4 && text.size() != 7 && text.size() != 9) return std::nullopt;
  for (const char c : text.substr(1))
    if (hex_value(c) < 0) return std::nullopt;
  if (text.size() == 4) {
    const auto d = [&](std::size_t i) {
      // Multiplying by 17 doubles the digit: `a` is 10, giving 170, which is 0xaa.
      return static_cast<std::uint8_t>(hex_value(text[i]) * 17);
    };
    return Rgba{d(1), d(2), d(3), 255};
  }
  const auto b = [&](std::size_t i) {
    return static_cast<std::uint8_t>(hex_value(text[i]) * 16 + hex_value(text[i + 1]));
  };
  return Rgba{b(1), b(3), b(5), text.size() == 9 ? b(7) : std::uint8_t{255}};
}

}  // namespace quarnel::themes
