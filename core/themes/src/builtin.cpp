// The 11 built-in reading themes.
#include "quarnel/themes/theme.hpp"

#include <array>

namespace quarnel::themes {

namespace {

// One row of the compile-time table. It holds only views of string literals, so the table needs no
// allocation. build() turns each row into a full Theme through theme(). Rows are filled by
// position, so a new member must go in at the same place in each row below.
struct BuiltinRow {
  // Serves as the lookup key of builtin_theme() and as the switch for the special cases in
  // build(). It must be unique, because the lookup stops at the first match, and renaming one of
  // the four ids named in build() drops that theme's special settings.
  std::string_view id;
  std::string_view name;
  ThemeKind kind;
  ThemeEffect effect;
  // Twenty-one colours matched by position alone. Two swapped strings still compile and only show
  // up as wrong colours, so check the order against PaletteView when editing a row.
  PaletteView palette;
  TablePaletteView table;
  // nullopt leaves the heading colour unset, and headings then follow the text colour, as the
  // "colors.heading" row of THEME_FILE_KEYS states.
  std::optional<std::string_view> heading;
  // nullopt lets links follow the accent. The two rows that leave it out, "paper" and "graphite",
  // are also the ones build() gives the system accent, so their links are not pinned to a fixed
  // colour.
  std::optional<std::string_view> link;
  Highlights highlights;
};

// "paper" and "graphite" carry the default palettes of the design tokens.
constexpr BuiltinRow kBuiltinRows[] = {
    {"paper",
     "Paper",
     ThemeKind::Light,
     ThemeEffect::None,
     PaletteView{"#ffffff", "#1d1d1f", "#6e6e73", "#d2d2d7", "#f5f5f7", "#e8e8ed", "#0a66d8",
                 "#cf222e", "#0a3069", "#68717a", "#0550ae", "#8250df", "#953800", "#116329",
                 "#dafbe1", "#ffebe9", "#0969da", "#1a7f37", "#8250df", "#9a6700", "#cf222e"},
     TablePaletteView{"#f6f6f8", "#ebebf0", "#116329", "#dafbe1", "#a40e26", "#ffebe9", "#57606a",
                      "#eaeef2"},
     std::nullopt,
     std::nullopt,
     {"#ffb000", 70, "#b8400e", "#ffffff", 38, 43}},
    {"sepia",
     "Sepia",
     ThemeKind::Light,
     ThemeEffect::Grain,
     PaletteView{"#f6efe2", "#3b2f22", "#796955", "#dfd2bb", "#efe5d3", "#e6d9c2", "#a15a1a",
                 "#8b3a62", "#7a5a00", "#72644f", "#9a4b16", "#2f6b5a", "#7a4a12", "#3d6b2a",
                 "#e1ebcf", "#f6dccf", "#2f5f8a", "#3d6b2a", "#7b4a8c", "#8a5a00", "#a3341f"},
     TablePaletteView{"#f1e8d8", "#e9dcc5", "#2f6b2a", "#e1ebcf", "#9b2c1c", "#f6dccf", "#5f5240",
                      "#e9dfcc"},
     "#2a1f14",
     "#9a4b16",
     {"#ffb000", 90, "#b8400e", "#ffffff", 35, 40}},
    {"sage",
     "Sage",
     ThemeKind::Light,
     ThemeEffect::None,
     PaletteView{"#f1f3ea", "#2c3326", "#65715d", "#d3d9c4", "#e6eadb", "#dce1cd", "#4f7834",
                 "#7b4a8c", "#8a5a12", "#626b5a", "#9a4b16", "#2f6475", "#6b5a12", "#2f6b2a",
                 "#dbe8cc", "#f3dcd2", "#2f6475", "#3c6e3a", "#7b4a8c", "#8a5a12", "#a3341f"},
     TablePaletteView{"#e9ecdf", "#dde2cf", "#2f6b2a", "#dbe8cc", "#9b2c1c", "#f3dcd2", "#4f5a47",
                      "#e1e5d6"},
     "#1f2619",
     "#3c6e3a",
     {"#ffb000", 85, "#b8400e", "#ffffff", 36, 41}},
    {"high-contrast-light",
     "High Contrast Light",
     ThemeKind::Light,
     ThemeEffect::None,
     PaletteView{"#ffffff", "#000000", "#1a1a1a", "#000000", "#f0f0f0", "#e0e0e0", "#0000d6",
                 "#7a0077", "#9b0000", "#3d3d3d", "#00449e", "#004d55", "#6b3a00", "#005c1a",
                 "#c8f0c8", "#ffd0d0", "#0000d6", "#005c1a", "#6a00a8", "#7a4a00", "#b00000"},
     TablePaletteView{"#ebebeb", "#d6d6d6", "#004d00", "#c8f0c8", "#8a0000", "#ffd0d0", "#000000",
                      "#e0e0e0"},
     "#000000",
     "#0000d6",
     {"#ffb000", 70, "#b8400e", "#ffffff", 24, 29}},
    {"graphite",
     "Graphite",
     ThemeKind::Dark,
     ThemeEffect::None,
     PaletteView{"#1e1e1f", "#e8e8ea", "#a1a1a6", "#3a3a3d", "#2a2a2d", "#36363a", "#5aa2ff",
                 "#ff7b72", "#a5d6ff", "#8b949e", "#79c0ff", "#d2a8ff", "#ffa657", "#7ee787",
                 "#033a16", "#67060c", "#4493f8", "#3fb950", "#ab7df8", "#d29922", "#f85149"},
     TablePaletteView{"#252527", "#303034", "#7ee787", "#0f2e18", "#ff8182", "#3d1214", "#b1bac4",
                      "#2d3139"},
     std::nullopt,
     std::nullopt,
     {"#ffd60a", 22, "#ff9f0a", "#000000", 34, 39}},
    {"midnight",
     "Midnight",
     ThemeKind::Dark,
     ThemeEffect::None,
     PaletteView{"#0f1729", "#dbe4f3", "#8b9ab8", "#25324f", "#16213a", "#1e2b48", "#38bdf8",
                 "#c792ea", "#9ece6a", "#7b8aa0", "#ff9e64", "#7dcfff", "#2ac3de", "#f7768e",
                 "#16301f", "#3a1626", "#38bdf8", "#9ece6a", "#c792ea", "#e0af68", "#f7768e"},
     TablePaletteView{"#131d34", "#172440", "#9ece6a", "#16301f", "#ff8b9a", "#3a1626", "#b4c0d6",
                      "#1d2840"},
     "#ffffff",
     "#5cc8ff",
     {"#ffd60a", 22, "#ff9f0a", "#000000", 25, 30}},
    {"ember",
     "Ember",
     ThemeKind::Dark,
     ThemeEffect::None,
     PaletteView{"#1c1712", "#eadfce", "#a3927b", "#3a3027", "#261f18", "#312820", "#f59e0b",
                 "#f7768e", "#e0af68", "#96866e", "#ff9e64", "#9ccfd8", "#d7c08a", "#b5d98a",
                 "#22301a", "#3d1a14", "#9ccfd8", "#b5d98a", "#d7a6e8", "#f59e0b", "#ff7b6b"},
     TablePaletteView{"#221c16", "#2e251c", "#b5d98a", "#22301a", "#ff8f80", "#3d1a14", "#c9b9a0",
                      "#2c241b"},
     "#ffe9c7",
     "#ffb35c",
     {"#ffd60a", 22, "#ff9f0a", "#000000", 25, 30}},
    {"fjord",
     "Fjord",
     ThemeKind::Dark,
     ThemeEffect::None,
     PaletteView{"#2b303b", "#d8dee9", "#8f99ab", "#434c5e", "#333a47", "#3b4252", "#81a1c1",
                 "#bc9ab6", "#a3be8c", "#9da5b2", "#d5947f", "#8fbcbb", "#88c0d0", "#d4949a",
                 "#36443a", "#4a3238", "#88c0d0", "#a3be8c", "#b48ead", "#ebcb8b", "#d08770"},
     TablePaletteView{"#30353f", "#3b4252", "#a3be8c", "#36443a", "#e8939a", "#4a3238", "#d8dee9",
                      "#3e4555"},
     "#eceff4",
     "#88c0d0",
     {"#ffd60a", 22, "#ff9f0a", "#000000", 29, 34}},
    {"high-contrast-dark",
     "High Contrast Dark",
     ThemeKind::Dark,
     ThemeEffect::None,
     PaletteView{"#000000", "#ffffff", "#e6e6e6", "#ffffff", "#141414", "#262626", "#ffd60a",
                 "#ff9de2", "#ffb38a", "#c8c8c8", "#9ecbff", "#7fffd4", "#ffe08a", "#7dff9a",
                 "#002a0c", "#3a0000", "#7fd4ff", "#7dff9a", "#e0a8ff", "#ffd60a", "#ff8a8a"},
     TablePaletteView{"#1a1a1a", "#333333", "#7dff9a", "#002a0c", "#ffa3a3", "#3a0000", "#ffffff",
                      "#262626"},
     "#ffffff",
     "#ffd60a",
     {"#ffd60a", 26, "#ff9f0a", "#000000", 25, 30}},
    {"terminal",
     "Terminal",
     ThemeKind::Dark,
     ThemeEffect::Glow,
     PaletteView{"#06100a", "#c8f7d0", "#6fa77c", "#173a22", "#0b1a10", "#11261a", "#22e06b",
                 "#7affc1", "#e8ff7a", "#598d66", "#ffcf5c", "#5de4ff", "#a8ffb8", "#5dff8f",
                 "#0f2e18", "#2e0f0f", "#5de4ff", "#5dff8f", "#c8a8ff", "#e8ff7a", "#ff8f8f"},
     TablePaletteView{"#0a1a10", "#10261a", "#5dff8f", "#0f2e18", "#ff8f8f", "#2e0f0f", "#a8d8b2",
                      "#13241a"},
     "#5dff8f",
     "#5dff8f",
     {"#ffd60a", 22, "#ff9f0a", "#000000", 24, 29}},
    {"aurora",
     "Aurora",
     ThemeKind::Dark,
     ThemeEffect::Aurora,
     PaletteView{"#120f24", "#e4defa", "#9a90c2", "#2e2852", "#1b1735", "#251f45", "#a78bfa",
                 "#ff79c6", "#f1fa8c", "#857ea9", "#ffb86c", "#8be9fd", "#50fa7b", "#ff92b5",
                 "#15302a", "#3a1630", "#8be9fd", "#50fa7b", "#c3a6ff", "#f1fa8c", "#ff6e9c"},
     TablePaletteView{"#18142e", "#221d40", "#8af5b0", "#15302a", "#ff92b5", "#3a1630", "#c5bde6",
                      "#231e40"},
     "#ffffff",
     "#b69cff",
     {"#ffd60a", 22, "#ff9f0a", "#000000", 29, 34}},
};

// Makes the owned list in the row order of kBuiltinRows. It runs once, from the static in
// builtin(), and applies the settings that have no column in BuiltinRow.
std::vector<Theme> build() {
  std::vector<Theme> list;
  // Sizes the vector for all rows up front, so that push_back never has to move themes already
  // built.
  list.reserve(std::size(kBuiltinRows));
  for (const auto& row : kBuiltinRows) {
    // The inner braces form the Identity argument. The result is a mutable local, so the special
    // cases below can adjust it before it goes into the list.
    Theme t = theme({row.id, row.name, row.kind, row.effect}, row.palette, row.table, row.heading,
                    row.link, row.highlights);
    // These are string_view comparisons, so they compare characters and not pointers. Only these
    // two themes take the system accent and carry a separate high-contrast table. For the others
    // table_contrast stays as theme() left it.
    if (row.id == "paper" || row.id == "graphite") {
      t.system_accent = true;
      // "paper" is the light theme of the pair and takes the light table, which leaves the dark
      // one for "graphite". contrast_pairs() checks five more pairs once this table is set.
      t.table_contrast = themes::to_owned(row.id == "paper" ? themes::kTableHighContrastLight
                                                            : themes::kTableHighContrastDark);
    }
    // Raises the minimum for body text and for text on the change, note and find highlights. A
    // ratio of 5.0 that passes a 4.5 limit is reported for these two themes. The other rows keep
    // the default of Theme.
    if (row.id == "high-contrast-light" || row.id == "high-contrast-dark")
      t.min_text_contrast = 7.0;
    // Moving hands over the strings instead of copying them. t is not used again in this pass.
    list.push_back(std::move(t));
  }
  return list;
}

}  // namespace

// Assembles a Theme from its parts without looking at the id, so special cases belong in build().
// Nothing is validated here: colours that do not parse are carried along and only lower the ratios
// in contrast_report().
Theme theme(const Identity& identity, const PaletteView& palette, const TablePaletteView& table,
            std::optional<std::string_view> heading, std::optional<std::string_view> link,
            const Highlights& highlights) {
  // Whatever no parameter covers, such as system_accent, table_contrast and min_text_contrast,
  // keeps the default that Theme gives it.
  Theme t;
  t.id = identity.id;
  t.name = identity.name;
  t.kind = identity.kind;
  t.effect = identity.effect;
  t.palette = themes::to_owned(palette);
  t.table = themes::to_owned(table);
  // The test is needed because reading an empty optional is undefined. Skipping the assignment
  // keeps the slot unset, which means "follow the text colour" and differs from holding an empty
  // string.
  if (heading) t.heading = std::string(*heading);
  if (link) t.link = std::string(*link);
  // ui.find is optional, and filling it stops the find highlight from following the accent.
  // ui.change and ui.note are not set here, so those two marks keep using the accent and differ
  // only in strength.
  t.ui.find = std::string(highlights.find);
  // A percentage from 1 to 100 that goes with the colour above: "paper" uses 70, "graphite" 22.
  t.ui.find_strength = highlights.find_strength;
  t.ui.find_current = highlights.find_current;
  t.ui.find_current_text = highlights.find_current_text;
  t.ui.change_strength = highlights.change_strength;
  t.ui.note_strength = highlights.note_strength;
  return t;
}

// Returns the same list on each call. Being const, it never grows or reallocates, so references
// and pointers to its themes stay good until the program shuts down.
const std::vector<Theme>& builtin() {
  // A function-local static: built once, other threads wait for it.
  static const std::vector<Theme> list = build();
  return list;
}

// Matches the exact id, case included: "paper" finds the theme, its display name "Paper" does not.
// The pointer refers into the shared list, so the caller must not delete it.
const Theme* builtin_theme(std::string_view id) {
  for (const auto& t : builtin())
    if (t.id == id) return &t;
  // An unknown id is an ordinary result and not an error. duplicate_builtin_theme() tests for it
  // and returns nullopt.
  return nullptr;
}

}  // namespace quarnel::themes
