/*
 * Checks the calls an app makes into its page: the method names, the script text built for a call,
 * how send treats missing pages and failed calls, and the record of values already sent. FakePage
 * stands in for the web page, logging the methods it receives and answering from a table of
 * prepared replies. The replies arrive before send returns, so results can be checked on the next
 * line.
 */
#include <gtest/gtest.h>

#include "quarnel/app/fake_page.hpp"
#include "quarnel/app/page_call.hpp"
#include "quarnel/app/page_sent.hpp"

using namespace quarnel::app;
using namespace quarnel::app::page_bridge;

namespace {

TEST(page_bridge_methods, NamesRoundTripInDeclaredOrder) {
  const auto& all = all_page_methods();
  // The size is asserted because the checks below index into the list. The sampled positions fix
  // the declared order, so a method inserted in the middle fails here even if its name converts
  // correctly.
  ASSERT_EQ(all.size(), 56u);
  EXPECT_EQ(name(all.front()), "apply");
  EXPECT_EQ(name(all[13]), "find");
  EXPECT_EQ(name(all[42]), "annotateSelectedBlock");
  EXPECT_EQ(name(all.back()), "setStrings");
  for (PageMethod m : all) EXPECT_EQ(page_method_named(name(m)), m) << name(m);
  // Lookup is exact about case, spaces and spelling. Names that exist in the page's script but are
  // no page methods, such as quarnelView, are refused as well.
  for (const char* bad : {"", "Apply", "apply ", "quarnelView", "toString", "set_strings"})
    EXPECT_FALSE(page_method_named(bad)) << bad;
}

TEST(page_bridge_calls, ScriptsNameArgumentsInCallOrder) {
  struct Case {
    PageCall call;
    std::string call_text;
    std::string script;
  };
  // Argument names appear in the script, but their values do not: they are unpacked from JSON when
  // it runs. A call without arguments leaves out the unpacking step.
  const Case cases[] = {
      {PageCall(PageMethod::find_clear), "return await quarnelView.findClear()",
       "return await quarnelView.findClear()"},
      {PageCall(PageMethod::find, {{"query", "x"}, {"options", FindOptions{}.to_page()}}),
       "return await quarnelView.find(query, options)",
       "const {query, options} = JSON.parse(a); return await quarnelView.find(query, options)"},
      {PageCall(PageMethod::set_accent, {{"light", "#0a66d8"}, {"dark", "#478ce2"}}),
       "return await quarnelView.setAccent(light, dark)",
       "const {light, dark} = JSON.parse(a); return await quarnelView.setAccent(light, dark)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call.call_text(), c.call_text);
    EXPECT_EQ(c.call.script(), c.script);
  }
}

TEST(page_bridge_calls, MissingValueTravelsAsNull) {
  // The argument keeps its name and gets an explicit null. Dropping it would leave the call
  // without its tag argument.
  const PageCall call(PageMethod::set_language, {{"tag", std::nullopt}});
  EXPECT_EQ(call.names(), std::vector<std::string>{"tag"});
  EXPECT_TRUE(call.argument("tag").is_null());
  EXPECT_EQ(call.arguments_json(), R"({"tag":null})");
}

TEST(page_bridge_calls, SendWithoutPageRunsNothing) {
  bool called = false;
  // The cast gives the null the type of a page pointer, so this goes through the overload taking
  // one.
  send(PageCall(PageMethod::refresh_charts), static_cast<PageBridge*>(nullptr),
       [&](PageReply) { called = true; });
  std::weak_ptr<PageBridge> gone;
  {
    // The block ends the life of the sole owner, so gone has expired by the time it is passed to
    // send.
    auto page = std::make_shared<FakePage>();
    gone = page;
  }
  send(PageCall(PageMethod::refresh_charts), gone, [&](PageReply) { called = true; });
  EXPECT_FALSE(called);
}

TEST(page_bridge_calls, FailuresAreDroppedBySendAndPassedByCompletion) {
  FakePage page;
  page.replies[PageMethod::find_step] =
      std::unexpected(PageCallError{"quarnelView.findStep is not a function"});
  page.replies[PageMethod::reading_position] = PageReply(PageValue{{"line", 4}, {"offset", 0.5}});
  int replies = 0;
  // A callback taking PageReply hears of successes, so this failed call leaves the counter at 0.
  send(PageCall(PageMethod::find_step, {{"direction", 1}, {"count", 1}}), &page,
       [&](PageReply) { ++replies; });
  EXPECT_EQ(replies, 0);
  send(PageCall(PageMethod::reading_position), &page, [&](PageReply r) {
    ++replies;
    EXPECT_EQ((*r)["line"], 4);
  });
  EXPECT_EQ(replies, 1);
  std::optional<PageResult> result;
  // A callback taking PageResult is run for failures too and receives the error in place of a
  // value.
  send(PageCall(PageMethod::find_step, {{"direction", -1}, {"count", 2}}), page,
       [&](PageResult r) { result = r; });
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->has_value());
  // The call whose failure was dropped still reached the page: findStep is logged twice, once for
  // each way of sending.
  EXPECT_EQ(page.methods(), (std::vector<std::string>{"findStep", "readingPosition", "findStep"}));
}

TEST(page_bridge_sent, ChangedCountsEmptyFieldsAndForce) {
  PageSent sent;
  // An empty field counts as changed even for the type's default value.
  EXPECT_TRUE(PageSent::changed(sent.pill, false, false));
  EXPECT_FALSE(PageSent::changed(sent.pill, false, false));
  EXPECT_TRUE(PageSent::changed(sent.pill, false, true));
  EXPECT_TRUE(PageSent::changed(sent.display, settings::DisplayFlags{}, false));
  EXPECT_FALSE(PageSent::changed(sent.display, settings::DisplayFlags{}, false));
  EXPECT_TRUE(PageSent::changed(sent.display, settings::DisplayFlags{false, true}, false));

  // Nothing sent yet versus "no theme" sent.
  EXPECT_TRUE(PageSent::changed(sent.theme, std::optional<ThemePayload>{}, false));
  EXPECT_FALSE(PageSent::changed(sent.theme, std::optional<ThemePayload>{}, false));
  EXPECT_TRUE(PageSent::changed(
      sent.theme, std::optional<ThemePayload>(ThemePayload{"paper", "light", "", ""}), false));
}

}  // namespace
