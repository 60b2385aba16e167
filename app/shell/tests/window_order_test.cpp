#include <gtest/gtest.h>

#include "quarnel/app/window_order.hpp"

using namespace quarnel::app::shell;

TEST(WindowKeys, TabsWrapBothWays) {
  struct Case {
    std::size_t tabs;
    std::optional<std::size_t> selected;
    std::int64_t step;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {3, 2, 1, 0},             // the last selected: next is the first
      {3, 0, -1, 2},            // the first: previous is the last
      {3, 0, 4, 1},             // a count of 4 over three tabs moves one
      {3, 1, 3, 1},             // a multiple of the count stays, still selected
      {3, std::nullopt, 1, 1},  // no selection counts as the first
      {3, 7, 1, 1},             // a selection out of range too
      {1, 0, 1, std::nullopt},  // one tab: "No other tabs"
      {0, std::nullopt, 1, std::nullopt},
      {2, 1, -999, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tab_after(c.tabs, c.selected, c.step), c.want) << c.tabs << " " << c.step;
}

TEST(WindowKeys, NextWindowIsACarousel) {
  const WindowId a = 1, b = 2, c = 3;
  WindowOrder order;
  for (WindowId w : {c, b, a}) order.activated(w);  // A in front
  ASSERT_EQ(order.front_to_back(), (std::vector<WindowId>{a, b, c}));
  std::vector<WindowId> brought;
  for (int i = 0; i < 3; ++i) {
    const auto next = cycle_windows(order.front_to_back(), order.front_to_back().front(), 1);
    ASSERT_TRUE(next);
    order.restack(*next);
    brought.push_back(next->front());
    if (i == 0) {
      EXPECT_EQ(*next, (std::vector<WindowId>{b, c, a}));
    }
  }
  EXPECT_EQ(brought, (std::vector<WindowId>{b, c, a}));
  EXPECT_EQ(cycle_windows(order.front_to_back(), a, -1)->front(), c);
  // A count equal to the number of windows moves nothing.
  EXPECT_EQ(cycle_windows(order.front_to_back(), a, 3)->front(), a);
  // Alone: "No other windows".
  EXPECT_FALSE(cycle_windows({a}, a, 1));
  EXPECT_FALSE(cycle_windows({}, std::nullopt, 1));
  // A current window that is not a candidate (the Start window): the frontmost leads.
  EXPECT_EQ(cycle_windows({b, c}, 99, 1)->front(), c);
  order.removed(b);
  EXPECT_EQ(order.front_to_back().size(), 2u);
}
