/*
 * Checks the list of keys a theme file may hold and the helpers that work on it. A dotted key is
 * looked up in the parsed document, its value is sorted into a colour, a keyword or neither, and
 * field finds the member of a theme that the key stands for. The tests use real built-in themes,
 * because which slots exist depends on the theme.
 */
#include "file_keys.hpp"

#include <gtest/gtest.h>

namespace tf = quarnel::themes::file;
namespace th = quarnel::themes;
namespace qt = quarnel::toml;

TEST(FileKeys, TablesAndShortNames) {
  const auto tables = tf::known_tables();
  EXPECT_EQ(std::vector<std::string_view>(tables.begin(), tables.end()),
            (std::vector<std::string_view>{"colors", "colors.code", "colors.callouts",
                                           "colors.table", "colors.table_contrast",
                                           "colors.highlights", "colors.material"}));
  // Every dotted prefix of a key is a known table, and every known table prefixes a key.
  for (const auto& row : tf::THEME_FILE_KEYS) {
    // Splitting at the last dot turns "colors.code.keyword" into "colors.code"; a key without a
    // dot, such as "name", belongs to no table.
    const auto dot = row.key.rfind('.');
    if (dot != std::string_view::npos) {
      EXPECT_TRUE(tf::is_known_table(row.key.substr(0, dot))) << row.key;
    }
    // A row has a kind exactly when its key lies below "colors.", which later loops use to pick
    // out the colour keys.
    EXPECT_EQ(row.kind.has_value(), row.key.starts_with("colors.")) << row.key;
  }
  EXPECT_EQ(tf::short_key("colors.code.keyword"), "code.keyword");
  EXPECT_EQ(tf::short_key("colors.background"), "background");
  EXPECT_EQ(tf::short_key("min_text_contrast"), "min_text_contrast");
  // The dot is part of the prefix that is cut, so "colorsx" stays whole.
  EXPECT_EQ(tf::short_key("colorsx"), "colorsx");
}

TEST(FileKeys, LookupDescendsTables) {
  const auto doc =
      qt::parse("[colors]\ncode = \"x\"\ntext = \"#000\"\n[colors.table]\nyes = \"#111\"\n");
  ASSERT_TRUE(doc);
  // Here code is a string where a table is expected: going below it gives null, while the string
  // itself can still be found.
  EXPECT_EQ(tf::lookup(*doc, "colors.code.keyword"), nullptr);
  ASSERT_NE(tf::lookup(*doc, "colors.code"), nullptr);
  EXPECT_EQ(tf::lookup(*doc, "colors.text")->text, "#000");
  EXPECT_EQ(tf::lookup(*doc, "colors.table.yes")->text, "#111");
  EXPECT_EQ(tf::lookup(*doc, "colors.text.more"), nullptr);
  EXPECT_EQ(tf::lookup(*doc, "nothing"), nullptr);
}

TEST(FileKeys, ColourValue) {
  using Sort = tf::ColourValue::Sort;
  // Space at both ends is trimmed, including U+00A0 and U+3000, but space inside is not. Keywords
  // must be lower case, and a colour keeps its spelling, so " #ABC " gives "#ABC".
  const auto doc = qt::parse(
      "a = \" #ABC \"\nb = \"System\"\nc = 3\nd = \"accent\"\ne = \"system\"\nf = \"\\u00a0#0a66d8\\u3000\"\n"
      "g = \"#0a66d8 x\"\nh = \" accent\"\n");
  ASSERT_TRUE(doc) << doc.error().message;
  struct Case {
    const char* key;
    Sort sort;
    const char* colour;
  };
  const Case cases[] = {
      {"a", Sort::Colour, "#ABC"}, {"b", Sort::NotAColour, ""}, {"c", Sort::NotAColour, ""},
      {"d", Sort::Accent, ""},     {"e", Sort::System, ""},     {"f", Sort::Colour, "#0a66d8"},
      {"g", Sort::NotAColour, ""}, {"h", Sort::Accent, ""},
  };
  for (const auto& c : cases) {
    const auto v = tf::colour_value(*doc->find(c.key));
    EXPECT_EQ(v.sort, c.sort) << c.key;
    EXPECT_EQ(v.colour, c.colour) << c.key;
  }
}

TEST(FileKeys, FieldAndResolvedValue) {
  th::Theme sepia = *th::builtin_theme("sepia");
  // Null slots have three causes here: sepia has no contrast table, name is not a colour key, and
  // the last key is unknown.
  EXPECT_FALSE(tf::field(sepia, "colors.table_contrast.header"));
  EXPECT_FALSE(tf::field(sepia, "name"));
  EXPECT_FALSE(tf::field(sepia, "colors.nope"));
  ASSERT_TRUE(tf::field(sepia, "colors.table.yes_bg"));
  // Comparing addresses shows that the slot points into the theme passed in, so it must not
  // outlive that theme.
  EXPECT_EQ(tf::field(sepia, "colors.table.yes_bg")->colour, &sepia.table.yes_bg);
  EXPECT_EQ(tf::field(sepia, "colors.surface_2")->colour, &sepia.palette.surface_2);
  EXPECT_EQ(tf::field(sepia, "colors.accent")->system_accent, &sepia.system_accent);
  EXPECT_EQ(tf::field(sepia, "colors.heading")->optional, &sepia.heading);
  EXPECT_EQ(tf::field(sepia, "colors.material.key_bg")->follows, "surface");
  EXPECT_EQ(tf::field(sepia, "colors.highlights.note_strength")->strength, &sepia.ui.note_strength);
  EXPECT_EQ(tf::field(sepia, "colors.highlights.find_current")->colour, &sepia.ui.find_current);

  th::Theme paper = *th::builtin_theme("paper");
  EXPECT_TRUE(tf::field(paper, "colors.table_contrast.header"));
  // Every colour key has a slot on a theme with a contrast table.
  for (const auto& row : tf::THEME_FILE_KEYS)
    if (row.kind) {
      EXPECT_TRUE(tf::field(paper, row.key)) << row.key;
    }

  // Paper leaves heading unset, so the value comes from the role it follows, the text colour.
  EXPECT_EQ(tf::resolved_value(paper, "colors.heading"), paper.palette.fg);
  EXPECT_EQ(tf::resolved_value(paper, "colors.background"), "#ffffff");
  EXPECT_EQ(tf::resolved_value(paper, "colors.link"), paper.palette.accent);
  EXPECT_EQ(tf::resolved_value(paper, "colors.material.annotation_text"), paper.palette.bg);
  EXPECT_EQ(tf::resolved_value(sepia, "colors.heading"), "#2a1f14");
  EXPECT_EQ(tf::resolved_value(paper, "colors.unknown"), "");
}
