/*
 * Ties each key of a theme file to the place in a Theme that it sets. One ordered table holds the
 * key, its kind and its CSS property, and the lookups search it from front to back. field() finds
 * the row, then picks a slot from the key prefix or from the kind and CSS name, and hands out
 * pointers for reading or writing. resolved_value() goes the other way and gives the colour text a
 * key stands for at present. The remaining functions read values and paths from a parsed TOML
 * document.
 */
#include "file_keys.hpp"

#include <algorithm>

#include "quarnel/util/text.hpp"

namespace quarnel::themes::file {

namespace {
using enum FieldKind;
}

// CSS properties are not unique. The "colors.table" and "colors.table_contrast" rows share theirs,
// and so do a highlight and its strength, so a property alone does not identify a key. The size is
// fixed: a row too many does not compile, while a row too few leaves an empty entry at the end, so
// change the 63 here and in the header together.
const std::array<ThemeFileKey, 63> THEME_FILE_KEYS = {{
    {"version", std::nullopt, {}, {}},
    {"name", std::nullopt, {}, {}},
    {"kind", std::nullopt, {}, "color-scheme"},
    {"base", std::nullopt, {}, {}},
    {"effect", std::nullopt, {}, {}},
    {"min_text_contrast", std::nullopt, {}, {}},
    {"colors.background", Plain, {}, "--qnv-bg"},
    {"colors.text", Plain, {}, "--qnv-fg"},
    {"colors.muted", Plain, {}, "--qnv-muted"},
    {"colors.heading", Follows, "text", "--qnv-heading"},
    {"colors.link", Follows, "accent", "--qnv-link"},
    {"colors.accent", Accent, {}, "--qnv-accent"},
    {"colors.surface", Plain, {}, "--qnv-surface"},
    {"colors.surface_2", Plain, {}, "--qnv-surface-2"},
    {"colors.border", Plain, {}, "--qnv-border"},
    {"colors.effect", Follows, "accent", "--qnv-effect"},
    {"colors.code.keyword", Plain, {}, "--qnv-code-keyword"},
    {"colors.code.string", Plain, {}, "--qnv-code-string"},
    {"colors.code.comment", Plain, {}, "--qnv-code-comment"},
    {"colors.code.number", Plain, {}, "--qnv-code-number"},
    {"colors.code.title", Plain, {}, "--qnv-code-title"},
    {"colors.code.type", Plain, {}, "--qnv-code-type"},
    {"colors.code.tag", Plain, {}, "--qnv-code-tag"},
    {"colors.code.added_bg", Plain, {}, "--qnv-code-added-bg"},
    {"colors.code.removed_bg", Plain, {}, "--qnv-code-removed-bg"},
    {"colors.callouts.note", Plain, {}, "--qnv-note"},
    {"colors.callouts.tip", Plain, {}, "--qnv-tip"},
    {"colors.callouts.important", Plain, {}, "--qnv-important"},
    {"colors.callouts.warning", Plain, {}, "--qnv-warning"},
    {"colors.callouts.caution", Plain, {}, "--qnv-caution"},
    {"colors.table.header", Plain, {}, "--qnv-table-header"},
    {"colors.table.stripe", Plain, {}, "--qnv-table-stripe"},
    {"colors.table.yes", Plain, {}, "--qnv-table-yes"},
    {"colors.table.yes_bg", Plain, {}, "--qnv-table-yes-bg"},
    {"colors.table.no", Plain, {}, "--qnv-table-no"},
    {"colors.table.no_bg", Plain, {}, "--qnv-table-no-bg"},
    {"colors.table.unknown", Plain, {}, "--qnv-table-unknown"},
    {"colors.table.unknown_bg", Plain, {}, "--qnv-table-unknown-bg"},
    {"colors.table_contrast.header", Plain, {}, "--qnv-table-header"},
    {"colors.table_contrast.stripe", Plain, {}, "--qnv-table-stripe"},
    {"colors.table_contrast.yes", Plain, {}, "--qnv-table-yes"},
    {"colors.table_contrast.yes_bg", Plain, {}, "--qnv-table-yes-bg"},
    {"colors.table_contrast.no", Plain, {}, "--qnv-table-no"},
    {"colors.table_contrast.no_bg", Plain, {}, "--qnv-table-no-bg"},
    {"colors.table_contrast.unknown", Plain, {}, "--qnv-table-unknown"},
    {"colors.table_contrast.unknown_bg", Plain, {}, "--qnv-table-unknown-bg"},
    {"colors.highlights.change", Highlight, {}, "--qnv-change-highlight"},
    {"colors.highlights.change_strength", Strength, {}, "--qnv-change-highlight"},
    {"colors.highlights.note", Highlight, {}, "--qnv-note-highlight"},
    {"colors.highlights.note_strength", Strength, {}, "--qnv-note-highlight"},
    {"colors.highlights.find", Highlight, {}, "--qnv-find-highlight"},
    {"colors.highlights.find_strength", Strength, {}, "--qnv-find-highlight"},
    {"colors.highlights.find_current", Plain, {}, "--qnv-find-current"},
    {"colors.highlights.find_current_text", Plain, {}, "--qnv-find-current-text"},
    {"colors.highlights.margin_bar", Follows, "accent", "--qnv-margin-bar"},
    {"colors.material.tab_active", Follows, "accent", "--qnv-tab-active"},
    {"colors.material.card_hover", Follows, "accent", "--qnv-card-hover"},
    {"colors.material.key_bg", Follows, "surface", "--qnv-key-bg"},
    {"colors.material.key_border", Follows, "border", "--qnv-key-border"},
    {"colors.material.annotation_bg", Follows, "accent", "--qnv-annotation-bg"},
    {"colors.material.annotation_text", Follows, "background", "--qnv-annotation-text"},
    {"colors.material.popover_bg", Follows, "background", "--qnv-popover-bg"},
    {"colors.material.popover_border", Follows, "border", "--qnv-popover-border"},
}};

namespace {

// Must name each table used in THEME_FILE_KEYS. Adding a key in a new table means adding the table
// here too.
constexpr std::array<std::string_view, 7> kKnownTables = {
    "colors",         "colors.code",           "colors.callouts",
    "colors.table",   "colors.table_contrast", "colors.highlights",
    "colors.material"};

// The final dot matters: without it "colors.table_contrast.yes" would match this prefix as well
// and end up in the normal table.
constexpr std::string_view kTablePrefix = "colors.table.";
constexpr std::string_view kContrastPrefix = "colors.table_contrast.";

// The optional colour a Follows or Highlight key sets, by its CSS name without "--qnv-".
std::optional<std::string>* optional_slot(Theme& t, std::string_view name) {
  // Each Follows or Highlight row needs a line here. Without one, field() returns a Field whose
  // `optional` is null, and duplicate_builtin_theme() dereferences that pointer.
  if (name == "heading") return &t.heading;
  if (name == "link") return &t.link;
  if (name == "effect") return &t.ui.effect;
  if (name == "change-highlight") return &t.ui.change;
  if (name == "note-highlight") return &t.ui.note;
  if (name == "find-highlight") return &t.ui.find;
  if (name == "margin-bar") return &t.ui.margin_bar;
  if (name == "tab-active") return &t.ui.tab_active;
  if (name == "card-hover") return &t.ui.card_hover;
  if (name == "key-bg") return &t.ui.key_bg;
  if (name == "key-border") return &t.ui.key_border;
  if (name == "annotation-bg") return &t.ui.annotation_bg;
  if (name == "annotation-text") return &t.ui.annotation_text;
  if (name == "popover-bg") return &t.ui.popover_bg;
  if (name == "popover-border") return &t.ui.popover_border;
  return nullptr;
}

// Uses the same names as the highlight colours: "colors.highlights.find" and
// "colors.highlights.find_strength" both become "find-highlight". Only the kind of the row tells
// field() which of the two slots is meant.
std::uint8_t* strength_slot(Theme& t, std::string_view name) {
  if (name == "change-highlight") return &t.ui.change_strength;
  if (name == "note-highlight") return &t.ui.note_strength;
  if (name == "find-highlight") return &t.ui.find_strength;
  return nullptr;
}

std::string* plain_slot(Theme& t, std::string_view name) {
  const auto f = themes::fields(t.palette);
  // fields() and kPaletteTokens run in parallel, so the index of the matching token is also the
  // index of its colour. Reordering one without the other would send colours to the wrong slots.
  for (std::size_t i = 0; i < themes::kPaletteTokens.size(); ++i)
    if (themes::kPaletteTokens[i] == name) return f[i];
  // These two are plain colours too, but they live in the ui part of the theme and not in the
  // palette.
  if (name == "find-current") return &t.ui.find_current;
  if (name == "find-current-text") return &t.ui.find_current_text;
  return nullptr;
}

}  // namespace

// Compares the full dotted key, so "keyword" alone finds nothing. The pointer refers into the
// constant table and stays good.
const ThemeFileKey* find_key(std::string_view key) {
  for (const auto& row : THEME_FILE_KEYS)
    if (row.key == key) return &row;
  return nullptr;
}

bool is_known_table(std::string_view name) {
  return std::find(kKnownTables.begin(), kKnownTables.end(), name) != kKnownTables.end();
}

std::span<const std::string_view> known_tables() { return kKnownTables; }

// For "colors.code.keyword" it steps into "colors", then "code", and returns the value of
// "keyword". The result points into root and lives no longer than root does.
const toml::Value* lookup(const toml::Value& root, std::string_view path) {
  const toml::Value* at = &root;
  while (true) {
    // On the last part no dot is found, and substr(0, npos) then takes all that is left.
    const auto dot = path.find('.');
    at = at->find(path.substr(0, dot));  // nullptr when `at` is no table
    // Ends the loop either at a missing part or at the last one. In both cases `at` already holds
    // the answer.
    if (at == nullptr || dot == std::string_view::npos) return at;
    path.remove_prefix(dot + 1);
  }
}

// "colors.code.tag" becomes "code.tag", and a top-level key such as "name" comes back unchanged.
// The result is a view into the argument.
std::string_view short_key(std::string_view key) {
  constexpr std::string_view prefix = "colors.";
  return key.starts_with(prefix) ? key.substr(prefix.size()) : key;
}

ColourValue colour_value(const toml::Value& value) {
  // A number or a table is not an error here. It gives NotAColour, as does text that does not
  // parse, and the caller decides what to do.
  if (!value.is(toml::Kind::String)) return {};
  const std::string_view text = util::text::trim(value.text, util::text::Space::White);
  // The two words are tested before parse_color() and must match in lower case. Whether a key
  // accepts them is up to the caller, since this function does not know the key.
  if (text == "system") return {ColourValue::Sort::System, {}};
  if (text == "accent") return {ColourValue::Sort::Accent, {}};
  // Keeps the text as written, apart from the trimmed ends, and uses parse_color() only as a test.
  if (parse_color(text)) return {ColourValue::Sort::Colour, std::string(text)};
  return {};
}

// The returned pointers lead into the theme passed in, so they must not outlive it. Those for
// contrast keys also end when table_contrast is reset or replaced.
std::optional<Field> field(Theme& theme, std::string_view key) {
  const ThemeFileKey* row = find_key(key);
  if (row == nullptr || !row->kind) return std::nullopt;
  Field f{*row->kind, row->follows};
  // Both table prefixes are handled before the CSS name is used, because the two tables share
  // their CSS names and only the key tells them apart.
  if (key.starts_with(kTablePrefix)) {
    f.colour = theme.table.by_file_key(key.substr(kTablePrefix.size()));
    return f.colour ? std::optional(f) : std::nullopt;
  }
  if (key.starts_with(kContrastPrefix)) {
    // Does not create the table. A caller that wants to set one of its colours has to fill
    // table_contrast first.
    if (!theme.table_contrast) return std::nullopt;
    f.colour = theme.table_contrast->by_file_key(key.substr(kContrastPrefix.size()));
    return f.colour ? std::optional(f) : std::nullopt;
  }
  // Needs a property starting with "--qnv-", and each row with a kind has one. substr() would
  // throw on a shorter string, so a new colour key must not leave its property empty.
  const std::string_view name = row->css_property.substr(std::string_view("--qnv-").size());
  switch (f.kind) {
    case Plain:
      f.colour = plain_slot(theme, name);
      break;
    case Accent:
      // The accent has two slots, the colour and the flag for the system accent. Both are handed
      // out so that a caller can keep them in step.
      f.colour = &theme.palette.accent;
      f.system_accent = &theme.system_accent;
      break;
    case Follows:
    case Highlight:
      f.optional = optional_slot(theme, name);
      break;
    case Strength:
      f.strength = strength_slot(theme, name);
      break;
  }
  return f;
}

std::string resolved_value(const Theme& theme, std::string_view key) {
  const ThemeFileKey* row = find_key(key);
  std::string_view name;
  // The test leaves name empty for unknown keys and for "kind", whose property is "color-scheme".
  // Those give an empty string below.
  if (row != nullptr && row->css_property.starts_with("--qnv-")) name = row->css_property.substr(6);
  if (name.empty()) return {};
  // Palette colours are read directly, and other names go through the theme's own resolution,
  // which also covers unset colours that follow another. A contrast key gives the same result as
  // its "colors.table" twin, since both have the same name here.
  if (std::find(themes::kPaletteTokens.begin(), themes::kPaletteTokens.end(), name) !=
      themes::kPaletteTokens.end())
    return std::string(themes::by_token(theme.palette, name));
  return theme.resolved(name);
}

}  // namespace quarnel::themes::file
