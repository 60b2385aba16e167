/*
 * Checks how forge answers are read and how URL parts are written: the JSON cursor first, then the
 * GitHub tree and history readers, then the percent encoding. Most tests are tables of an input
 * and its expected outcome, and print the input when a row fails. Rows that must be refused matter
 * as much as the others, since they fix how strict the readers are.
 */
#include "quarnel/app/json_cursor.hpp"

#include <gtest/gtest.h>

#include "quarnel/app/github_forge.hpp"
#include "quarnel/app/rest_forge.hpp"

namespace quarnel::app::forge_clients {
namespace {

// Skips the one value and answers whether the text was exactly one JSON value.
bool one_value(std::string_view text) {
  // The 8 is the nesting limit that the two deepest rows of the table test. at_end() is needed as
  // well, because skip() alone would be content with the [1] of "[1] 2".
  JsonCursor in(text, 8);
  return in.skip() && in.at_end();
}

TEST(JsonCursor, SkipsWhatJsonAllowsAndNothingElse) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  // The refused strings hold an unknown escape, a raw control byte, half of a surrogate pair and a
  // UTF-8 lead byte without its continuation byte.
  const Case cases[] = {
      {R"({"a":[1,-2.5e3,true,false,null,{"b":"\u00e9\ud83d\ude00"}],"c":{}})", true},
      {"[]", true},
      {" 0 ", true},
      {"[1,]", false},
      {"{,}", false},
      {R"({"a" 1})", false},
      {"01", false},
      {"1.", false},
      {"\"\\x\"", false},
      {"\"\x01\"", false},
      {"\"\\ud800\"", false},
      {"\"\xc3\x28\"", false},
      {"[[[[[[[[]]]]]]]]", true},     // 8 deep
      {"[[[[[[[[[]]]]]]]]]", false},  // 9 deep
      {"[1] 2", false},
      {"tru", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(one_value(c.text), c.valid) << c.text;
}

TEST(JsonCursor, ReadsIntegersThatFitOnly) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> value;
  };
  // Both ends of the 64-bit range are read and one past the top is refused. 1.0 and 1e2 are whole
  // numbers, but their form is not an integer's.
  const Case cases[] = {{"9223372036854775807", INT64_MAX},
                        {"-9223372036854775808", INT64_MIN},
                        {"9223372036854775808", std::nullopt},
                        {"1.0", std::nullopt},
                        {"1e2", std::nullopt},
                        {"\"7\"", std::nullopt}};
  for (const auto& c : cases) {
    JsonCursor in(c.text);
    std::int64_t v = 0;
    const bool ok = in.integer(v);
    // v counts only when the read succeeded; a refused read compares as nullopt whatever v holds.
    EXPECT_EQ(ok ? std::optional(v) : std::nullopt, c.value) << c.text;
  }
}

TEST(JsonCursor, DecodesEscapedKeysAndStrings) {
  JsonCursor in(R"({"p\u0061th":"a\/b\u0000c","n":null})");
  ASSERT_TRUE(in.begin_object());
  // next_key keeps its place in this flag, so the same variable goes into each call for the
  // object.
  bool first = true;
  std::string_view key;
  ASSERT_TRUE(in.next_key(first, key));
  EXPECT_EQ(key, "path");
  std::string value;
  ASSERT_TRUE(in.string(value));
  // The length is given because the text holds a NUL: a, slash, b, NUL and c make 5, and a plain
  // literal would end after 3.
  EXPECT_EQ(value, std::string("a/b\0c", 5));
  ASSERT_TRUE(in.next_key(first, key));
  EXPECT_TRUE(in.null());
  // No key is left, and this call also consumes the closing brace, or at_end() would fail below.
  EXPECT_FALSE(in.next_key(first, key));
  EXPECT_TRUE(in.at_end());
}

TEST(GitHubTreeAnswer, RequiredAndOptionalKeys) {
  struct Case {
    std::string_view body;
    bool decodes;
    std::size_t items;
    bool truncated;
  };
  // An entry without mode or with a null path fails the whole answer, as does a size in quotes. A
  // missing size, an unknown key such as url and a null truncated are accepted, and the last reads
  // as false.
  const Case cases[] = {
      {R"({"sha":"x","tree":[{"path":"a","mode":"100644","type":"blob","sha":"1","size":3,"url":"u"}]})",
       true, 1, false},
      {R"({"tree":[{"path":"d","mode":"040000","type":"tree","sha":"2"}],"truncated":true})", true,
       1, true},
      {R"({"tree":[],"truncated":null})", true, 0, false},
      {R"({"tree":[{"path":"a","type":"blob","sha":"1"}]})", false, 0, false},
      {R"({"tree":[{"path":null,"mode":"1","type":"blob","sha":"1"}]})", false, 0, false},
      {R"({"tree":[{"path":"a","mode":"1","type":"blob","sha":"1","size":"3"}]})", false, 0, false},
      {R"({"tree":{}})", false, 0, false},
      {R"({"Tree":[]})", false, 0, false},
      {R"({"tree":[],"truncated":"yes"})", false, 0, false},
      {R"([])", false, 0, false},
  };
  for (const auto& c : cases) {
    // A new tree for each row, so no items carry over from the row before.
    GitHubTree tree;
    const bool ok = read_github_tree(c.body, tree);
    EXPECT_EQ(ok, c.decodes) << c.body;
    if (ok) {
      EXPECT_EQ(tree.tree.size(), c.items) << c.body;
      EXPECT_EQ(tree.truncated, c.truncated) << c.body;
    }
  }
}

TEST(GitHubHistoryAnswer, EntriesFromItems) {
  std::vector<ForgeHistoryEntry> out;
  // The first entry has everything, and its summary must stop at the message's first line break.
  // The second has a null author and no parents, which must give empty values and no failure.
  ASSERT_TRUE(read_github_history(
      R"([{"sha":"a1","commit":{"message":"Fix\nmore","author":{"name":"Ann","date":"2020-01-01T00:00:00Z"},
           "committer":{"date":"2024-05-01T12:00:00.123Z"}},"parents":[{"sha":"p1"},{"sha":"p2"}]},
          {"sha":"b2","commit":{"message":"x","author":null}}])",
      out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].summary, "Fix");
  EXPECT_EQ(out[0].author, "Ann");
  EXPECT_TRUE(out[0].date.has_value());
  EXPECT_EQ(out[0].parents, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(out[1].author, "");
  EXPECT_FALSE(out[1].date.has_value());
  EXPECT_TRUE(out[1].parents.empty());
  std::vector<ForgeHistoryEntry> none;
  // An empty commit object is refused, unlike a null author, and so is a single entry outside an
  // array.
  EXPECT_FALSE(read_github_history(R"([{"sha":"a1","commit":{}}])", none));
  EXPECT_FALSE(read_github_history(R"({"sha":"a1"})", none));
}

TEST(ForgeEncodings, RefsAndQueryValues) {
  struct Case {
    std::string_view raw, segment, query;
  };
  // A slash is encoded in both forms, so release/1.0 stays one path segment. The signs &, + and =
  // stay in a segment but are encoded in a query value, where they would split or change it. Other
  // text is encoded byte by byte, so é becomes %C3%A9.
  const Case cases[] = {
      {"release/1.0", "release%2F1.0", "release%2F1.0"}, {"a b&c+d", "a%20b&c+d", "a%20b%26c%2Bd"},
      {"x#y;z?%", "x%23y%3Bz%3F%25", "x%23y%3Bz%3F%25"}, {"caf\xc3\xa9", "caf%C3%A9", "caf%C3%A9"},
      {"^v=1:@!", "%5Ev=1:@!", "%5Ev%3D1:@!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_segment(c.raw), c.segment) << c.raw;
    EXPECT_EQ(encode_query_value(c.raw), c.query) << c.raw;
  }
}

}  // namespace
}  // namespace quarnel::app::forge_clients
