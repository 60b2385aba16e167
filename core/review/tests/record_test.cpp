// The note record: its JSON form, decoding rules and the error texts.
#include <gtest/gtest.h>

#include "quarnel/review/model.hpp"

namespace quarnel::review {
namespace {

constexpr std::string_view kMinimal =
    R"({"id":"a1","kind":"text","action":"fix","quote":"q","start_line":3,"end_line":4,"status":"open"})";

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed decode
// the caller carries on with a default note, so its own checks may fail as well.
Annotation decoded(std::string_view json) {
  auto n = decode_annotation(json);
  EXPECT_TRUE(n.has_value()) << (n ? "" : n.error().text);
  return n.value_or(Annotation{});
}

TEST(Record, MinimalNoteTakesDefaultsAndEncodesEveryAlwaysMember) {
  const Annotation n = decoded(kMinimal);
  EXPECT_EQ(n.id, "a1");
  EXPECT_EQ(n.start_line, 3u);
  EXPECT_TRUE(n.note.empty() && n.context_before.empty() && n.heading_path.empty() &&
              n.thread.empty());
  EXPECT_TRUE(n.uid.empty() && n.aka.empty() && !n.read_at && n.extra.empty());
  EXPECT_EQ(n.created_at, 0u);
  // Empty strings, empty lists and zero times are written out in full, whereas uid, aka and
  // read_at are left out when they hold nothing.
  EXPECT_EQ(encode(n),
            R"({"id":"a1","kind":"text","action":"fix","note":"","quote":"q","context_before":"",)"
            R"("context_after":"","heading_path":[],"start_line":3,"end_line":4,"block_hash":"",)"
            R"("status":"open","created_at":0,"thread":[],"updated_at":0})");
}

TEST(Record, OptionalMembersAndExtrasComeInFixedOrder) {
  // The input is deliberately out of order: encoding must restore the fixed order, then append
  // unknown members sorted by name, so "color" precedes "zeta". Keys inside an unknown object are
  // sorted too, and {"b":1,"a":2} comes back as {"a":2,"b":1}.
  Annotation n = decoded(
      R"({"zeta":{"b":1,"a":2},"color":"red","id":"a2","kind":"block","action":"keep","quote":"",)"
      R"("start_line":1,"end_line":1,"status":"accepted","uid":"00ff00ff00ff00ff","aka":["x"],)"
      R"("thread":[{"via":"mcp","author":"agent","text":"done","at":5}],)"
      R"("read_at":{"ref":"main","commit":"c0","end_line":7,"junk":1}})");
  ASSERT_TRUE(n.read_at);
  // The unknown "junk" inside read_at is dropped on encoding, unlike unknown members of the note
  // or of a thread message such as "via". The start_line that was not given stays absent instead
  // of becoming 0.
  EXPECT_EQ(n.read_at->end_line, 7u);
  EXPECT_EQ(
      encode(n),
      R"({"id":"a2","kind":"block","action":"keep","note":"","quote":"","context_before":"",)"
      R"("context_after":"","heading_path":[],"start_line":1,"end_line":1,"block_hash":"",)"
      R"("status":"accepted","created_at":0,"thread":[{"author":"agent","text":"done","at":5,"via":"mcp"}],)"
      R"("uid":"00ff00ff00ff00ff","updated_at":0,"aka":["x"],"read_at":{"ref":"main","commit":"c0","end_line":7},)"
      R"("color":"red","zeta":{"a":2,"b":1}})");
}

TEST(Record, TextEscapingLeavesSlashAndNonAsciiAlone) {
  Annotation n = decoded(kMinimal);
  n.note = std::string("\"\\/\b\t\n\f\r\x01\x1f") + "\x7f" + " é";
  const std::string json = encode(n);
  // The DEL byte sits in an ordinary literal between the raw ones, because a raw string would keep
  // \x7f as four characters.
  EXPECT_NE(json.find(R"("note":"\"\\/\b\t\n\f\r\u0001\u001f)"
                      "\x7f"
                      R"( é")"),
            std::string::npos)
      << json;
  EXPECT_EQ(decoded(json).note, n.note);
}

TEST(Record, DecodingFailures) {
  struct Case {
    std::string json;
    std::string message_part;
  };
  // Has no braces and no status, so each case can close it early, append to it or leave it open.
  const std::string base =
      R"("id":"a1","kind":"text","action":"fix","quote":"q","start_line":3,"end_line":4)";
  // When several members are missing, the error names id first. Line numbers must be JSON integers
  // that fit 64 unsigned bits: -1, 1.5, the string "3" and 18446744073709551616, which is 2 to the
  // power 64 and so one too many, all fail. Variant names are matched with their letter case.
  const Case cases[] = {
      {"[1]", "struct Annotation"},
      {"{" + base + "}", "missing field `status`"},
      {R"({"kind":"text"})", "missing field `id`"},
      {"{" + base + R"(,"status":"resolved"})", "unknown variant `resolved`, expected"},
      {R"({"id":"a1","kind":"Text","action":"fix","quote":"q","start_line":3,"end_line":4,"status":"open"})",
       "unknown variant `Text`, expected `text` or `block`"},
      {R"({"id":"a1","kind":"text","action":"Fix","quote":"q","start_line":3,"end_line":4,"status":"open"})",
       "unknown variant `Fix`"},
      {R"({"id":"a1","kind":"text","action":"fix","quote":"q","start_line":-1,"end_line":4,"status":"open"})",
       "u64"},
      {R"({"id":"a1","kind":"text","action":"fix","quote":"q","start_line":1.5,"end_line":4,"status":"open"})",
       "u64"},
      {R"({"id":"a1","kind":"text","action":"fix","quote":"q","start_line":"3","end_line":4,"status":"open"})",
       "u64"},
      {R"({"id":"a1","kind":"text","action":"fix","quote":"q","start_line":18446744073709551616,"end_line":4,"status":"open"})",
       "u64"},
      {"{" + base + R"(,"status":"open","thread":[7]})", "struct Message"},
      {"{" + base + R"(,"status":"open","thread":[{"author":"reader"}]})", "missing field `text`"},
      {"{" + base + R"(,"status":"open","read_at":[]})", "struct ReadAt"},
      {"{" + base + R"(,"status":"open","read_at":{"ref":"x"}})", "missing field `commit`"},
      {"{" + base + R"(,"status":"open","aka":[1]})", "string"},
      {"{" + base, "parse error"},
  };
  for (const auto& c : cases) {
    const auto n = decode_annotation(c.json);
    ASSERT_FALSE(n.has_value()) << c.json;
    EXPECT_EQ(n.error().kind, ReviewError::Kind::Format) << c.json;
    // Searches for a part of the text, so details such as a position in the input may vary without
    // breaking the test.
    EXPECT_NE(n.error().text.find(c.message_part), std::string::npos)
        << c.json << " -> " << n.error().text;
  }
}

TEST(Record, ReadAtNullIsAbsentAndLaterDuplicateWins) {
  // A null read_at decodes like a missing one instead of failing as the empty list does. A
  // repeated member of a note is tolerated, and the later value replaces the earlier.
  const Annotation n = decoded(
      R"({"id":"a1","kind":"text","action":"fix","quote":"q","start_line":3,"end_line":4,"status":"open",)"
      R"("read_at":null,"note":"first","note":"second"})");
  EXPECT_FALSE(n.read_at);
  EXPECT_EQ(n.note, "second");
}

TEST(Record, TombstonesAreStrict) {
  // Blanks around the object are accepted, and the unknown "x" is kept but moves behind the known
  // members on encoding.
  auto ok = decode_removed(R"( {"x":[1],"uid":"u","id":"a1","at":9} )");
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_EQ(encode(*ok), R"({"uid":"u","id":"a1","at":9,"x":[1]})");
  // Unlike a note, a removal record rejects a repeated known member, even when both values are the
  // same. Anything but blanks after the closing brace is a parse error.
  const std::pair<std::string_view, std::string_view> bad[] = {
      {R"({"uid":"u","id":"a1","at":9,"uid":"v"})", "duplicate field `uid`"},
      {R"({"uid":"u","id":"a1","at":9,"aka":[],"aka":[]})", "duplicate field `aka`"},
      {R"({"id":"a1","at":9})", "missing field `uid`"},
      {R"({"uid":"u","at":9})", "missing field `id`"},
      {R"({"uid":"u","id":"a1"})", "missing field `at`"},
      {R"(["u"])", "struct Removed"},
      {R"({"uid":"u","id":"a1","at":9} x)", "parse error"},
  };
  for (const auto& [json, part] : bad) {
    const auto r = decode_removed(json);
    ASSERT_FALSE(r) << json;
    EXPECT_EQ(r.error().kind, ReviewError::Kind::Format) << json;
    EXPECT_NE(r.error().text.find(part), std::string::npos) << r.error().text;
  }
}

TEST(Record, NestingIsBoundedAt128) {
  // The outer object counts as one level, so depth - 1 brackets are added: nested(128) holds 127
  // of them and is the deepest input accepted. Use a depth of at least 2, since 1 would leave "x"
  // without a value. The brackets sit in an unknown member, which shows that the limit covers
  // extras too.
  auto nested = [](int depth) {
    std::string inner(static_cast<std::size_t>(depth - 1), '[');
    inner += std::string(static_cast<std::size_t>(depth - 1), ']');
    return R"({"id":"a1","kind":"text","action":"fix","quote":"q","start_line":3,"end_line":4,"status":"open","x":)" +
           inner + "}";
  };
  EXPECT_TRUE(decode_annotation(nested(128)));
  const auto deep = decode_annotation(nested(129));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(), "review notes format: recursion limit exceeded");
  // Brackets inside strings do not count.
  EXPECT_TRUE(decode_annotation(nested(2).insert(
      1,
      R"("s":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",)")));
}

TEST(Record, ActionFromName) {
  EXPECT_EQ(action_from_name("restructure"), Action::Restructure);
  // Names must match exactly: no trimming, no folding of letter case, and the empty string is not
  // an action.
  for (const auto* t : {"", " fix", "Fix", "notes"}) EXPECT_FALSE(action_from_name(t)) << t;
}

TEST(Record, WithoutKnownExtrasAndSetReadAt) {
  Annotation n = decoded(kMinimal);
  // An extra that shares its name with a real member would put that name into the encoded object
  // twice. The value is raw JSON text, hence the inner quotes.
  n.extra["status"] = JsonValue{"\"accepted\""};
  n.extra["colour"] = JsonValue{"1"};
  n.thread.push_back(
      Message{Author::Reader, "t", 1, {{"at", JsonValue{"2"}}, {"via", JsonValue{"3"}}}});
  // Drops the clashing "status" but keeps "colour", and leaves the real status open rather than
  // taking over the extra's value. The same cleaning reaches into the thread: "at" is a field of a
  // message and goes, while "via" is not one and stays.
  const Annotation clean = n.without_known_extras();
  EXPECT_EQ(clean.extra.size(), 1u);
  EXPECT_TRUE(clean.extra.contains("colour"));
  EXPECT_EQ(clean.status, Status::Open);
  EXPECT_EQ(clean.thread[0].extra.size(), 1u);

  n.start_line = 4;
  n.end_line = 9;
  const Seconds before = n.updated_at;
  // Takes the line range from the note as it stands, here 4 to 9. The second call replaces the
  // first record as a whole. updated_at must not move, so recording where a note was read does not
  // make it look edited.
  n.set_read_at("main", "abc");
  n.set_read_at("dev", "def");
  EXPECT_EQ(n.read_at, (ReadAt{"dev", "def", 4, 9}));
  EXPECT_EQ(n.updated_at, before);
}

TEST(Record, ErrorTextsAndClasses) {
  EXPECT_EQ(
      ReviewError::newer(3).message(),
      "these review notes were saved by a newer version of Quarnel Studio (format 3); update Quarnel "
      "Studio to read them");
  // The uid is quoted with its inner quotation mark escaped, so odd input cannot blur where the
  // uid ends.
  EXPECT_EQ(
      ReviewError::no_uid("a\"b").message(),
      "no annotation with uid \"a\\\"b\" (it may have been deleted; call get_annotations again)");
  EXPECT_EQ(ReviewError::keep("a4").message(),
            "a4 is a Keep note: it protects a passage and is never resolved");
  EXPECT_EQ(ReviewError::format_error("x").message(), "review notes format: x");
  // Of the two file errors tried here, a denied permission gets its own class and a missing file
  // falls under the general Io class.
  EXPECT_EQ(classify(ReviewError::of_io(
                util::IoError{util::IoErrorKind::PermissionDenied, 13, "Permission denied"})),
            util::failure::Failure::NoAccess);
  EXPECT_EQ(
      classify(ReviewError::of_io(util::IoError{util::IoErrorKind::NotFound, 2, "No such file"})),
      util::failure::Failure::Io);
  EXPECT_EQ(classify(ReviewError::newer(2)), util::failure::Failure::NeedsUpdate);
  EXPECT_EQ(classify(ReviewError::busy()), util::failure::Failure::SyncBusy);
  // An error about the notes themselves, such as a missing summary, is classed as Review, apart
  // from the classes for a newer format and a busy review.
  EXPECT_EQ(classify(ReviewError::summary_required()), util::failure::Failure::Review);
}

}  // namespace
}  // namespace quarnel::review
