/*
 * Checks how JSON text posted by the page becomes a typed message, and what happens to bad input
 * on the way. The frame is judged along with the text, then members are read by type: an unusable
 * optional member takes its default, while an unusable required one drops the message. Numbers are
 * cut to whole values and clamped, and strings are shortened or refused depending on the member.
 * The last test reads note requests and positions straight from page values, without the message
 * step.
 */
#include <gtest/gtest.h>

#include "quarnel/app/fake_page.hpp"
#include "quarnel/app/page_message.hpp"
#include "quarnel/app/page_note_request.hpp"

using namespace quarnel::app;
using namespace quarnel::app::page_bridge;
namespace pm = quarnel::app::page_bridge::page_message;

namespace {

const FrameFacts kTop{true, "qnv-preview"};

// Writes the value out as JSON and decodes it again, so tests can use literals and still go
// through parsing. Input that a PageValue cannot express is passed to receive_page_message
// directly.
std::optional<PageMessage> decode(const PageValue& body) {
  return receive_page_message(body.dump(), kTop);
}

// Unwraps the expected message type. A fatal assertion cannot be used in a function that returns a
// value, so a mismatch is recorded and a default T is returned, which lets the test go on. The
// index 99 in the output marks an absent message.
template <class T>
T as(const std::optional<PageMessage>& m) {
  EXPECT_TRUE(m.has_value());
  EXPECT_TRUE(m && std::holds_alternative<T>(*m)) << (m ? m->index() : 99);
  return m && std::holds_alternative<T>(*m) ? std::get<T>(*m) : T{};
}

TEST(page_bridge_messages, TypeMustBeAString) {
  EXPECT_FALSE(decode(PageValue::object()));
  EXPECT_FALSE(decode({{"type", 3}}));
  EXPECT_FALSE(decode({{"type", nullptr}}));
  // Valid JSON whose top level is not an object has no type member to read.
  EXPECT_FALSE(receive_page_message("[1,2]", kTop));
  EXPECT_FALSE(receive_page_message("\"find\"", kTop));
  // An unknown name is the app's own: it passes whole.
  const auto p = as<pm::Platform>(decode({{"type", "sideways"}, {"value", true}}));
  EXPECT_EQ(p.type, "sideways");
  EXPECT_EQ(p.body["value"], true);
}

TEST(page_bridge_messages, OptionalMembersTakeTheirDefaults) {
  EXPECT_TRUE(as<pm::ReadingFollow>(decode({{"type", "readingFollow"}})).following);
  // The number 0 is not taken for false: a value of the wrong type counts as absent, and following
  // defaults to true.
  EXPECT_TRUE(
      as<pm::ReadingFollow>(decode({{"type", "readingFollow"}, {"following", 0}})).following);
  EXPECT_FALSE(
      as<pm::ReadingFollow>(decode({{"type", "readingFollow"}, {"following", false}})).following);
  EXPECT_FALSE(as<pm::Section>(decode({{"type", "section"}, {"id", 4}})).id);
  EXPECT_EQ(as<pm::Section>(decode({{"type", "section"}, {"id", "intro"}})).id, "intro");
  // A number written as a string is not converted and gives the default 0, while 3.9 in the next
  // check loses its fraction.
  EXPECT_EQ(as<pm::RemoteImages>(decode({{"type", "remoteImages"}, {"blocked", "3"}})).blocked, 0);
  EXPECT_EQ(as<pm::RemoteImages>(decode({{"type", "remoteImages"}, {"blocked", 3.9}})).blocked, 3);
  EXPECT_FALSE(
      as<pm::CopySection>(decode({{"type", "copySection"}, {"id", "s"}, {"rich", "true"}})).rich);
  EXPECT_TRUE(
      as<pm::CopySection>(decode({{"type", "copySection"}, {"id", "s"}, {"rich", true}})).rich);

  // 12.7 is cut to 12, and an error that is not a string is treated as no error.
  const auto f =
      as<pm::Find>(decode({{"type", "find"}, {"count", 12.7}, {"error", 5}, {"capped", 1}}));
  EXPECT_EQ(f.status, (FindStatus{12, 0, std::nullopt, true}));
  EXPECT_EQ(as<pm::Find>(decode({{"type", "find"}, {"capped", true}, {"error", "bad"}})).status,
            (FindStatus{0, 0, "bad", true}));
}

TEST(page_bridge_messages, RequiredMembersDropTheMessage) {
  // A codeRef needs both its path and its line. A jump needs a line of at least 1 after cutting,
  // so 0.5 becomes 0 and fails. A rectangle needs four numbers with a width and height above zero.
  const PageValue dropped[] = {
      {{"type", "note"}},
      {{"type", "note"}, {"id", 1}},
      {{"type", "tabs"}, {"selected", "a"}},
      {{"type", "position"}, {"line", "4"}},
      {{"type", "codeRef"}, {"path", "a.c"}},
      {{"type", "codeRef"}, {"line", 2}},
      {{"type", "copy"}, {"text", nullptr}},
      {{"type", "copySection"}},
      {{"type", "linkPreview"}},
      {{"type", "localLink"}, {"href", PageValue::array()}},
      {{"type", "internalLink"}},
      {{"type", "key"}},
      {{"type", "key"}, {"command", 5}},
      {{"type", "jump"}},
      {{"type", "jump"}, {"from", {{"line", 0}}}},
      {{"type", "jump"}, {"from", {{"line", 0.5}}}},
      {{"type", "copyImage"}, {"rect", {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 5}}}},
      {{"type", "copyImage"}, {"rect", {{"x", 0}, {"y", 0}, {"width", 4}, {"height", -5}}}},
      {{"type", "copyImage"}, {"rect", {{"x", 0}, {"width", 4}, {"height", 5}}}},
      {{"type", "copyImage"}, {"rect", {{"x", 0}, {"y", "0"}, {"width", 4}, {"height", 5}}}},
      {{"type", "copyImage"}},
  };
  for (const auto& body : dropped) EXPECT_FALSE(decode(body)) << body.dump();

