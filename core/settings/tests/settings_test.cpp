/*
 * Pins how settings are read, checked and turned into text. Accessors are tried on hand-made value
 * maps, presets and overrides through their lookup and validation calls, and TOML through flatten,
 * which fills the same kind of string map that accessors read. Expected strings are compared
 * whole, so a change to a message or a number's spelling fails here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quarnel/settings/settings.hpp"

namespace quarnel::settings {
namespace {

using settings::theme::Paper;
using settings::theme::Theme;

// Provenance stays unset, so a test that needs a repository assigns it afterwards.
Settings with(Values values) {
  Settings s;
  s.values = std::move(values);
  return s;
}

TEST(SettingsAccessors, ThemePaperAccentWatermarkDirty) {
  EXPECT_EQ(with({{"paper", "A4"}}).paper(), Paper::A4);
  EXPECT_EQ(with({{"paper", "US-Letter"}}).paper(), Paper::Letter);
  // An unknown paper falls back to Letter instead of failing; validate_override is where it
  // becomes an error.
  EXPECT_EQ(with({{"paper", "a5"}}).paper(), Paper::Letter);
  EXPECT_EQ(with({{"theme", "REPORT"}}).theme(), Theme::Report);
  EXPECT_EQ(with({{"theme", ""}}).theme(), Theme::Technical);
  // Accessors ignore case but do not trim: the leading space makes the name unknown, which gives
  // the default.
  EXPECT_EQ(with({{"theme", " minimal"}}).theme(), Theme::Technical);

  EXPECT_EQ(with({{"accent", "#ABCDEF"}}).accent(), "#ABCDEF");
  // Five digits, a letter outside a to f, no leading #, and a trailing space: each breaks the form
  // of # and exactly six hex digits.
  for (const char* bad : {"#abcde", "#abcdeg", "abcdef0", "#abcdef "})
    EXPECT_EQ(with({{"accent", bad}}).accent(), std::nullopt) << bad;

  EXPECT_EQ(with({{"watermark", ""}}).watermark(), std::nullopt);
  EXPECT_EQ(with({{"watermark", "DRAFT"}}).watermark(), "DRAFT");

  EXPECT_EQ(with({{"dirty", "ReFuse"}}).dirty_policy(), DirtyPolicy::Refuse);
  EXPECT_EQ(with({{"dirty", " refuse"}}).dirty_policy(), DirtyPolicy::Mark);
  EXPECT_EQ(with({{"dirty", "WARN"}}).dirty_policy(), DirtyPolicy::Warn);
  EXPECT_EQ(with({}).dirty_policy(), DirtyPolicy::Mark);
}

TEST(SettingsAccessors, RefusalOnlyWhenDirtyAndRefused) {
  EXPECT_EQ(kRefusal.size(), 117u);
  // A refusal needs three things at once: the refuse policy, a provenance and its dirty flag. The
  // steps below add them one by one, then take the policy away.
  Settings s = with({{"dirty", "refuse"}});
  EXPECT_EQ(s.refusal(), std::nullopt);  // in no repository
  s.provenance = history::Provenance{};
  EXPECT_EQ(s.refusal(), std::nullopt);  // clean
  s.provenance->dirty = true;
  EXPECT_EQ(s.refusal(), std::string(kRefusal));
  s.values["dirty"] = "warn";
  EXPECT_EQ(s.refusal(), std::nullopt);
}

TEST(SettingsAccessors, SlotsOfTheDefaultLayer) {
  Settings s = with(*builtin_preset("default"));
  using Slots = std::array<std::optional<std::string>, 3>;
  EXPECT_EQ(s.slots("header"), (Slots{std::nullopt, std::nullopt, std::nullopt}));
  // Unset slots come back as nullopt, not as empty strings, and the tokens are still unexpanded.
  EXPECT_EQ(s.slots("footer"), (Slots{std::nullopt, std::nullopt, "{page} / {pages}"}));
}

TEST(SettingsPresets, NamesTitlesAndBuiltins) {
  // The preset check trims, counting the wide space U+3000 as blank, and ignores case; builtin
  // below wants the exact name. "default" is the odd one: both lookups return it, yet it does not
  // count as a built-in preset.
  EXPECT_TRUE(is_builtin_preset(" Draft\u3000"));
  EXPECT_FALSE(is_builtin_preset("default"));
  EXPECT_FALSE(builtin("Draft"));
  EXPECT_TRUE(builtin("default"));
  EXPECT_EQ(preset_title("Draft"), "Draft");
  EXPECT_EQ(preset_title("draft"), "Draft");
  EXPECT_EQ(preset_title("confidential"), "Confidential");
  EXPECT_EQ(preset_title("weekly"), "weekly");
  const auto client = builtin("client");
  ASSERT_TRUE(client);
  EXPECT_EQ(client->size(), 6u);
  // builtin keeps its entries in a fixed order, so position matters here; builtin_preset gives a
  // map sorted by key, which is why "classification" comes first below.
  EXPECT_EQ((*client)[4].first, "git.remote");
  const auto conf = builtin_preset("confidential");
  ASSERT_TRUE(conf);
  EXPECT_EQ(conf->begin()->first, "classification");
  EXPECT_EQ(conf->at("footer.left"), "{company} \u2014 {classification}");
}

TEST(SettingsOverrides, ValidateOverride) {
  // The key is trimmed and a theme or paper value is stored in lower case, so US-LETTER becomes
  // letter.
  EXPECT_EQ(validate_override(" theme\t", "Minimal"), (Override{"theme", "minimal"}));
  EXPECT_EQ(validate_override("paper", "US-LETTER"), (Override{"paper", "letter"}));
  EXPECT_EQ(validate_override("paper", "A4"), (Override{"paper", "a4"}));
  EXPECT_EQ(validate_override("paper", "legal").error().kind, SettingsError::Kind::UnknownPaper);
  EXPECT_EQ(validate_override("paper", "legal").error().message,
            "unknown paper \"legal\" (letter or a4)");
  EXPECT_EQ(validate_override("theme", "x").error().kind, SettingsError::Kind::UnknownTheme);
  EXPECT_EQ(validate_override("theme", "a\"b\\\n\x01").error().message,
            "unknown theme \"a\\\"b\\\\\\n\\u{1}\" (technical, report or minimal)");
  // Values of other keys pass untouched, blanks included, and even an empty key is accepted.
  EXPECT_EQ(validate_override("footer.left", "  x  "), (Override{"footer.left", "  x  "}));
  EXPECT_EQ(validate_override("", "v"), (Override{"", "v"}));
}

TEST(SettingsTokens, Scan) {
  using V = std::vector<std::string>;
  EXPECT_EQ(tokens("{date} \u00B7 {page} / {pages}"), (V{"date", "page", "pages"}));
  // A brace that is never closed gives no token.
  EXPECT_EQ(tokens("a {open"), V{});
  EXPECT_EQ(tokens("{}"), V{""});
  // A token runs from the first open brace to the next closing one, so an inner open brace is part
  // of the name: "b{c".
  EXPECT_EQ(tokens("a{b{c}d"), V{"b{c"});
  EXPECT_EQ(tokens("{{x}}"), V{"{x"});
  EXPECT_EQ(tokens("{date:%Y} {x"), V{"date:%Y"});
}

TEST(SettingsFlatten, ScalarsAndSkips) {
  const auto doc = toml::parse(
      "i = 3\nn = -3\nf = 2.0\nq = 0.25\nnan = nan\npinf = inf\nminf = -inf\nb = true\narr = [1]\n"
      "d = 1979-05-27\nbig = 1e300\n\"x.y\" = \"quoted\"\n[presets.client]\nfooter.left = \"{company}\"\n"
      "[x]\ny = \"dotted\"\n");
  // The test must stop here on a parse error, since the next lines dereference doc.
  ASSERT_TRUE(doc) << doc.error().message;
  Values out;
  flatten(*doc, "", out);
  EXPECT_EQ(out.at("i"), "3");
  EXPECT_EQ(out.at("n"), "-3");
  EXPECT_EQ(out.at("f"), "2");
  EXPECT_EQ(out.at("q"), "0.25");
  EXPECT_EQ(out.at("nan"), "NaN");
  EXPECT_EQ(out.at("pinf"), "inf");
  EXPECT_EQ(out.at("minf"), "-inf");
  EXPECT_EQ(out.at("b"), "true");
  // Numbers are written without an exponent, however long: 1e300 is a 1 and 300 zeros.
  EXPECT_EQ(out.at("big"), "1" + std::string(300, '0'));
  // Arrays and dates have no flat text form here and are left out without an error.
  EXPECT_FALSE(out.contains("arr"));
  EXPECT_FALSE(out.contains("d"));
  EXPECT_EQ(out.at("presets.client.footer.left"), "{company}");
  EXPECT_EQ(out.at("x.y"), "quoted");  // the quoted key sorts after the table "x", so it wins
  EXPECT_EQ(float_text(0.1), "0.1");
  // The largest double has 309 digits before the point; the minus sign makes 310.
  EXPECT_EQ(float_text(-std::numeric_limits<double>::max()).size(), 310u);
  EXPECT_EQ(float_text(-0.0), "-0");
  EXPECT_EQ(float_text(1.5e-7), "0.00000015");
  EXPECT_EQ(float_text(123.456), "123.456");
  // The smallest positive double needs 323 zeros after the point before its single digit, still
  // the shortest text that reads back the same.
  EXPECT_EQ(float_text(5e-324), "0." + std::string(323, '0') + "5");
}

}  // namespace
}  // namespace quarnel::settings
