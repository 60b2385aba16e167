/*
 * Checks the operations an export dialog would call: building options from overrides and drawings,
 * rendering HTML, listing menus, reading and writing presets, and caching diagrams. Failures come
 * back as values with a kind and a message, except in the cache, where they are silent. User
 * configuration is held between calls, so the test that sets it also clears it.
 */
#include "quarnel/export/operations.hpp"

#include <gtest/gtest.h>

#include "quarnel/export/diagram_inline.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::exports::ops {
namespace {

// Keys are trimmed and known values are normalised, so "US-LETTER" becomes "letter". The later
// "nonsense" is dropped and leaves the earlier valid theme in place, while the unknown key "a.b"
// passes through. Of two drawings with the same hash the second is kept.
TEST(ExportOptionsOp, OverridesAreCheckedAndTheLastDrawingOfAHashWins) {
  const auto options = export_options(
      "", "x\n", std::nullopt,
      {{" theme ", "Minimal"}, {"paper", "US-LETTER"}, {"theme", "nonsense"}, {"a.b", "c"}},
      {{"h", {"<svg>1</svg>", std::nullopt, 1, 1}}, {"h", {"<svg>2</svg>", std::nullopt, 2, 2}}});
  const auto& v = options.settings.values;
  EXPECT_EQ(v.at("theme"), "minimal");
  EXPECT_EQ(v.at("paper"), "letter");
  EXPECT_EQ(v.at("a.b"), "c");
  ASSERT_EQ(options.diagrams.size(), 1u);
  EXPECT_EQ(options.diagrams.at("h").svg, "<svg>2</svg>");
}

TEST(UserConfig, TakesPartInTheNextExportOnly) {
  set_user_config("[presets.mine]\nauthor = \"Me\"\n");
  EXPECT_EQ(export_options("", "x", "mine", {}, {}).settings.values.at("author"), "Me");
  // Clearing the configuration removes the preset with it. Asking for "mine" afterwards is not an
  // error; it just adds no author.
  set_user_config(std::nullopt);
  EXPECT_FALSE(export_options("", "x", "mine", {}, {}).settings.values.contains("author"));
  EXPECT_EQ(user_config(), std::nullopt);
}

TEST(ExportHtmlOp, ThemesLoadBeforeAnythingIsRendered) {
  const auto fixed = export_html("", "# T\n", std::nullopt, {}, {}, FixedReadingTheme{"paper"});
  ASSERT_TRUE(fixed) << fixed.error().message;
  EXPECT_NE(fixed->find("data-qnv-theme=\"paper\""), std::string::npos);
  // A reading theme that cannot be loaded fails the whole export, even when the other one of the
  // pair exists, and the prefix tells the user which setting to look at.
  const auto bad =
      export_html("", "# T\n", std::nullopt, {}, {}, PairReadingTheme{"paper", "no-such-theme"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, OpError::Kind::Export);
  EXPECT_TRUE(bad.error().message.starts_with("reading theme: ")) << bad.error().message;
  EXPECT_TRUE(export_html("", "x", std::nullopt, {}, {}, std::nullopt));
}

// A refusal has its own kind and carries the reason without the "not exported: " prefix, so a
// caller can word it itself. Other failures carry the full display text.
TEST(ExportErrors, RefusalKeepsItsBareReason) {
  EXPECT_EQ(from_export_error(ExportError::refused("why")),
            (OpError{OpError::Kind::ExportRefused, "why"}));
  EXPECT_EQ(from_export_error(ExportError::failed("x")),
            (OpError{OpError::Kind::Export, "typesetting failed: x"}));
}

// The comparison includes order. The first string of a choice is the value stored in the settings
// and the second is the label.
TEST(ExportSheet, MenusAreFixed) {
  const ExportMenus m = export_menus();
  EXPECT_EQ(m.presets,
            (std::vector<ExportChoice>{
                {"draft", "Draft"}, {"client", "Client"}, {"confidential", "Confidential"}}));
  EXPECT_EQ(m.themes,
            (std::vector<ExportChoice>{
                {"technical", "Technical"}, {"report", "Report"}, {"minimal", "Minimal"}}));
  EXPECT_EQ(m.papers, (std::vector<ExportChoice>{{"letter", "US Letter"}, {"a4", "A4"}}));
}

TEST(ExportSheet, PresetsInKeyOrderAndTheLastOfAKeyWins) {
  EXPECT_TRUE(builtin_preset("").empty());
  const auto draft = builtin_preset("draft");
  ASSERT_FALSE(draft.empty());
  EXPECT_TRUE(
      std::is_sorted(draft.begin(), draft.end(), [](auto& a, auto& b) { return a.key < b.key; }));
  // Duplicates are settled and keys sorted on the round trip: z, a, a comes back as a with
  // "second", then z.
  const std::string text =
      write_user_presets({{"mine", {{"z", "1"}, {"a", "first"}, {"a", "second"}}}});
  const auto back = parse_user_presets(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, (std::vector<UserPreset>{{"mine", {{"a", "second"}, {"z", "1"}}}}));
  // The table header is never closed, so parsing has to report an error with a message instead of
  // an empty list.
  const auto bad = parse_user_presets("[presets\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, OpError::Kind::Export);
  EXPECT_FALSE(bad.error().message.empty());
}

TEST(ExportSheet, CacheOperationsNeverFail) {
  testing::Scratch s;
  EXPECT_EQ(read_cached_diagram(s.root().string(), "0123456789abcdef"), std::nullopt);
  // A regular file takes the place of a parent folder, so the cache folder below it cannot be
  // created. The write must return quietly, since a lost cache entry only means drawing again.
  s.write("file", "x");
  write_cached_diagram((s / "file/below").string(),
                       {"0123456789abcdef", {"<svg/>", std::nullopt, 1, 1}});
  write_cached_diagram(s.root().string(),
                       {"0123456789abcdef", {"<svg/>", std::string("png"), 1, 2}});
  const auto got = read_cached_diagram(s.root().string(), "0123456789abcdef");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->hash, "0123456789abcdef");
  EXPECT_EQ(got->drawing.png, "png");
}

TEST(ExportSheet, DiagramSourcesWithoutADocument) {
  const auto sources = export_diagram_sources("```mermaid\ngraph TD; A-->B\n```\n", std::nullopt);
  ASSERT_EQ(sources.size(), 1u);
  // The key is taken from the text between the fences, including its final newline. Hashing other
  // bytes would keep a drawing from being matched to its source.
  EXPECT_EQ(sources[0].hash, html::diagram_key("graph TD; A-->B\n"));
}

}  // namespace
}  // namespace quarnel::exports::ops
