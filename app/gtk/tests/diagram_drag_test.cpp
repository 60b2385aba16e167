/*
 * Checks how a message from the page becomes a drag request, which file name goes with each
 * format, and that a drag without a widget to start from is refused.
 */
#include <gtest/gtest.h>

#include "diagram_drag.hpp"

namespace quarnel::app::gtk {

namespace {

using J = page_bridge::PageValue;

// The parameters are page values, not numbers, so that a case can put a string such as "0" where a
// number belongs.
J rect(J x, J y, J w, J h) { return J{{"x", x}, {"y", y}, {"width", w}, {"height", h}}; }

}  // namespace

TEST(diagram_drag, RequestsFromThePagesMessage) {
  const auto png = diagram_drag_request({{"svg", "<svg/>"}, {"rect", rect(1, 2, 100, 50)}});
  ASSERT_TRUE(png);
  EXPECT_TRUE(png->png);  // a picture unless the page asks for the SVG
  EXPECT_EQ(png->svg, "<svg/>");
  EXPECT_EQ(png->rect, (page_bridge::PageRect{1, 2, 100, 50}));
  const auto svg =
      diagram_drag_request({{"svg", "<svg/>"}, {"rect", rect(0, 0, 10, 10)}, {"format", "svg"}});
  ASSERT_TRUE(svg);
  EXPECT_FALSE(svg->png);
  EXPECT_STREQ(diagram_file_name(true), "Diagram.png");
  EXPECT_STREQ(diagram_file_name(false), "Diagram.svg");
}

TEST(diagram_drag, NothingToDragForAnUnusableMessage) {
  // Apart from the bare object and array, each case spoils one part of a message that would
  // otherwise give a request.
  const J cases[] = {
      J::object(),
      J::array(),
      {{"rect", rect(0, 0, 10, 10)}},                    // no SVG
      {{"svg", ""}, {"rect", rect(0, 0, 10, 10)}},       // an empty one
      {{"svg", 5}, {"rect", rect(0, 0, 10, 10)}},        // not text
      {{"svg", "<svg/>"}},                               // no rectangle
      {{"svg", "<svg/>"}, {"rect", rect(0, 0, 0, 10)}},  // no width
      {{"svg", "<svg/>"}, {"rect", rect(0, 0, 10, -1)}},
      {{"svg", "<svg/>"}, {"rect", rect("0", 0, 10, 10)}},
      {{"svg", "<svg/>"}, {"rect", J{{"x", 0}, {"y", 0}, {"width", 10}}}},
  };
  for (const J& body : cases) EXPECT_FALSE(diagram_drag_request(body)) << body.dump();
}

TEST(diagram_drag, NoDragWithoutAWindow) {
  DiagramDrag drag;
  // With no widget, begin() reports false, so a caller can tell that no drag started.
  EXPECT_FALSE(drag.begin(nullptr, diagram_file_name(false), "<svg/>"));
}

}  // namespace quarnel::app::gtk
