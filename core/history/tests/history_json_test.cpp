// The stored JSON: what the reader accepts and refuses, and what the writer produces.

#include <gtest/gtest.h>

#include <string>

#include "history_json.hpp"

namespace quarnel::history {
namespace {

// The accepted forms describe the same visit, so one expected value serves them. Unknown members
// are skipped, even nested ones, but a repeated known member is refused. Times must be plain
// non-negative integers: 1e3 is refused although its value is whole, and 18446744073709551616 is 2
// to the power 64, one more than 64 bits can hold.
TEST(HistoryJson, VisitsReadInEveryAcceptedForm) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"version":1,"visits":{"k":{"commit":"c","visited_at":5,"order":2}}})", true},
      {" { \"version\" : 1 ,\n \"visits\" : { \"k\" : { \"commit\" : \"c\" , \"visited_at\" : 5 , \"order\" : 2 } } } \n",
       true},
      {R"({"version":1,"visits":{"k":["c",5,2]}})", true},  // positional record
      {R"([1,{"k":["c",5,2]}])", true},                     // positional list
      {R"({"version":1,"x":[{"y":[1,2,{"z":null}]}],"visits":{"k":{"commit":"c","visited_at":5,"order":2,"more":true}}})",
       true},
      {R"({"version":1,"visits":{"k":{"commit":"c","commit":"d","visited_at":5}}})",
       false},                                                    // field twice
      {R"({"version":1,"visits":{"k":{"commit":"c"}}})", false},  // time missing
      {R"({"version":1,"visits":{"k":{"commit":"c","visited_at":-1}}})", false},
      {R"({"version":1,"visits":{"k":{"commit":"c","visited_at":1.5}}})", false},
      {R"({"version":1,"visits":{"k":{"commit":"c","visited_at":1e3}}})", false},
      {R"({"version":1,"visits":{"k":{"commit":"c","visited_at":18446744073709551616}}})", false},
      {R"({"version":1,"visits":{"k":{"commit":"c","visited_at":NaN}}})", false},
      {R"({"version":1,"visits":{"k":["c",5,2,9]}})", false},  // too many values
      {R"({"version":1,"visits":{}} x)", false},               // trailing text
      {R"({"version":1,"version":1,"visits":{}})", false},
      {R"({"version":1})", false},
      {"{\"version\":1,\"visits\":{\"\xff\":[\"c\",1]}}", false},  // not UTF-8
  };
  for (const auto& c : cases) {
    auto v = json::read_visits(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (v && c.ok) {
      ASSERT_EQ(v->visits.size(), 1u) << c.text;
      EXPECT_EQ(v->visits.at("k"), (FolderVisit{"c", 5, 2})) << c.text;
    }
  }
}

// A repeated visit key is allowed, unlike a repeated field. The later record replaces the earlier
// one completely: a ends with order 0, not the 7 of its first record.
TEST(HistoryJson, LaterKeyWinsAndOrderDefaultsToZero) {
  auto v = json::read_visits(
      R"({"version":1,"visits":{"a":["x",1,7],"b":{"commit":"y","visited_at":2},"a":["z",3]}})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->visits.size(), 2u);
  EXPECT_EQ(v->visits.at("a"), (FolderVisit{"z", 3, 0}));
  EXPECT_EQ(v->visits.at("b"), (FolderVisit{"y", 2, 0}));
}

// The probe needs only a readable version, so a file with an unfamiliar layout can still be
// identified: here visits is a string and the version is still found. 4294967296 is 2 to the power
// 32, one too large for 32 bits, and gives no version rather than a wrapped 0.
TEST(HistoryJson, VersionProbe) {
  EXPECT_EQ(json::read_version(R"({"version":2,"visits":"anything","x":{}})"), 2u);
  EXPECT_EQ(json::read_version(R"([3,"whatever"])"), 3u);
  EXPECT_EQ(json::read_version(R"({"version":4294967296})"), std::nullopt);
  EXPECT_EQ(json::read_version(R"({"visits":{}})"), std::nullopt);
  EXPECT_EQ(json::read_version(R"({"version":"1"})"), std::nullopt);
  EXPECT_EQ(json::read_version("not json"), std::nullopt);
  EXPECT_EQ(json::read_version(""), std::nullopt);
}

TEST(HistoryJson, DeepNestingInASkippedMemberIsWalkedWithoutRecursion) {
  // A reader that called itself for each bracket would need 200,000 nested calls here and could
  // exhaust the stack. The input is well formed, so the skipped member must not affect the result.
  std::string deep = R"({"version":1,"skip":)" + std::string(200000, '[') +
                     std::string(200000, ']') + R"(,"visits":{}})";
  auto v = json::read_visits(deep);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->visits.empty());
  // Skipping must still check the structure: these brackets are never closed, so the text is
  // refused.
  EXPECT_FALSE(json::read_visits(R"({"version":1,"skip":)" + std::string(100000, '[') + "}"));
}