  // The origin may be negative and the sizes may be fractions; these are kept as they are.
  const auto image = as<pm::CopyImage>(decode(
      {{"type", "copyImage"}, {"rect", {{"x", 1}, {"y", -2}, {"width", 3.5}, {"height", 4}}}}));
  EXPECT_EQ(image.rect, (PageRect{1, -2, 3.5, 4}));
  // The offset is clamped and does not cost the message: 3 arrives as 1.0.
  const auto jump =
      as<pm::Jump>(decode({{"type", "jump"}, {"from", {{"line", 7}, {"offset", 3}}}}));
  EXPECT_EQ(jump.from, (PagePosition{7, 1.0}));
  EXPECT_EQ(
      as<pm::CodeRef>(decode({{"type", "codeRef"}, {"path", "src/a.c"}, {"line", 12.9}})).line, 12);
}

TEST(page_bridge_messages, TabsKeepPositionsWithinTheirLimits) {
  PageValue selected = PageValue::array();
  selected.push_back(std::string(600, 'a'));
  // Entries that are not strings become empty slots. Removing them would shift later entries, and
  // a tab's selection is known by its position.
  selected.push_back(3);
  selected.push_back(nullptr);
  // One two-byte character and 499 letters make 500 characters in 501 bytes. Cutting by bytes
  // would lose the last b.
  selected.push_back("\xC3\xA9" + std::string(499, 'b') + "cut");  // characters, not bytes
  // Each entry carries its own index, so finding t999 in slot 999 proves both the limit of 1000
  // and that nothing moved.
  for (int i = 4; i < 1500; ++i) selected.push_back("t" + std::to_string(i));
  const auto tabs = as<pm::Tabs>(decode({{"type", "tabs"}, {"selected", selected}}));
  ASSERT_EQ(tabs.selected.size(), 1000u);
  EXPECT_EQ(tabs.selected[0], std::string(500, 'a'));
  EXPECT_FALSE(tabs.selected[1]);
  EXPECT_FALSE(tabs.selected[2]);
  EXPECT_EQ(tabs.selected[3], "\xC3\xA9" + std::string(499, 'b'));
  EXPECT_EQ(tabs.selected[999], "t999");
}

