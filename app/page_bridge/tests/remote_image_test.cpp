/*
 * Checks the limits on loading remote images: how many distinct addresses are admitted, how many
 * loads run at once, and which answers count as images. The budget and the gate keep state between
 * calls, so the order of calls in their tests matters.
 */
#include <gtest/gtest.h>

#include "quarnel/app/remote_image.hpp"

namespace quarnel::app::page_bridge {
namespace {

std::string address(int i) { return "https://img.example.org/" + std::to_string(i) + ".png"; }

TEST(scheme_remote_image, budget_admits_two_hundred_distinct_addresses_per_allowance) {
  RemoteImageBudget budget;
  EXPECT_FALSE(budget.admit(address(0), 0, 0));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(budget.admit(address(i), 1, 0)) << i;
  EXPECT_FALSE(budget.admit(address(200), 1, 0));
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(budget.admit(address(7), 1, 0));  // repeats are free
  // The 201st address failed under allowance 1 and passes under allowance 2, so a refusal is not
  // remembered against it.
  EXPECT_TRUE(budget.admit(address(200), 2, 0));
  EXPECT_FALSE(budget.admit(address(5), 0, 0));   // no allowance: nothing, not even admitted ones
  EXPECT_TRUE(budget.admit(address(999), 1, 1));  // a new generation starts empty
  EXPECT_EQ(budget.admitted_count(), 1u);
  // Multiplying this allowance by 200 would overflow a 64-bit integer, so the limit has to cope
  // with the largest value.
  EXPECT_TRUE(budget.admit(address(1), INT64_MAX, 1));
}

TEST(scheme_remote_image, gate_runs_four_at_once_in_arrival_order) {
  RemoteImageGate gate;
  std::vector<int> started;
  for (int i = 0; i < 6; ++i) gate.acquire([&, i] { started.push_back(i); });
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(gate.waiting(), 2u);
  gate.release();
  EXPECT_EQ(started.back(), 4);
  EXPECT_EQ(gate.running(), 4);
  // Job 4 took the first freed place. This release starts job 5, and the next finds nobody
  // waiting, so the running count drops from 4 to 3.
  gate.release();
  gate.release();
  EXPECT_EQ(started.size(), 6u);
  EXPECT_EQ(gate.running(), 3);
}

TEST(scheme_remote_image, only_status_200_with_an_image_type_is_used) {
  EXPECT_TRUE(remote_image::acceptable_answer(200, "image/png"));
  EXPECT_TRUE(remote_image::acceptable_answer(200, "Image/SVG+xml"));
  EXPECT_FALSE(remote_image::acceptable_answer(200, "text/html"));
  EXPECT_FALSE(remote_image::acceptable_answer(203, "image/png"));
  EXPECT_FALSE(remote_image::acceptable_answer(200, ""));
}

}  // namespace
}  // namespace quarnel::app::page_bridge