TEST(HistoryJson, StringsRoundTripThroughTheEscapes) {
  Visits v;
  v.version = 1;
  // The zero character is appended on its own because a string built from a literal would end at
  // it.
  const std::string key = std::string("q\"b\\s\b\f\n\r\t\x01\x1f\x7f é →") + '\0' + "end";
  v.visits[key] = FolderVisit{"c/😀", 9, 1};
  auto text = json::write(v);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"(q\"b\\s\b\f\n\r\t\u0001\u001f)"), std::string::npos);
  EXPECT_NE(text->find("\\u0000end"), std::string::npos);
  auto back = json::read_visits(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->visits.at(key), (FolderVisit{"c/😀", 9, 1}));

  // The two escapes form one character: 0x10000 plus 0x3d shifted left by 10, plus 0x200, is
  // 0x1f600. The positional record also shows that escapes are decoded in values as well as in
  // keys.
  EXPECT_EQ(json::read_visits(R"({"version":1,"visits":{"\ud83d\ude00":["\u00e9",1]}})")
                ->visits.begin()
                ->first,
            "😀");
  EXPECT_FALSE(
      json::read_visits(R"({"version":1,"visits":{"\udc00":["c",1]}})"));  // lone low surrogate
  EXPECT_FALSE(
      json::read_visits(R"({"version":1,"visits":{"\ud83d":["c",1]}})"));  // lone high surrogate
  EXPECT_FALSE(
      json::read_visits("{\"version\":1,\"visits\":{\"a\tb\":[\"c\",1]}}"));  // raw control
}

TEST(HistoryJson, WriterRefusesTextThatIsNotUtf8) {
  Visits v;
  v.version = 1;
  // The byte 0xc3 opens a two-byte sequence that never continues. The writer must return an error
  // instead of text, since the reader refuses such bytes.
  v.visits["\xc3"] = FolderVisit{"c", 1, 0};
  const auto written = json::write(v);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, HistoryError::Kind::Format);
  EXPECT_EQ(written.error().message(),
            "reading history format: a text to store is not valid UTF-8");
}

TEST(HistoryJson, SnapshotForms) {
  // Written exactly as the writer does it, without spaces and in its member order, so reading and
  // writing again must give back the same bytes.
  const std::string full =
      R"({"version":1,"key":"k","viewed_at":3,"blocks":[{"hash":"h","start_line":1,"end_line":2}],"text":"t","commit":"c"})";
  auto s = json::read_snapshot(full);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->blocks, (std::vector<render::Block>{{"h", 1, 2}}));
  EXPECT_EQ(s->commit, "c");
  EXPECT_EQ(json::write(*s).value(), full);
  // A hash longer than any a render makes is written back as it was read.
  const std::string long_hash = R"({"version":1,"key":"k","viewed_at":3,"blocks":[{"hash":")" +
                                std::string(40, 'e') +
                                R"(","start_line":1,"end_line":2}],"text":"t","commit":"c"})";
  auto l = json::read_snapshot(long_hash);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->blocks[0].hash, std::string(40, 'e'));
  EXPECT_EQ(json::write(*l).value(), long_hash);

  // A null commit reads the same as a missing one.
  EXPECT_EQ(json::read_snapshot(
                R"({"version":1,"key":"k","viewed_at":3,"blocks":[],"text":"t","commit":null})")
                ->commit,
            std::nullopt);
  // Positional values follow the order version, key, time, blocks, text, commit. Only the last may
  // be left out, and it then reads as no commit.
  auto positional = json::read_snapshot(R"([1,"k",3,[["h",1,2]],"t"])");
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->blocks.size(), 1u);
  EXPECT_FALSE(positional->commit);
  EXPECT_TRUE(json::read_snapshot(R"([1,"k",3,[],"t","c"])"));
  // Refused in turn: a member given twice, blocks that are an object instead of a list, a field
  // given twice inside a block, and blocks missing altogether.
  EXPECT_FALSE(json::read_snapshot(
      R"({"version":1,"key":"k","viewed_at":3,"blocks":[],"text":"t","text":"u"})"));
  EXPECT_FALSE(
      json::read_snapshot(R"({"version":1,"key":"k","viewed_at":3,"blocks":{},"text":"t"})"));
  EXPECT_FALSE(json::read_snapshot(
      R"({"version":1,"key":"k","viewed_at":3,"blocks":[{"hash":"h","hash":"i","start_line":1,"end_line":1}],"text":"t"})"));
  EXPECT_FALSE(json::read_snapshot(R"({"version":1,"key":"k","viewed_at":3,"text":"t"})"));

  // A fresh snapshot already carries version 1. Its missing commit is left out of the output, not
  // written as null.
  Snapshot none;
  none.key = "k";
  EXPECT_EQ(json::write(none).value(),
            R"({"version":1,"key":"k","viewed_at":0,"blocks":[],"text":""})");
}

}  // namespace
}  // namespace quarnel::history