TEST(page_bridge_messages, KeyCommandLimits) {
  struct Case {
    PageValue body;
    bool kept;
  };
  // Here an overlong string drops the whole message, unlike the tab names above, which are
  // shortened: 64 bytes are kept for command and 8192 for arg.
  const Case cases[] = {
      {{{"type", "key"}, {"command", std::string(64, 'c')}}, true},
      {{{"type", "key"}, {"command", std::string(65, 'c')}}, false},
      {{{"type", "key"}, {"command", "open-new-tab"}, {"arg", std::string(8192, 'x')}}, true},
      {{{"type", "key"}, {"command", "open-new-tab"}, {"arg", std::string(8193, 'x')}}, false},
      // Bytes, not characters: 22 three-byte characters are 66 bytes.
      {{{"type", "key"},
        {"command",
         [] {
           std::string s;
           for (int i = 0; i < 22; ++i) s += "\xE2\x82\xAC";
           return s;
         }()}},
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode(c.body).has_value(), c.kept) << c.body.dump().substr(0, 60);

  // A missing count means 1, a register is cut to its first character, and an arg that is not a
  // string is ignored.
  auto key =
      as<pm::Key>(decode({{"type", "key"}, {"command", "down"}, {"register", "xy"}, {"arg", 5}}));
  EXPECT_EQ(key.count, 1);
  EXPECT_EQ(key.register_name, "x");
  EXPECT_FALSE(key.arg);
  // The first character of the register takes two bytes here and has to be kept whole; taking one
  // byte would leave invalid UTF-8.
  key = as<pm::Key>(
      decode({{"type", "key"}, {"command", "down"}, {"count", 3.7}, {"register", "\xC3\xA9z"}}));
  EXPECT_EQ(key.count, 3);
  EXPECT_EQ(key.register_name, "\xC3\xA9");
  EXPECT_FALSE(
      as<pm::Key>(decode({{"type", "key"}, {"command", "down"}, {"register", ""}})).register_name);
}

TEST(page_bridge_messages, OnlyTheMainFrameOfTheOwnSchemeIsHeard) {
  const std::string body = R"({"type":"copy","text":"secret"})";
  EXPECT_TRUE(receive_page_message(body, kTop));
  EXPECT_FALSE(receive_page_message(body, {false, "qnv-preview"}));
  EXPECT_FALSE(receive_page_message(body, {true, "https"}));
  // The scheme is compared exactly, so capitals are refused here, although link targets may use
  // them.
  EXPECT_FALSE(receive_page_message(body, {true, "QNV-PREVIEW"}));
  EXPECT_FALSE(receive_page_message(body, {true, ""}));

  FakePage page;
  std::vector<PageMessage> got;
  page.on_message = [&](const PageMessage& m) { got.push_back(m); };
  // deliver reports whether the message was accepted. The one entry in got shows that the refused
  // delivery did not reach the callback.
  EXPECT_TRUE(page.deliver(body));
  EXPECT_FALSE(page.deliver(body, {false, "qnv-preview"}));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<pm::Copy>(got[0]).text, "secret");
}

