/*
 * Checks the find bar's model without a page: its initial flags, when observers are told, what
 * hiding clears, and how page replies become a status and a label.
 */
#include <gtest/gtest.h>

#include "quarnel/app/find_model.hpp"

using namespace quarnel::app;
using namespace quarnel::app::page_bridge;

namespace {

TEST(page_bridge_find, NewModelFlags) {
  PageFind f;
  EXPECT_TRUE(f.focus_on_appear);
  EXPECT_FALSE(f.is_visible.peek());
  EXPECT_FALSE(f.on_apply);
  EXPECT_FALSE(f.backward_on_submit);
  EXPECT_EQ(f.status(), FindStatus{});
  EXPECT_EQ(f.options.peek(), FindOptions{});
}

TEST(page_bridge_find, StatusNotifiesOnlyOnChangeAndCallsBackAfterStoring) {
  PageFind f;
  int observed = 0;
  std::vector<FindStatus> seen;
  auto sub = f.subscribe_status([&] { ++observed; });
  f.on_status_change = [&] { seen.push_back(f.status()); };
  // Setting an equal status must tell nobody, neither subscribers nor the callback.
  f.set_status(FindStatus{});
  EXPECT_EQ(observed, 0);
  EXPECT_TRUE(seen.empty());
  f.set_status(FindStatus{3, 1, std::nullopt, false});
  EXPECT_EQ(observed, 1);
  ASSERT_EQ(seen.size(), 1u);
  // The callback reads the status from the model, so a 3 here proves it was stored first.
  EXPECT_EQ(seen[0].count, 3);
  f.set_status(FindStatus{3, 1, std::nullopt, false});
  EXPECT_EQ(observed, 1);

  int focus = 0;
  auto fs = f.focus_request.subscribe([&] { ++focus; });
  // Setting the value it already has is no request; show has to change it to be noticed.
  f.focus_request.set(0);
  EXPECT_EQ(focus, 0);
  f.show();
  EXPECT_EQ(focus, 1);
  EXPECT_TRUE(f.is_visible.peek());
}

TEST(page_bridge_find, HideResetsTheBookkeeping) {
  PageFind f;
  f.show();
  f.on_apply = f.backward_on_submit = true;
  f.jump_origin = PagePosition{4, 0.5};
  bool cancelled = false;
  // Stands for work still waiting, which hide must cancel.
  f.pending = runtime::Registration([&] { cancelled = true; });
  f.set_status(FindStatus{2, 1, std::nullopt, true});
  f.announced = std::make_pair(std::string("x"), f.status());
  f.hide();
  EXPECT_FALSE(f.is_visible.peek());
  EXPECT_FALSE(f.on_apply || f.backward_on_submit || f.jump_origin || f.announced);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(f.status(), FindStatus{});
}

TEST(page_bridge_find, StatusFromRepliesAndLabels) {
  struct Case {
    PageValue reply;
    FindStatus status;
    std::string label;
  };
  // Replies that are no object give the empty status. In the last case 4.9 is cut to 4, the text
  // "2" is no number and gives 0, and a capped of 0 is not true. A capped count gets a plus sign,
  // and an error replaces the count in the label.
  const Case cases[] = {
      {nullptr, {}, "No matches"},
      {"text", {}, "No matches"},
      {{{"count", 12}, {"current", 3}}, {12, 3, std::nullopt, false}, "3 of 12"},
      {{{"count", 1000}, {"current", 1}, {"capped", true}},
       {1000, 1, std::nullopt, true},
       "1 of 1000+"},
      {{{"count", 0}, {"error", "Unterminated group"}},
       {0, 0, "Unterminated group", false},
       "Invalid pattern"},
      {{{"count", 4.9}, {"current", "2"}, {"capped", 0}}, {4, 0, std::nullopt, false}, "0 of 4"},
  };
  for (const auto& c : cases) {
    const auto s = FindStatus::from(&c.reply);
    // The reply is printed on failure, as the loop alone would not show which case broke.
    EXPECT_EQ(s, c.status) << c.reply.dump();
    EXPECT_EQ(s.label(), c.label);
  }
  EXPECT_EQ(FindOptions({true, false, true}).to_page(),
            (PageValue{{"caseSensitive", true}, {"wholeWord", false}, {"regex", true}}));
}

}  // namespace
