/*
 * Pins down the text that write_user_presets produces and what parse_user_presets makes of it and
 * of other TOML. Writing then reading is not always an identity, so some tests compare with a
 * normalised list instead of the input.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "quarnel/settings/settings.hpp"
#include "scratch.hpp"

namespace quarnel::settings {
namespace {

// A key is split at its dots and only the parts that need it are quoted: a b.c becomes "a b".c. A
// preset without values still gets its header.
TEST(UserPresets, WritesTheLayout) {
  const std::vector<UserPreset> presets = {
      {"client", {{"footer.left", "{company}"}, {"watermark", ""}}},
      {"my team", {{"a b.c", "\r"}}},
      {"empty", {}}};
  EXPECT_EQ(write_user_presets(presets),
            "# Quarnel Studio export presets (the .qnstudio.toml format).\n"
            "\n[presets.client]\nfooter.left = \"{company}\"\nwatermark = \"\"\n"
            "\n[presets.\"my team\"]\n\"a b\".c = \"\\u000D\"\n"
            "\n[presets.empty]\n");
  EXPECT_EQ(write_user_presets({}),
            "# Quarnel Studio export presets (the .qnstudio.toml format).\n");
}

TEST(UserPresets, ReadBack) {
  const std::vector<UserPreset> written = {{"z", {{"k", "tab\tnl\nq\"bs\\cr\r\x1b\x7f"}}},
                                           {"a.b", {{"x", "1"}}},
                                           {"", {{"", "empty key"}}},
                                           {"none", {}}};
  const auto got = parse_user_presets(write_user_presets(written));
  ASSERT_TRUE(got) << got.error().message;
  // Reading sorts presets by name and drops the one without values. The name a.b reads as table b
  // inside preset a, so its key x returns as b.x.
  const std::vector<UserPreset> want = {{"", {{"", "empty key"}}},
                                        {"a", {{"b.x", "1"}}},
                                        {"z", {{"k", "tab\tnl\nq\"bs\\cr\r\x1b\x7f"}}}};
  EXPECT_EQ(*got, want);
}

// A key beside a longer key under it must still write a file that reads back.
TEST(UserPresets, KeyUnderAnotherKeyRoundTrips) {
  // Once a holds a string, TOML does not let it be a table as well, so a.b is written as one
  // quoted key. x.y has no such clash and stays dotted.
  const std::vector<UserPreset> presets = {
      {"k", {{"a", "1"}, {"a.b", "2"}, {"a.b.c", "3"}, {"x.y", "4"}}}};
  const std::string text = write_user_presets(presets);
  EXPECT_NE(text.find("\n\"a.b\" = \"2\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nx.y = \"4\"\n"), std::string::npos) << text;
  const auto got = parse_user_presets(text);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, presets);
}

TEST(UserPresets, ParsesAnyToml) {
  const auto got =
      parse_user_presets("theme = \"report\"\n[presets.p]\nn = 3\nb = true\nl = [1]\n");
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
  // Numbers and booleans become text, while the array and the key outside presets are left out.
  EXPECT_EQ((*got)[0].values, (Values{{"b", "true"}, {"n", "3"}}));
  // presets.y is a string and not a table, so only x and z count.
  EXPECT_EQ(
      parse_user_presets("presets.x.v = 1\npresets.y = \"no key\"\n[presets.z]\nw = \"a\"")->size(),
      2u);
  const auto bad = parse_user_presets("a = \n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, SettingsError::Kind::NotToml);
  EXPECT_NE(bad.error().message.find("line 1"), std::string::npos) << bad.error().message;
}

}  // namespace
}  // namespace quarnel::settings
