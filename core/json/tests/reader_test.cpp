/*
 * Runs short texts through json::parse and checks either the resulting tree or the exact kind and
 * wording of the error. The later tests also call the typed accessors and the two error builders
 * on parsed values, so conversions are checked on number text that the reader has accepted. Each
 * test stands alone and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "quarnel/json/json.hpp"

namespace json = quarnel::json;

namespace {

// One text that must be refused. The name only labels a failed check; the message is compared
// whole, place included.
struct Refusal {
  std::string_view name;
  std::string text;
  json::ErrorKind kind;
  std::string_view message;
};

TEST(JsonReader, ReadsEveryKindInOrder) {
  auto v = json::parse(
      " {\"b\": [1, -2.5e3, true, null], \"a\": \"x\\u00e9\\ud83d\\ude00\\n\", \"c\": {}}\r\n");
  ASSERT_TRUE(v) << v.error().message;
  ASSERT_EQ(v->kind, json::Kind::Object);
  ASSERT_EQ(v->members.size(), 3u);
  // Members keep the order of the text, so "b" stays ahead of "a".
  EXPECT_EQ(v->members[0].key, "b");
  EXPECT_EQ(v->members[1].key, "a");
  const json::Value* b = v->find("b");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->items.size(), 4u);
  EXPECT_EQ(b->items[0].as_u64(), 1u);
  EXPECT_EQ(b->items[1].text, "-2.5e3");
  EXPECT_EQ(b->items[1].as_u64(), std::nullopt);
  EXPECT_EQ(b->items[1].as_double(), -2500.0);
  EXPECT_TRUE(b->items[2].boolean);
  EXPECT_EQ(b->items[3].kind, json::Kind::Null);
  EXPECT_EQ(v->find("a")->text, "x\xC3\xA9\xF0\x9F\x98\x80\n");
  EXPECT_EQ(v->find("c")->kind, json::Kind::Object);
  EXPECT_EQ(v->find("zz"), nullptr);
}

TEST(JsonReader, RefusesWhatIsNotStrictJson) {
  // Lines and columns count from 1. A repeated key is placed at its opening quote: in the first
  // case the second line starts with a blank, and the quote of the second "a" is its tenth
  // character. Text that ends too early is placed one past its last character, so two blanks give
  // column 3.
  const Refusal cases[] = {
      {"duplicate key", "{\"a\": 1,\n \"b\": 2, \"a\": 3}", json::ErrorKind::Duplicate,
       "duplicate field `a` at line 2 column 10"},
      {"duplicate in a nested object", "[{\"k\": 1, \"k\": 1}]", json::ErrorKind::Duplicate,
       "duplicate field `k` at line 1 column 11"},
      {"trailing text", "{\"a\": 1} x", json::ErrorKind::Syntax,
       "trailing characters at line 1 column 10"},
      {"second value", "1 2", json::ErrorKind::Syntax, "trailing characters at line 1 column 3"},
      {"empty", "  ", json::ErrorKind::Syntax,
       "end of text while parsing a value at line 1 column 3"},
      {"trailing comma", "[1,]", json::ErrorKind::Syntax, "expected value at line 1 column 4"},
      {"single quotes", "{'a': 1}", json::ErrorKind::Syntax,
       "key must be a string at line 1 column 2"},
      {"leading zero", "01", json::ErrorKind::Syntax, "invalid number at line 1 column 2"},
      {"bare fraction", "1.", json::ErrorKind::Syntax, "invalid number at line 1 column 3"},
      {"plus sign", "+1", json::ErrorKind::Syntax, "expected value at line 1 column 1"},
      {"NaN", "NaN", json::ErrorKind::Syntax, "expected value at line 1 column 1"},
      {"raw line feed in a string", "\"a\nb\"", json::ErrorKind::Syntax,
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"bad escape", "\"\\x\"", json::ErrorKind::Syntax, "invalid escape at line 1 column 3"},
      {"lone surrogate", "\"\\ud800x\"", json::ErrorKind::Syntax,
       "lone leading surrogate in a string at line 1 column 3"},
      {"invalid UTF-8", "\"\xFF\"", json::ErrorKind::Syntax,
       "invalid UTF-8 in a string at line 1 column 2"},
      {"byte order mark", "\xEF\xBB\xBF{}", json::ErrorKind::Syntax,
       "expected value at line 1 column 1"},
      {"unterminated", "{\"a\": \"b", json::ErrorKind::Syntax,
       "end of text while parsing a string at line 1 column 9"},
      {"comment", "{} // x", json::ErrorKind::Syntax, "trailing characters at line 1 column 4"},
  };
  for (const Refusal& c : cases) {
    auto v = json::parse(c.text);
    // A case that parses ends the whole test, since there would be no error to read below.
    ASSERT_FALSE(v) << c.name;
    EXPECT_EQ(v.error().kind, c.kind) << c.name;
    EXPECT_EQ(v.error().message, c.message) << c.name;
  }
}

TEST(JsonReader, SizeLimitCountsEveryByte) {
  // The two quotes and 262142 letters make exactly 262144 bytes, the most the default limit lets
  // through.
  std::string at_limit = "\"" + std::string(256 * 1024 - 2, 'a') + "\"";
  EXPECT_TRUE(json::parse(at_limit));
  // A trailing blank adds nothing to the value but still counts as a byte.
  auto over = json::parse(at_limit + " ");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, json::ErrorKind::TooLarge);
  EXPECT_TRUE(json::parse(at_limit + " ", json::Limits{.max_bytes = at_limit.size() + 1}));
}

TEST(JsonReader, DeepNestingIsRefusedNotRecursedInto) {
  const std::string deep(100000, '[');
  // The byte limit equals the length of the text, so TooLarge cannot be the answer.
  auto v = json::parse(deep, json::Limits{.max_bytes = deep.size()});
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().kind, json::ErrorKind::TooDeep);

  // 128 open levels are still accepted; the objects below go one level further, which also shows
  // that objects count towards the depth as arrays do.
  std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(json::parse(ok));
  std::string objects;
  for (int i = 0; i < 129; ++i) objects += "{\"a\":";
  objects += "1" + std::string(129, '}');
  auto too_deep = json::parse(objects);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().kind, json::ErrorKind::TooDeep);
}

TEST(JsonReader, ManyKeysAreCheckedForRepeatsInOnePass) {
  // Twenty thousand distinct keys, then one repeat at the end.
  std::string text = "{";
  for (int i = 0; i < 20000; ++i) text += "\"k" + std::to_string(i) + "\":0,";
  // The whole text is about 209000 bytes, below the default limit of 262144, so the repeat is
  // reached before any size refusal.
  text += "\"k7\":1}";
  auto v = json::parse(text);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().kind, json::ErrorKind::Duplicate);
  EXPECT_TRUE(v.error().message.starts_with("duplicate field `k7`")) << v.error().message;
}

TEST(JsonReader, IntegersReadOnlyWhenTheyFit) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> u;
    std::optional<std::int64_t> i;
  };
  // The third row is the largest unsigned 64-bit value and the fourth is one more, which fits
  // neither type. All rows still parse, because the reader keeps the digits as text and only the
  // accessors judge the range.
  const Case cases[] = {
      {"0", 0, 0},
      {"-0", 0, 0},
      {"18446744073709551615", 18446744073709551615ull, std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"-1", std::nullopt, -1},
      {"-9223372036854775808", std::nullopt, INT64_MIN},
      {"1.0", std::nullopt, std::nullopt},
      {"1e2", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto v = json::parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->as_u64(), c.u) << c.text;
    EXPECT_EQ(v->as_i64(), c.i) << c.text;
  }
  EXPECT_EQ(json::parse("1e999")->as_double(), std::nullopt);
}

TEST(JsonReader, TypedFaultsNameTheValueAndThePlace) {
  auto v = json::parse("{\n  \"version\": \"1\"\n}");
  ASSERT_TRUE(v);
  // The place is that of the value, not its key: two blanks, nine characters of key, a colon and a
  // blank put the quote in column 14.
  EXPECT_EQ(json::invalid_type(*v->find("version"), "u64").message,
            "invalid type: string \"1\", expected u64 at line 2 column 14");
  // An absent field has no place of its own, so the object's opening brace is reported.
  EXPECT_EQ(json::missing_field("commit", v->at).message,
            "missing field `commit` at line 1 column 1");
  auto f = json::parse("2.5");
  EXPECT_EQ(json::invalid_type(*f, "u32").message,
            "invalid type: floating point `2.5`, expected u32 at line 1 column 1");
}

}  // namespace
