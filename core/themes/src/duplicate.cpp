// Editable copies of the built-in themes: a complete theme file naming every key.
#include <fmt/format.h>

#include "file_keys.hpp"
#include "quarnel/themes/theme_file.hpp"

namespace quarnel::themes::file {

namespace {

// The float form that always shows a fraction: "4.5", "7.0".
std::string float_text(double v) {
  std::string s = fmt::format("{}", v);
  // Keeps the value a TOML float: "7" becomes "7.0", while "4.5" and "1e+20" stay as they are. The
  // "n" catches "nan" and "inf", which must not get a fraction.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string toml_string(std::string_view text) { return toml::basic_string(text); }

std::optional<std::string> duplicate_builtin_theme(std::string_view id) {
  const Theme* builtin = builtin_theme(id);
  if (builtin == nullptr) return std::nullopt;

  Theme copy = *builtin;
  copy.name = fmt::format("{} Copy", builtin->name);
  Theme slots = copy;  // gives every key a slot to read, the contrast table included
  const bool had_contrast_table = slots.table_contrast.has_value();
  // field() returns nothing for contrast keys without such a table, so slots borrows the normal
  // one and those lines can still be written. copy stays unchanged and is the one asked for
  // resolved values.
  if (!had_contrast_table) slots.table_contrast = slots.table;

  std::string out;
  out.reserve(4096);
  out += fmt::format("# A Quarnel Studio reading theme, duplicated from {}.\n", builtin->name);
  out +=
      "# Every key but version, name and kind is optional: a key left out\n"
      "# or commented out comes from `base`. The commented-out keys below\n"
      "# follow another colour there (links and highlights the accent,\n"
      "# headings the text, ...); uncomment one to set it. Colours are \"#rgb\", \"#rrggbb\" or \"#rrggbbaa\".\n";
  out += fmt::format("version = {}\n", 1);
  out += fmt::format("name = {}\n", toml_string(copy.name));
  out += fmt::format("kind = \"{}\"\n", text(copy.kind));
  out += fmt::format("base = {}\n", toml_string(builtin->id));
  out += fmt::format("effect = \"{}\"\n", text(copy.effect));
  out += fmt::format("min_text_contrast = {}\n", float_text(copy.min_text_contrast));

  std::string_view table;
  for (const auto& row : THEME_FILE_KEYS) {
    // The top-level keys have no kind and were written above.
    if (!row.kind) continue;
    // Splits at the last dot: "colors.code.keyword" gives the table "colors.code" and the leaf
    // "keyword".
    const auto dot = row.key.rfind('.');
    const std::string_view key_table = row.key.substr(0, dot);
    const std::string_view leaf = row.key.substr(dot + 1);
    const bool commented_table = key_table == "colors.table_contrast" && !had_contrast_table;
    // Relies on THEME_FILE_KEYS keeping the keys of a table together. A table split in two would
    // get its header twice, which TOML forbids.
    if (key_table != table) {
      table = key_table;
      out += fmt::format("\n[{}]\n", table);
      if (commented_table) out += "# Under Increase Contrast; left out, [colors.table] is used.\n";
    }
    const auto slot = field(slots, row.key);
    if (!slot) continue;
    std::string line;
    switch (slot->kind) {
      case FieldKind::Plain:
        line = fmt::format("{} = \"{}\"", leaf, *slot->colour);
        break;
      case FieldKind::Follows:
        // An unset colour is written as a comment with its present value. Writing it live would
        // pin it, and it would no longer change with the colour it follows.
        if (*slot->optional)
          line = fmt::format("{} = \"{}\"", leaf, **slot->optional);
        else
          line = fmt::format("# {} = \"{}\"  # follows {}", leaf, resolved_value(copy, row.key),
                             slot->follows);
        break;
      case FieldKind::Accent:
        // Writing the plain hex value here would lose the link to the system setting, so it only
        // appears in the comment.
        if (copy.system_accent)
          line = fmt::format("{} = \"system\"  # the macOS accent colour; checked as {}", leaf,
                             copy.palette.accent);
        else
          line = fmt::format("{} = \"{}\"", leaf, copy.palette.accent);
        break;
      case FieldKind::Highlight:
        if (*slot->optional)
          line = fmt::format("{} = \"{}\"", leaf, **slot->optional);
        else
          line = fmt::format("{} = \"accent\"", leaf);
        break;
      case FieldKind::Strength:
        // fmt prints a std::uint8_t as a number, so 70 comes out as "70" and not as a character.
        line = fmt::format("{} = {}", leaf, *slot->strength);
        break;
    }
    // Only the key lines are commented out. The table header above them stays live.
    if (commented_table) out += "# ";
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace quarnel::themes::file
