// The theme operations against the themes module.

#include <gtest/gtest.h>

#include <string>

#include "ffi_bodies.hpp"
#include "quarnel/ffi/themes.hpp"
#include "quarnel/testing/scratch.hpp"
#include "quarnel/themes/theme.hpp"
#include "quarnel/themes/theme_file.hpp"

namespace {

namespace body = quarnel::ffi::themes;
namespace core = quarnel::themes;

TEST(ThemeBody, SummaryFields) {
  core::Theme t;
  t.id = "custom:x";
  t.name = "X";
  t.kind = core::ThemeKind::Dark;
  t.effect = core::ThemeEffect::Grain;
  t.palette.bg = "#000000";
  t.palette.fg = "#ffffff";
  t.palette.accent = "#ff0000";
  t.system_accent = false;
  const auto s = body::summary_of(t);
  // The fields are given by position, so this also pins their order in the record; the enum values
  // arrive as lower-case words.
  EXPECT_EQ(s, (quarnel::ffi::ThemeSummary{"custom:x", "X", "dark", "grain", "#000000", "#ffffff",
                                           "#ff0000", false}));
  // The same theme with its kind, effect and accent flag changed shows that these three are taken
  // from the theme and are not fixed values.
  t.kind = core::ThemeKind::Light;
  t.system_accent = true;
  t.effect = core::ThemeEffect::Aurora;
  EXPECT_EQ(body::summary_of(t).kind, "light");
  EXPECT_EQ(body::summary_of(t).effect, "aurora");
  EXPECT_TRUE(body::summary_of(t).systemAccent);
}

TEST(ThemeBody, BuiltinsInTheirOrderWithTheirCss) {
  const auto list = body::builtin_themes();
  // The sizes must match before the loop, which uses one index for both lists.
  ASSERT_EQ(list.size(), core::builtin().size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i], body::summary_of(core::builtin()[i]));
    // The body finds a theme by its id while the core is given the theme itself, so equal CSS
    // shows that the id leads back to the same theme.
    EXPECT_EQ(body::builtin_theme_css(list[i].id), core::theme_css(core::builtin()[i]));
    EXPECT_EQ(body::duplicate_builtin_theme(list[i].id),
              core::file::duplicate_builtin_theme(list[i].id));
  }
  // An unknown id is answered with an empty string, not with an error.
  EXPECT_EQ(body::builtin_theme_css("no-such-theme"), "");
  EXPECT_EQ(body::duplicate_builtin_theme("no-such-theme"), "");
}

TEST(ThemeBody, LoadThemeFile) {
  quarnel::testing::Scratch dir;
  const auto first = body::builtin_themes().front().id;
  // The file is written from the copy of a built-in theme, so the test needs no theme text of its
  // own and follows any change of the format.
  const auto good = dir.write("mine.toml", body::duplicate_builtin_theme(first));
  const auto loaded = body::load_theme_file(good.string());
  const auto want = core::file::read_theme_file(good);
  ASSERT_TRUE(want);
  ASSERT_TRUE(loaded.summary);
  EXPECT_EQ(*loaded.summary, body::summary_of(want->theme));
  EXPECT_EQ(loaded.css, core::theme_css(want->theme));
  EXPECT_FALSE(loaded.error);

  // Three open brackets and nothing else are not valid TOML.
  const auto bad = dir.write("bad.toml", "[[[\n");
  const auto failed = body::load_theme_file(bad.string());
  const auto why = core::file::read_theme_file(bad);
  // The core has to refuse the file as well, since its message is the one expected from the body.
  ASSERT_FALSE(why);
  EXPECT_FALSE(failed.summary);
  // A failed load leaves nothing half filled: no summary, no CSS and no warnings, just the error.
  EXPECT_TRUE(failed.css.empty());
  EXPECT_TRUE(failed.warnings.empty());
  EXPECT_EQ(failed.error, why.error().message);
}

}  // namespace
