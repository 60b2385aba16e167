#include "quarnel/themes/contrast.hpp"

#include <gtest/gtest.h>

namespace th = quarnel::themes;

TEST(Contrast, Ratio) {
  EXPECT_DOUBLE_EQ(th::ratio({0, 0, 0, 255}, 255, 255, 255), 21.0);
  EXPECT_DOUBLE_EQ(th::ratio({255, 255, 255, 255}, 0, 0, 0), 21.0);
  EXPECT_DOUBLE_EQ(th::ratio({10, 102, 216, 255}, 10, 102, 216), 1.0);
  EXPECT_DOUBLE_EQ(th::ratio({0, 0, 0, 0}, 255, 255, 255), 1.0);
}

TEST(Contrast, OnPageAndBackground) {
  using th::ThemeKind;
  // An opaque foreground on an opaque background ignores the page.
  EXPECT_DOUBLE_EQ(th::contrast_on("#000", "#fff", "#123456", ThemeKind::Dark), 21.0);
  EXPECT_DOUBLE_EQ(th::contrast_on("#ffffff00", "#336699", "#ffffff", ThemeKind::Light), 1.0);
  EXPECT_DOUBLE_EQ(th::contrast_on("bad", "#fff", "#fff", ThemeKind::Light), 1.0);
  EXPECT_DOUBLE_EQ(th::contrast_on("#000", "#fff", "", ThemeKind::Light), 1.0);
  // A translucent page over white (light) or black (dark): the same pair passes in one and fails in
  // the other.
  const double light = th::contrast_on("#000000", "#00000000", "#ffffff00", ThemeKind::Light);
  const double dark = th::contrast_on("#000000", "#00000000", "#ffffff00", ThemeKind::Dark);
  EXPECT_DOUBLE_EQ(light, 21.0);
  EXPECT_DOUBLE_EQ(dark, 1.0);
}

TEST(Contrast, BuiltinsPassAndCountTheirPairs) {
  for (const auto& t : th::builtin()) {
    EXPECT_TRUE(th::contrast_report(t).empty())
        << t.id << ": " << th::contrast_report(t).front().label;
    const auto pairs = th::contrast_pairs(t);
    EXPECT_EQ(pairs.size(), t.table_contrast ? 43u : 38u) << t.id;
    EXPECT_EQ(pairs.front().label, "text");
    EXPECT_EQ(pairs[37].label, "find-mark");
  }
  EXPECT_EQ(th::contrast_pairs(*th::builtin_theme("paper")).size(), 43u);
  EXPECT_EQ(th::contrast_pairs(*th::builtin_theme("graphite")).size(), 43u);
  EXPECT_EQ(th::contrast_pairs(*th::builtin_theme("paper")).back().label, "table-contrast-unknown");
  // The find mark is the current-find colour at 80 % (alpha 204 of an opaque colour).
  EXPECT_EQ(th::contrast_pairs(*th::builtin_theme("paper"))[37].foreground, "#b8400ecc");
}

TEST(Contrast, TextOnItselfIsReportedFirst) {
  th::Theme t = *th::builtin_theme("paper");
  t.palette.fg = t.palette.bg;
  const auto report = th::contrast_report(t);
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.front().label, "text");
  EXPECT_DOUBLE_EQ(report.front().ratio, 1.0);
  EXPECT_DOUBLE_EQ(report.front().minimum, 4.5);

  t = *th::builtin_theme("sage");
  t.palette.accent = "oops";
  t.link = std::nullopt;
  std::vector<std::string> labels;
  for (const auto& f : th::contrast_report(t)) labels.push_back(f.label);
  // An unreadable colour measures 1.0, below every floor.
  EXPECT_NE(std::find(labels.begin(), labels.end(), "accent"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "link"), labels.end());
}
