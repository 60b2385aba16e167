/*
 * Turns stored reading preferences into CSS variables, titles for the choices, and flags for code
 * blocks and tables. Most lookups use the enumerator's number as an index into a table of strings.
 * reading_style::variables reads each choice through saved, which supplies a default, and asks for
 * the installed families only when a font choice is "installed". font_note runs the same
 * installed_fonts::css check, so given the same families the note and the style agree. For tables,
 * a document's own values come before the stored ones.
 */
#include "quarnel/app/reading_style.hpp"

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/installed_fonts.hpp"

namespace quarnel::app::settings {

namespace key = defaults::key;

namespace {

// A missing key and a word that matches no entry of `all` both give the fallback: "huge" stored as
// the line spacing is read as normal. Only values in `all` can be matched, so a choice left out of
// that array cannot be restored.
template <class E, std::size_t N>
E saved(const DefaultsStore& d, std::string_view k, const std::array<E, N>& all, E fallback) {
  const auto raw = d.string(k);
  if (!raw) return fallback;
  for (E e : all)
    if (raw_value(e) == *raw) return e;
  return fallback;
}

// The generic families, which the web view resolves through fontconfig as the titles do.
// A stack of "monospace" alone would get the engine's smaller fixed-pitch default size.
constexpr std::string_view kBodySystem = "sans-serif";
constexpr std::string_view kCodeSystem = "ui-monospace, monospace";

using installed_fonts::Generic;

// A choice named for the family it comes out as here, looked up once: "System (DejaVu Sans)".
std::string_view resolved_title(Generic generic) {
  // Built on the first call and kept until the program ends, which keeps the returned views valid
  // and spares a fontconfig match per title. A change of the system's fonts shows in the titles
  // only after a restart.
  static const std::array<std::string, 3> titles = [] {
    std::array<std::string, 3> out;
    const std::pair<Generic, const char*> names[] = {
        {Generic::sans_serif, "System"}, {Generic::serif, "Serif"}, {Generic::monospace, "System"}};
    for (const auto& [g, word] : names) {
      const auto family = installed_fonts::generic_family(g);
      // The slot follows the enumerator, not the order of `names`. When fontconfig finds no
      // family, the bare word is the title.
      out[static_cast<int>(g)] = family ? std::string(word) + " (" + *family + ")" : word;
    }
    return out;
  }();
  return titles[static_cast<int>(generic)];
}

}  // namespace

// The entries must stand in the order of the enumerators, since the number is used as an index
// without a check. The array is local, but its views point to string literals and so outlive the
// call. saved compares stored text with these words, so changing one makes settings stored under
// the old word fall back to the default.
std::string_view raw_value(ReadingWidth v) {
  constexpr std::string_view names[] = {"narrow", "medium", "wide", "full"};
  return names[static_cast<int>(v)];
}
std::string_view raw_value(LineSpacing v) {
  constexpr std::string_view names[] = {"compact", "normal", "relaxed"};
  return names[static_cast<int>(v)];
}
std::string_view raw_value(BodyFont v) {
  constexpr std::string_view names[] = {"system",  "inter",        "serif",    "sourceSerif",
                                        "rounded", "hyperlegible", "installed"};
  return names[static_cast<int>(v)];
}
std::string_view raw_value(CodeFont v) {
  constexpr std::string_view names[] = {"system", "jetbrains", "menlo", "installed"};
  return names[static_cast<int>(v)];
}
std::string_view raw_value(TableOption v) {
  constexpr std::string_view names[] = {"wide", "zebra", "hover", "sticky", "tint"};
  return names[static_cast<int>(v)];
}
std::string_view raw_value(RemoteImagesSetting v) {
  return v == RemoteImagesSetting::always ? "always" : "ask";
}

std::string_view title(ReadingWidth v) {
  constexpr std::string_view t[] = {"Narrow", "Medium", "Wide", "Full window"};
  return t[static_cast<int>(v)];
}
std::string_view title(LineSpacing v) {
  constexpr std::string_view t[] = {"Compact", "Normal", "Relaxed"};
  return t[static_cast<int>(v)];
}
std::string_view title(BodyFont v) {
  // "rounded" is another system's font too, with no counterpart here.
  if (v == BodyFont::system || v == BodyFont::rounded) return resolved_title(Generic::sans_serif);
  if (v == BodyFont::serif) return resolved_title(Generic::serif);
  // The empty entries keep the places of system, serif and rounded, which returned above, so the
  // index still fits: source_serif is 3 and finds "Source Serif 4".
  constexpr std::string_view t[] = {
      "", "Inter", "", "Source Serif 4", "", "Atkinson Hyperlegible", "Installed font"};
  return t[static_cast<int>(v)];
}
std::string_view title(CodeFont v) {
  // "menlo" names a font of another system; a stored one reads as the system's monospace.
  if (v == CodeFont::system || v == CodeFont::menlo) return resolved_title(Generic::monospace);
  return v == CodeFont::jetbrains ? "JetBrains Mono" : "Installed font";
}
// Leaves out the installed choice, whose title names no particular family, and the one that shares
// its title with system and would show as a second, equal row.
bool listed(BodyFont v) { return v != BodyFont::installed && v != BodyFont::rounded; }
bool listed(CodeFont v) { return v != CodeFont::installed && v != CodeFont::menlo; }

std::string_view title(TableOption v) {
  constexpr std::string_view t[] = {"Let wide tables use the full window",
                                    "Zebra rows and header band", "Highlight row under the pointer",
                                    "Keep header visible while scrolling",
                                    "Tint Yes / No / Unknown cells"};
  return t[static_cast<int>(v)];
}
std::string_view menu_title(TableOption v) {
  constexpr std::string_view t[] = {"Use Full Window for Wide Tables", "Zebra Rows and Header Band",
                                    "Highlight Row Under Pointer", "Keep Header Visible",
                                    "Tint Yes / No / Unknown Cells"};
  return t[static_cast<int>(v)];
}
std::string_view title(RemoteImagesSetting v) {
  return v == RemoteImagesSetting::always ? "Always load" : "Ask in each document";
}

// A ch is the width of the font's "0", so the first three measures grow with the text size, while
// 100vw is the width of the viewport.
std::string_view css_value(ReadingWidth v) {
  constexpr std::string_view t[] = {"60ch", "70ch", "90ch", "100vw"};
  return t[static_cast<int>(v)];
}
// Without a unit, CSS takes a line height as a multiple of the element's own font size: 1.6 at
// 20px gives 32px.
std::string_view css_value(LineSpacing v) {
  constexpr std::string_view t[] = {"1.45", "1.6", "1.85"};
  return t[static_cast<int>(v)];
}

// The enum carries no family name, so installed gets just the generic stack here; variables
// handles that choice before it would call this. The named stacks end in a generic family, which
// takes over when the named one cannot be loaded.
std::string_view css(BodyFont v) {
  switch (v) {
    case BodyFont::system:
    case BodyFont::rounded:
    case BodyFont::installed:
      return kBodySystem;
    case BodyFont::inter:
      return R"("Inter Variable", sans-serif)";
    case BodyFont::serif:
      return "serif";
    case BodyFont::source_serif:
      return R"("Source Serif 4 Variable", serif)";
    case BodyFont::hyperlegible:
      return R"("Atkinson Hyperlegible Next Variable", sans-serif)";
  }
  return kBodySystem;
}

std::string_view css(CodeFont v) {
  switch (v) {
    case CodeFont::system:
    case CodeFont::menlo:
    case CodeFont::installed:
      return kCodeSystem;
    case CodeFont::jetbrains:
      return R"("JetBrains Mono Variable", ui-monospace, monospace)";
  }
  return kCodeSystem;
}

// Zebra gives "tables.zebra". The same raw word is the key in the map that effective returns, so
// renaming it changes both.
std::string defaults_key(TableOption v) { return "tables." + std::string(raw_value(v)); }
bool default_value(TableOption v) { return v != TableOption::tint; }

// A missing or unknown value compares unequal to "always", so images load without asking only
// after that exact word was stored.
RemoteImagesSetting saved_remote_images(const DefaultsStore& d) {
  return d.string(key::remote_images) == "always" ? RemoteImagesSetting::always
                                                  : RemoteImagesSetting::ask;
}

namespace installed_fonts {

// The name must be in the set exactly, case included, and must also pass quoted, since it becomes
// part of a style sheet. "Fira Code" in the code role gives "Fira Code", ui-monospace, monospace.
std::optional<std::string> css(std::string_view family, const std::set<std::string>& installed,
                               FontRole role) {
  if (!installed.contains(std::string(family))) return std::nullopt;
  auto q = quoted(family);
  if (!q) return std::nullopt;
  return *q + ", " + std::string(role == FontRole::body ? kBodySystem : kCodeSystem);
}

// Looks up the fallback font at each call, unlike the titles, and uses a general phrase when
// fontconfig gives no family.
std::string missing_note(std::string_view family, FontRole role) {
  const auto used = installed_fonts::generic_family(role == FontRole::code ? Generic::monospace
                                                                           : Generic::sans_serif);
  const std::string fallback =
      used ? *used : (role == FontRole::code ? "the system's monospace font" : "the system font");
  return "\u201c" + std::string(family) + "\u201d is not installed, so " +
         (role == FontRole::code ? "code" : "text") + " uses " + fallback + ".";
}

}  // namespace installed_fonts

namespace reading_style {

std::map<std::string, std::string> variables(const DefaultsStore& d,
                                             const InstalledFamilies& installed,
                                             SystemText system) {
  const auto body = saved(d, key::body_font, kBodyFonts, BodyFont::system);
  const auto code = saved(d, key::code_font, kCodeFonts, CodeFont::system);
  const auto width = saved(d, key::reading_width, kReadingWidths, ReadingWidth::medium);
  const auto spacing = saved(d, key::line_spacing, kLineSpacings, LineSpacing::normal);

  std::optional<std::set<std::string>> families;  // fetched at most once
  const auto installed_css = [&](std::string_view family_key, FontRole role,
                                 std::string_view fallback) {
    const std::string family = d.string(family_key).value_or("");
    // The optional records that the question was asked, so even an empty set is not fetched again
    // for the second font. Without a function to call, no family counts as installed and the
    // fallback is used.
    if (!families) families = installed ? installed() : std::set<std::string>{};
    return installed_fonts::css(family, *families, role).value_or(std::string(fallback));
  };

  std::map<std::string, std::string> v;
  v["--qnv-measure"] = std::string(css_value(width));
  v["--qnv-font-body"] = body == BodyFont::installed
                             ? installed_css(key::body_font_family, FontRole::body, kBodySystem)
                             : std::string(css(body));
  v["--qnv-font-mono"] = code == CodeFont::installed
                             ? installed_css(key::code_font_family, FontRole::code, kCodeSystem)
                             : std::string(css(code));
  v["--qnv-line-height"] = std::string(css_value(spacing));
  // Merged last, so on an equal name the value from text_variables replaces the one set above.
  for (auto& [k, value] : text_variables(d, system)) v[k] = value;
  return v;
}

// No note is due when the role does not use an installed font, when no family is named, or when
// the named one can be used. The caller passes families already fetched.
std::optional<std::string> font_note(FontRole role, const DefaultsStore& d,
                                     const std::set<std::string>& installed) {
  const bool body = role == FontRole::body;
  if (d.string(body ? key::body_font : key::code_font) != "installed") return std::nullopt;
  const auto family = d.string(body ? key::body_font_family : key::code_font_family);
  if (!family || family->empty()) return std::nullopt;
  if (installed_fonts::css(*family, installed, role)) return std::nullopt;
  return installed_fonts::missing_note(*family, role);
}

}  // namespace reading_style

namespace code_options {
std::map<std::string, bool> values(const DefaultsStore& d) {
  return {{"lines", d.bool_for_key(key::code_line_numbers, false)},
          {"wrap", d.bool_for_key(key::code_wrap, false)}};
}
}  // namespace code_options

namespace table_settings {
std::map<std::string, bool> effective(const DefaultsStore& d,
                                      const std::optional<core_api::TableOptions>& document) {
  std::map<std::string, bool> out;
  for (TableOption o : kTableOptions) {
    // Declared inside the loop so that it starts empty for each option; without a document it
    // stays empty and the stored value decides.
    std::optional<bool> own;
    if (document) {
      switch (o) {
        case TableOption::wide:
          own = document->wide;
          break;
        case TableOption::zebra:
          own = document->zebra;
          break;
        case TableOption::hover:
          own = document->hover;
          break;
        case TableOption::sticky:
          own = document->sticky;
          break;
        case TableOption::tint:
          own = document->tint;
          break;
      }
    }
    // Tests whether `own` holds a value, not whether that value is true: false in the document
    // wins over true in the store. With neither, default_value decides.
    out[std::string(raw_value(o))] = own ? *own : d.bool_for_key(defaults_key(o), default_value(o));
  }
  return out;
}
}  // namespace table_settings

}  // namespace quarnel::app::settings