TEST(page_bridge_messages, BadInputIsDroppedOrClamped) {
  // Numbers past what 64 bits or a double hold.
  EXPECT_FALSE(receive_page_message(R"({"type":"position","line":1e400})", kTop));
  EXPECT_EQ(
      as<pm::Position>(receive_page_message(R"({"type":"position","line":1e300})", kTop)).line,
      INT64_MAX);
  EXPECT_EQ(
      as<pm::Position>(receive_page_message(R"({"type":"position","line":-1e300})", kTop)).line,
      INT64_MIN);
  EXPECT_EQ(as<pm::Position>(
                receive_page_message(R"({"type":"position","line":184467440737095516150})", kTop))
                .line,
            INT64_MAX);
  // This is the largest unsigned 64-bit value, which a parser can hold as an integer. Converted to
  // a signed type without a range check it would turn into -1, so it has to be clamped as well.
  EXPECT_EQ(as<pm::Position>(
                receive_page_message(R"({"type":"position","line":18446744073709551615})", kTop))
                .line,
            INT64_MAX);
  // A count is limited by its type alone: negative values get through, so code using count cannot
  // rely on it being positive.
  EXPECT_EQ(as<pm::Key>(receive_page_message(R"({"type":"key","command":"j","count":-1e30})", kTop))
                .count,
            INT64_MIN);

  // Text that is not UTF-8 anywhere, keys included.
  EXPECT_FALSE(receive_page_message("{\"type\":\"copy\",\"te\xFFxt\":\"a\"}", kTop));
  // C0 80 is an overlong form of the zero character, which UTF-8 does not permit.
  EXPECT_FALSE(receive_page_message("{\"type\":\"copy\",\"text\":\"\xC0\x80\"}", kTop));
  EXPECT_FALSE(receive_page_message(R"({"type":"copy","text":"a")", kTop));
  EXPECT_FALSE(receive_page_message("", kTop));

  // Deep nesting stops at the cap without descending further.
  std::string deep = R"({"type":"annotate","x":)";
  // With the outer object this nests 10,001 levels, far past the cap. The 60 brackets further down
  // stay below it and are accepted.
  for (int i = 0; i < 10'000; ++i) deep += "[";
  for (int i = 0; i < 10'000; ++i) deep += "]";
  deep += "}";
  EXPECT_FALSE(receive_page_message(deep, kTop));
  std::string shallow = R"({"type":"annotate","x":)";
  for (int i = 0; i < 60; ++i) shallow += "[";
  for (int i = 0; i < 60; ++i) shallow += "]";
  shallow += "}";
  EXPECT_TRUE(receive_page_message(shallow, kTop));

  // Lone surrogates stand for nothing: they arrive as U+FFFD; pairs and escaped
  // backslashes are left alone.
  struct Case {
    std::string json_text;
    std::string text;
  };
  // A low half followed by a high half is no pair, so the second row gives two replacement
  // characters. In the last row the ordinary letter after the lone half survives. An escaped
  // backslash before ud800 makes it plain text and no surrogate.
  const Case surrogates[] = {
      {R"({"type":"copy","text":"a\ud800b"})",
       "a\xEF\xBF\xBD"
       "b"},
      {R"({"type":"copy","text":"\udc00\ud83d"})", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"({"type":"copy","text":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
      {R"({"type":"copy","text":"\\ud800"})", "\\ud800"},
      {R"({"type":"copy","text":"\ud800\u0041"})",
       "\xEF\xBF\xBD"
       "A"},
  };
  for (const auto& c : surrogates)
    EXPECT_EQ(as<pm::Copy>(receive_page_message(c.json_text, kTop)).text, c.text) << c.json_text;

  // A repeated key keeps the last value.
  EXPECT_EQ(
      as<pm::Copy>(receive_page_message(R"({"type":"copy","text":"a","text":"b"})", kTop)).text,
      "b");
}

TEST(page_bridge_messages, NoteRequestsAndPositionsFromPageValues) {
  const PageValue body{{"quote", "some text"},
                       {"startLine", 3},
                       {"kind", "block"},
                       {"rect", {{"x", 10}, {"y", 20}, {"width", 100}}}};
  // The second argument scales the rectangle: 10, 20 and 100 become 20, 40 and 200, and the
  // missing height counts as 0. Without an endLine, the note ends on its start line, 3.
  const auto a = PageNoteRequest::from(&body, 2.0);
  const auto b = PageNoteRequest::from(&body, 2.0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->kind, PageNoteRequest::Kind::block);
  EXPECT_EQ(a->end_line, 3u);
  EXPECT_EQ(a->rect, (PageRect{20, 40, 200, 0}));
  // Each decoding makes a new id, here of 36 characters, the length of a UUID in text form. Two
  // requests from the same body are therefore unequal.
  EXPECT_NE(a->id, b->id);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->id.size(), 36u);

  // Lines are clamped to unsigned 32-bit values: 1e30 becomes 4,294,967,295 and -4 becomes 0. The
  // end is not raised to the start, so a request can hold an end before its start.
  const PageValue huge{{"quote", "q"}, {"startLine", 1e30}, {"endLine", -4}};
  const auto c = PageNoteRequest::from(&huge, 1);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->start_line, 4'294'967'295u);
  EXPECT_EQ(c->end_line, 0u);
  EXPECT_EQ(c->kind, PageNoteRequest::Kind::text);

  // A note needs some quoted text; an empty quote yields no request, and neither does a null body.
  const PageValue no_quote{{"quote", ""}, {"startLine", 1}};
  EXPECT_FALSE(PageNoteRequest::from(&no_quote, 1));
  EXPECT_FALSE(PageNoteRequest::from(nullptr, 1));

  // An offset of the wrong type falls back to 0 and leaves the line usable.
  const PageValue p{{"line", 5}, {"offset", "x"}};
  EXPECT_EQ(PagePosition::from(&p), (PagePosition{5, 0}));
}

}  // namespace
