#pragma once
// Design tokens: the colour palettes every page is drawn with, and their CSS and
// typesetting forms.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::themes {

struct TokenValue {
  std::string_view token;
  std::string_view value;
};

// One "--qnv-<token>: <value>;" line per pair. With a system-accent variable the accent
// line reads "--qnv-accent: var(<variable>, <value>);".
std::string css_var_lines(const std::array<TokenValue, 21>& pairs,
                          std::optional<std::string_view> system_accent, std::string_view indent);
// The table form: "--qnv-table-<token>: <value>;".
std::string css_var_lines(const std::array<TokenValue, 8>& pairs, std::string_view indent);

// Token names: what follows "--qnv-" (or "--qnv-table-") in each field's CSS variable.
inline constexpr std::array<std::string_view, 21> kPaletteTokens = {
    "bg",        "fg",           "muted",         "border",          "surface",     "surface-2",
    "accent",    "code-keyword", "code-string",   "code-comment",    "code-number", "code-title",
    "code-type", "code-tag",     "code-added-bg", "code-removed-bg", "note",        "tip",
    "important", "warning",      "caution"};
inline constexpr std::array<std::string_view, 8> kTableTokens = {
    "stripe", "header", "yes", "yes-bg", "no", "no-bg", "unknown", "unknown-bg"};
// The keys a theme file names table colours by (underscores, not hyphens).
inline constexpr std::array<std::string_view, 8> kTableFileKeys = {
    "stripe", "header", "yes", "yes_bg", "no", "no_bg", "unknown", "unknown_bg"};

// The 21 colours of a reading scheme. `Text` is std::string_view for the static
// defaults (PaletteView) and std::string inside themes (Palette).
template <class Text>
struct BasicPalette {
  Text bg, fg, muted, border, surface, surface_2, accent;
  Text code_keyword, code_string, code_comment, code_number, code_title, code_type, code_tag;
  Text code_added_bg, code_removed_bg;
  Text note, tip, important, warning, caution;

  // The 21 custom-property lines in record order.
  std::string css_vars(std::optional<std::string_view> system_accent,
                       std::string_view indent) const {
    const std::array<std::string_view, 21> values = {
        bg,        fg,           muted,         border,          surface,     surface_2,
        accent,    code_keyword, code_string,   code_comment,    code_number, code_title,
        code_type, code_tag,     code_added_bg, code_removed_bg, note,        tip,
        important, warning,      caution};
    std::array<TokenValue, 21> pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kPaletteTokens[i], values[i]};
    return css_var_lines(pairs, system_accent, indent);
  }
};
using PaletteView = BasicPalette<std::string_view>;
using Palette = BasicPalette<std::string>;

// The 8 colours of rendered tables.
template <class Text>
struct BasicTablePalette {
  Text stripe, header, yes, yes_bg, no, no_bg, unknown, unknown_bg;

  std::string css_vars(std::string_view indent) const {
    const std::array<std::string_view, 8> values = {stripe, header, yes,     yes_bg,
                                                    no,     no_bg,  unknown, unknown_bg};
    std::array<TokenValue, 8> pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kTableTokens[i], values[i]};
    return css_var_lines(pairs, indent);
  }

  // The slot a theme-file key ("yes_bg", not "yes-bg") names, or nullptr.
  Text* by_file_key(std::string_view key) {
    Text* const slots[] = {&stripe, &header, &yes, &yes_bg, &no, &no_bg, &unknown, &unknown_bg};
    for (std::size_t i = 0; i < kTableFileKeys.size(); ++i)
      if (kTableFileKeys[i] == key) return slots[i];
    return nullptr;
  }
};
using TablePaletteView = BasicTablePalette<std::string_view>;
using TablePalette = BasicTablePalette<std::string>;

// The fields in record order, as pointers (const for a const palette).
template <class P>
constexpr auto fields(P& p) {
  return std::array{&p.bg,          &p.fg,           &p.muted,         &p.border,
                    &p.surface,     &p.surface_2,    &p.accent,        &p.code_keyword,
                    &p.code_string, &p.code_comment, &p.code_number,   &p.code_title,
                    &p.code_type,   &p.code_tag,     &p.code_added_bg, &p.code_removed_bg,
                    &p.note,        &p.tip,          &p.important,     &p.warning,
                    &p.caution};
}
template <class T>
constexpr auto table_fields(T& t) {
  return std::array{&t.stripe, &t.header, &t.yes,     &t.yes_bg,
                    &t.no,     &t.no_bg,  &t.unknown, &t.unknown_bg};
}

Palette to_owned(const PaletteView& p);
TablePalette to_owned(const TablePaletteView& t);

// The colour of the palette field whose token name is `token`; empty for an unknown name.
std::string_view by_token(const Palette& p, std::string_view token);

// The default palettes: light is the built-in "paper", dark is "graphite".
extern const PaletteView kLight;
extern const PaletteView kDark;
extern const TablePaletteView kTableLight;
extern const TablePaletteView kTableDark;
extern const TablePaletteView kTableHighContrastLight;
extern const TablePaletteView kTableHighContrastDark;

// The stylesheet of the design tokens (151 lines).
std::string css();

// One typesetting line "#let qnv = (bg: rgb(\"#ffffff\"), ...)" for the PDF export.
template <class Text>
std::string morvane(const BasicPalette<Text>& p) {
  std::string out = "#let qnv = (";
  const auto f = fields(p);
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (i != 0) out += ", ";
    for (const char c : kPaletteTokens[i]) out.push_back(c == '-' ? '_' : c);
    out += ": rgb(\"";
    out += *f[i];
    out += "\")";
  }
  out += ")\n";
  return out;
}

}  // namespace quarnel::themes
