// What the page holds of a comparison: the older HTML goes out once per older version.

#include <gtest/gtest.h>

#include "quarnel/app/version_page.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;

namespace {

OlderVersion version(std::string label) {
  return OlderVersion{{CompareTarget::Kind::last_change, {}, 0},
                      "# old\n",
                      std::move(label),
                      WallTime(std::chrono::seconds(5)),
                      std::nullopt};
}

TEST(compare_values, PagePayloadIsResentButTheOlderHtmlOnlyForANewVersion) {
  ComparePage page;
  EXPECT_TRUE(page.set(page_bridge::PageValue{{"changes", 1}}, version("before abc")));
  EXPECT_FALSE(page.has_old_html);
  EXPECT_FALSE(page.has_payload);

  page.has_payload = true;
  page.has_old_html = true;  // the page took the send with the older HTML
  EXPECT_FALSE(page.set(page_bridge::PageValue{{"changes", 2}}, version("before abc")));
  EXPECT_TRUE(page.has_old_html);
  EXPECT_FALSE(page.has_payload);
  EXPECT_EQ((*page.payload)["changes"], 2);

  page.has_payload = true;
  EXPECT_TRUE(page.set(page_bridge::PageValue{{"changes", 2}}, version("before def")));
  EXPECT_FALSE(page.has_old_html);
  EXPECT_FALSE(page.has_payload);
  EXPECT_EQ(page.version->label, "before def");
}

}  // namespace
