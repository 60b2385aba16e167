/*
 * Checks how stored settings turn into the values that pages and menus use, from appearance, text
 * size and key timeout to CSS variables, table options and themes. A typical test writes strings
 * into a temporary store, calls a reader and compares the result, with unset and misspelt values
 * expected to read as the default. System text size, installed families, core replies and theme
 * existence are passed in by the tests, while the font notes are compared with the machine's own
 * generic families.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "quarnel/app/accent_color.hpp"
#include "quarnel/app/appearance.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/installed_fonts.hpp"
#include "quarnel/app/keyboard_navigation.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/reading_style.hpp"
#include "quarnel/app/reading_theme.hpp"
#include "quarnel/app/stub_core.hpp"

using namespace quarnel::app;
using namespace quarnel::app::settings;
namespace fs = std::filesystem;
namespace key = quarnel::app::settings::defaults::key;

namespace {

// A store in a fresh folder; nothing is read from the user's own settings.
struct Defaults {
  fs::path dir;
  runtime::ManualExecutor main;
  std::unique_ptr<DefaultsStore> store;
  Defaults() {
    // The counter is shared by all instances and the process id is part of the name, so stores
    // alive at once, in one run or in parallel runs, get different folders.
    static std::atomic<int> n{0};
    dir = fs::temp_directory_path() /
          ("qnv-reading-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    store = std::make_unique<DefaultsStore>(dir / "defaults.json", main);
  }
  ~Defaults() {
    // The store goes first, so its folder is not removed from under it while it is torn down.
    store.reset();
    fs::remove_all(dir);
  }
  DefaultsStore& operator*() { return *store; }
  DefaultsStore* operator->() { return store.get(); }
};

TEST(reading_values_appearance, StoredStringsReadCaseExactly) {
  Defaults d;
  // Nothing stored and a wrong capital both read as automatic, and automatic gives no colour
  // scheme at all.
  EXPECT_EQ(saved_appearance(*d), AppearanceSetting::automatic);
  d->set_string(key::appearance, "Dark");
  EXPECT_EQ(saved_appearance(*d), AppearanceSetting::automatic);
  d->set_string(key::appearance, "dark");
  EXPECT_EQ(saved_appearance(*d), AppearanceSetting::dark);
  EXPECT_EQ(color_scheme(AppearanceSetting::dark), ColorScheme::dark);
  EXPECT_FALSE(color_scheme(AppearanceSetting::automatic));

  EXPECT_EQ(saved_change_highlight(*d), ChangeHighlightSetting::fade);
  d->set_string(key::change_highlight_hold, "never");
  EXPECT_EQ(saved_change_highlight(*d), ChangeHighlightSetting::fade);
  d->set_string(key::change_highlight_hold, "scroll");
  EXPECT_EQ(saved_change_highlight(*d), ChangeHighlightSetting::scroll);
  EXPECT_EQ(title(ChangeHighlightSetting::slow), "Fade slowly (about 30 seconds)");
}

TEST(reading_values_text_size, BasePointsAndVariables) {
  struct Case {
    std::optional<std::string> stored;
    double system_points;
    double base;
    std::string css;
  };
  // System sizes go to the nearest half point: 12.74 is 25.48 halves, so 25 of them, or 12.5,
  // while 12.75 is 25.5 halves and goes up to 13. An unset or unreadable size gives 16 and not the
  // system's 13. Whole sizes are written without a decimal part.
  const Case cases[] = {
      {std::nullopt, 13, 16, "16px"},   {"banana", 13, 16, "16px"},
      {"system", 13, 13, "13px"},       {"system", 12.74, 12.5, "12.5px"},
      {"system", 17.3, 17.5, "17.5px"}, {"system", 17.2, 17, "17px"},
      {"system", 12.75, 13, "13px"},    {"24", 13, 24, "24px"},
  };
  for (const auto& c : cases) {
    Defaults d;
    if (c.stored) d->set_string(key::text_size, *c.stored);
    const SystemText system{c.system_points, false};
    EXPECT_DOUBLE_EQ(reading_style::base_points(*d, system), c.base) << c.stored.value_or("-");
    EXPECT_EQ(reading_style::text_variables(*d, system).at("--qnv-font-size"), c.css);
  }
  Defaults d;
  EXPECT_EQ(reading_style::text_variables(*d, {16, true}).at("--qnv-font-weight-body"), "600");
  EXPECT_EQ(reading_style::text_variables(*d, {16, false}).at("--qnv-font-weight-body"), "400");
}

TEST(reading_values_text_size, LargeTextStartsAtThirtyTwoPoints) {
  // The size times the scale must reach 32, and 32 itself counts: 28 at 1.1 is 30.8 and too small,
  // 28 at 1.2 is 33.6, and 15.9 at 2 is 31.8.
  EXPECT_TRUE(DisplayFlags::large_text_for(32, 1.0));
  EXPECT_FALSE(DisplayFlags::large_text_for(28, 1.1));
  EXPECT_TRUE(DisplayFlags::large_text_for(28, 1.2));
  EXPECT_TRUE(DisplayFlags::large_text_for(16, 2.0));
  EXPECT_FALSE(DisplayFlags::large_text_for(15.9, 2.0));
}

TEST(reading_values_keyboard, SettingKeymapAndTimeout) {
  Defaults d;
  core_api::FakeCore core;
  core.on_keymap_json = [](const std::string& style) {
    return style == "vim" ? std::string("{\"k\":1}") : std::string();
  };
  core.on_keymap_description = [](const std::string& style) { return "about " + style; };

  EXPECT_EQ(saved_keyboard_navigation(*d), KeyboardNavigationSetting::off);
  EXPECT_FALSE(keymap_json(KeyboardNavigationSetting::off, core));
  // Off is answered without a call to the core, so the core needs no keymap for it.
  EXPECT_EQ(core.count("keymapJson"), 0u);
  EXPECT_EQ(keymap_json(KeyboardNavigationSetting::vim, core), "{\"k\":1}");
  // An empty keymap is no keymap.
  EXPECT_FALSE(keymap_json(KeyboardNavigationSetting::emacs, core));
  EXPECT_EQ(summary(KeyboardNavigationSetting::emacs, core), "about emacs");
  EXPECT_TRUE(summary(KeyboardNavigationSetting::off, core).starts_with("Arrows, Page Up"));
  EXPECT_TRUE(key_help(KeyboardNavigationSetting::off, core).empty());

  d->set_string(key::keyboard_navigation, "Vim");
  EXPECT_EQ(saved_keyboard_navigation(*d), KeyboardNavigationSetting::off);

  struct Case {
    std::optional<std::string> stored;
    std::int64_t ms;
  };
  // Stored seconds become milliseconds, never becomes 0, and an unset or unknown value 1000. The
  // row for 1 gives the same number as the default, so the rows for 2 and 4 are the ones that
  // prove the conversion.
  for (const Case& c : {Case{std::nullopt, 1000}, Case{"banana", 1000}, Case{"never", 0},
                        Case{"4", 4000}, Case{"2", 2000}, Case{"1", 1000}}) {
    Defaults e;
    if (c.stored) e->set_string(key::key_sequence_timeout, *c.stored);
    EXPECT_EQ(saved_key_timeout_ms(*e), c.ms) << c.stored.value_or("-");
  }
}

TEST(reading_values_accent, ReadableBlendsTowardBlackOrWhite) {
  namespace ac = accent_color;
  // Counts the steps by asking for each one's result with a lower minimum.
  const auto contrast = [](Rgb a, Rgb b) {
    // The WCAG contrast ratio: lighter over darker, so the order of the arguments makes no
    // difference, with results from 1 for equal colours to 21 for black and white.
    const double la = a.luminance(), lb = b.luminance();
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  };
  const Rgb white{1, 1, 1};
  // Each step mixes in another 0.05 of black. At 0.5 the ratio to white is about 3.98; the next
  // step, 0.45, gives 4.76 and passes 4.5, so the blend stops there.
  const Rgb white_on_white = ac::readable(white, white, 4.5);
  EXPECT_EQ(white_on_white.hex(), "#737373");
  EXPECT_NEAR(contrast(white_on_white, white), 4.76, 0.01);
  EXPECT_NEAR(white_on_white.r, 0.45, 1e-9);  // t = 0.55: eleven steps

  // At 5.38 the fallback already meets the minimum, so it comes back unchanged.
  EXPECT_EQ(ac::readable(ac::kFallback, white, 4.5), ac::kFallback);
  EXPECT_NEAR(contrast(ac::kFallback, white), 5.38, 0.01);
  const Rgb on_dark = ac::readable(ac::kFallback, ac::kDarkBackground, 4.5);
  EXPECT_EQ(on_dark.hex(), "#478ce2");
  // On the dark background the blend goes toward white. Red starts at 10 of 255 and gains a
  // quarter of the remaining 245, which gives about 71, hex 47.
  EXPECT_NEAR(on_dark.r, ac::kFallback.r + (1 - ac::kFallback.r) * 0.25, 1e-9);  // five steps

  const Rgb grey{0.5, 0.5, 0.5};
  const Rgb grey_on_grey = ac::readable(grey, grey, 4.5);
  // The minimum is a goal and not a promise: the blend ends at pure white, where the ratio to this
  // grey is only about 3.98.
  EXPECT_EQ(grey_on_grey.hex(), "#ffffff");
  EXPECT_LT(contrast(grey_on_grey, grey), 4.5);

  EXPECT_EQ(Rgb({1, 0.5, 0}).hex(), "#ff8000");
  EXPECT_EQ(ac::kFallback.hex(), "#0a66d8");
  EXPECT_EQ(ac::kDarkBackground.hex(), "#1e1e1f");
}

TEST(reading_values_accent, SystemAccentOrFallback) {
  // Gives white for the light scheme and nothing for the dark one, so one call covers both a
  // blended accent and the fallback.
  struct Pale final : SystemAppearance {
    std::optional<Rgb> accent(ColorScheme s) const override {
      if (s == ColorScheme::light) return Rgb{1, 1, 1};
      return std::nullopt;
    }
  };
  // A Pair holds the light scheme's colour, then the dark one's, each already adjusted for
  // contrast. The dark value is the fallback lightened as in the test above.
  EXPECT_EQ(accent_color::current(NoSystemAccent{}), (accent_color::Pair{"#0a66d8", "#478ce2"}));
  EXPECT_EQ(accent_color::current(Pale{}), (accent_color::Pair{"#737373", "#478ce2"}));
  EXPECT_EQ(accessible_colors::warning(ColorScheme::light, ColorContrast::standard),
            (Rgb{0.62, 0.31, 0.0}));
  EXPECT_EQ(accessible_colors::favorite(ColorScheme::dark, ColorContrast::increased),
            (Rgb{1.0, 0.85, 0.3}));
}

TEST(reading_values_style, EmptyDefaultsAndStoredChoices) {
  Defaults d;
  int asked = 0;
  // The style code gets a function and not a set, so the listing is fetched only when a stored
  // choice needs it; asked counts the calls.
  const InstalledFamilies families = [&] {
    ++asked;
    return std::set<std::string>{"Fira Sans", "Iosevka"};
  };
  auto v = reading_style::variables(*d, families, SystemText::standard());
  EXPECT_EQ(v.at("--qnv-measure"), "70ch");
  EXPECT_EQ(v.at("--qnv-font-body"), css(BodyFont::system));
  EXPECT_EQ(v.at("--qnv-font-mono"), css(CodeFont::system));
  EXPECT_EQ(v.at("--qnv-line-height"), "1.6");
  EXPECT_EQ(v.at("--qnv-font-size"), "16px");
  EXPECT_EQ(v.at("--qnv-font-weight-body"), "400");
  EXPECT_EQ(v.size(), 6u);
  EXPECT_EQ(asked, 0);  // no installed font chosen: the listing is not asked
  EXPECT_EQ(code_options::values(*d),
            (std::map<std::string, bool>{{"lines", false}, {"wrap", false}}));
  EXPECT_EQ(
      table_settings::effective(*d, std::nullopt),
      (std::map<std::string, bool>{
          {"wide", true}, {"zebra", true}, {"hover", true}, {"sticky", true}, {"tint", false}}));
  EXPECT_EQ(saved_remote_images(*d), RemoteImagesSetting::ask);

  d->set_string(key::reading_width, "enormous");
  EXPECT_EQ(reading_style::variables(*d, families, {}).at("--qnv-measure"), "70ch");
  d->set_string(key::reading_width, "full");
  EXPECT_EQ(reading_style::variables(*d, families, {}).at("--qnv-measure"), "100vw");
  d->set_string(key::remote_images, "Always");
  EXPECT_EQ(saved_remote_images(*d), RemoteImagesSetting::ask);
  d->set_string(key::remote_images, "always");
  EXPECT_EQ(saved_remote_images(*d), RemoteImagesSetting::always);

  // Installed fonts: the family before its role's system stack, else the system stack.
  d->set_string(key::body_font, "installed");
  d->set_string(key::code_font, "installed");
  d->set_string(key::body_font_family, "Fira Sans");
  d->set_string(key::code_font_family, "Missing Mono");
  v = reading_style::variables(*d, families, {});
  EXPECT_EQ(v.at("--qnv-font-body"), "\"Fira Sans\", " + std::string(css(BodyFont::system)));
  EXPECT_EQ(v.at("--qnv-font-mono"), css(CodeFont::system));
  // One call served both roles, and the earlier calls with no installed font chosen made none.
  EXPECT_EQ(asked, 1);
  d->set_string(key::body_font_family, "fira sans");
  EXPECT_EQ(reading_style::variables(*d, families, {}).at("--qnv-font-body"),
            css(BodyFont::system));

  const std::set<std::string> installed = {"Fira Sans"};
  // The note names what the web view falls back to: fontconfig's family for the generic.
  const auto sans = installed_fonts::generic_family(installed_fonts::Generic::sans_serif);
  const auto mono = installed_fonts::generic_family(installed_fonts::Generic::monospace);
  // Both values are dereferenced below, so the test has to stop here if either generic has no
  // family.
  ASSERT_TRUE(sans && mono);
  EXPECT_EQ(reading_style::font_note(FontRole::body, *d, installed),
            "\u201cfira sans\u201d is not installed, so text uses " + *sans + ".");
  EXPECT_EQ(reading_style::font_note(FontRole::code, *d, installed),
            "\u201cMissing Mono\u201d is not installed, so code uses " + *mono + ".");
  // An empty name, an installed name or another font choice gives no note. In the last case Gone
  // stays in the store but is ignored, because the body font is inter.
  d->set_string(key::body_font_family, "");
  EXPECT_FALSE(reading_style::font_note(FontRole::body, *d, installed));
  d->set_string(key::body_font_family, "Fira Sans");
  EXPECT_FALSE(reading_style::font_note(FontRole::body, *d, installed));
  d->set_string(key::body_font, "inter");
  d->set_string(key::body_font_family, "Gone");
  EXPECT_FALSE(reading_style::font_note(FontRole::body, *d, installed));
}

std::string repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(reading_values_style, FamilyNamesAreQuotedSafely) {
  struct Case {
    std::string family;
    std::optional<std::string> quoted;
  };
  // The limit is 200 characters, not bytes: 200 accented letters take 600 bytes and still pass.
  // Quotes and backslashes are escaped, while a name with markup, control characters or broken
  // UTF-8 is refused whole instead of being stripped.
  const Case cases[] = {
      {"Fira Sans", "\"Fira Sans\""},
      {"A \"B\" \\C", "\"A \\\"B\\\" \\\\C\""},
      {"", std::nullopt},
      {"Evil</style>", std::nullopt},
      // Inside a CSS string a semicolon or a brace ends nothing.
      {"Semi;colon {brace}", "\"Semi;colon {brace}\""},
      {"Tab\there", std::nullopt},
      {"Line\nfeed", std::nullopt},
      {std::string(200, 'f'), "\"" + std::string(200, 'f') + "\""},
      {std::string(201, 'f'), std::nullopt},
      // Characters as a reader counts them: "e" with a combining acute is one, so 200 of
      // them (400 code points) are quoted and 201 are not.
      {repeat("e\u0301", 200), "\"" + repeat("e\u0301", 200) + "\""},
      {repeat("e\u0301", 201), std::nullopt},
      // A family of four joined by zero-width joiners is one character of 7 code points.
      {repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 200),
       "\"" + repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 200) + "\""},
      {repeat("\U0001F1EB\U0001F1F7", 201), std::nullopt},  // flags: two code points each
      {"Bad\xFF", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(installed_fonts::quoted(c.family), c.quoted) << c.family.substr(0, 20);
}

TEST(reading_values_style, DocumentTablesWinOptionByOption) {
  Defaults d;
  d->set_bool(key::tables_zebra, true);
  d->set_bool(key::tables_hover, false);
  core_api::TableOptions doc;
  // An option the document leaves unset falls through to the stored value, then to the default. So
  // zebra is false from the document over a stored true, hover is false from the store, and wide
  // is true by default.
  doc.zebra = false;
  auto t = table_settings::effective(*d, doc);
  EXPECT_FALSE(t.at("zebra"));
  EXPECT_FALSE(t.at("hover"));
  EXPECT_TRUE(t.at("wide"));
  EXPECT_FALSE(t.at("tint"));
  doc.tint = true;
  EXPECT_TRUE(table_settings::effective(*d, doc).at("tint"));
  d->set_bool(key::tables_tint, true);
  EXPECT_TRUE(table_settings::effective(*d, std::nullopt).at("tint"));
  d->set_string(key::tables_wide, "no");  // not a Boolean: the default
  EXPECT_TRUE(table_settings::effective(*d, std::nullopt).at("wide"));
}

TEST(reading_values_theme, Resolutions) {
  const std::set<std::string> library = {"paper", "graphite", "sepia", "midnight", "terminal"};
  const ThemeExists exists = [&](const std::string& id) { return library.contains(id); };
  struct Case {
    std::map<std::string, std::string> stored;
    bool presenting;
    std::optional<std::string> light, dark;
  };
  // A fixed theme applies to light and dark alike. If it is unset, auto or gone from the library,
  // the light and dark pair decides, with paper and graphite in place of an unset, empty or
  // missing side. A pair that comes to paper and graphite gives no theme, as when custom:deleted
  // falls back to paper beside graphite. When one side differs both are named, so midnight brings
  // paper with it. The presenting theme counts only while presenting, and same or a vanished id
  // leaves the reading theme in force.
  const Case cases[] = {
      {{}, false, std::nullopt, std::nullopt},
      {{{"reading.theme", "sepia"}}, false, "sepia", "sepia"},
      {{{"reading.theme", "sepia"}, {"present.theme", "same"}}, true, "sepia", "sepia"},
      {{{"reading.theme", "gone"},
        {"reading.themeLight", "paper"},
        {"reading.themeDark", "midnight"}},
       false,
       "paper",
       "midnight"},
      {{{"reading.themeLight", "custom:deleted"}, {"reading.themeDark", "graphite"}},
       false,
       std::nullopt,
       std::nullopt},
      {{{"reading.theme", "sepia"}, {"present.theme", "terminal"}}, true, "terminal", "terminal"},
      {{{"reading.theme", "sepia"}, {"present.theme", "terminal"}}, false, "sepia", "sepia"},
      {{{"reading.theme", "sepia"}, {"present.theme", "vanished"}}, true, "sepia", "sepia"},
      {{{"reading.theme", "auto"}, {"reading.themeLight", ""}, {"reading.themeDark", "midnight"}},
       false,
       "paper",
       "midnight"},
      {{{"reading.theme", "paper"}}, false, "paper", "paper"},
  };
  for (const auto& c : cases) {
    Defaults d;
    // The rows spell the keys out instead of using the constants, so a change to a stored key's
    // spelling fails here.
    for (const auto& [k, v] : c.stored) d->set_string(k, v);
    EXPECT_EQ(reading_theme::resolve(*d, false, c.presenting, exists), c.light)
        << testing::PrintToString(c.stored);
    EXPECT_EQ(reading_theme::resolve(*d, true, c.presenting, exists), c.dark)
        << testing::PrintToString(c.stored);
  }
  Defaults d;
  // With nothing stored an export gets the default pair by name, where resolve gives no theme.
  EXPECT_EQ(reading_theme::export_choice(*d, exists),
            ReadingThemeChoice::automatic({"paper", "graphite"}));
  d->set_string(key::reading_theme, "gone");
  d->set_string(key::reading_theme_dark, "midnight");
  EXPECT_EQ(reading_theme::export_choice(*d, exists),
            ReadingThemeChoice::automatic({"paper", "midnight"}));
  d->set_string(key::reading_theme, "sepia");
  // The dark choice stored above is still there, but a fixed theme that exists wins over it.
  EXPECT_EQ(reading_theme::export_choice(*d, exists), ReadingThemeChoice::fixed_theme("sepia"));
}

}  // namespace
