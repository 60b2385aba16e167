// The divider's own styles: a full-width line 0.05em thick whose other stroke parts stay
// auto, whatever the chain holds.

#include <gtest/gtest.h>

#include "divider.hpp"
#include "layout.hpp"
#include "morvane/library/model/emphasis.hpp"
#include "morvane/library/visualize/stroke.hpp"
#include "shapes.hpp"

namespace morvane::library {
namespace {

// Reads the style list a divider contributes, first entry by entry and then through a chain made
// of it. The order is fixed: block spacing above, spacing below, line length, line stroke, and the
// indexed checks depend on that order. The second half asks a bare block and a bare line for their
// values, so that what they answer comes from the chain and not from fields of their own.
TEST(Divider, ShowSetGivesAThinFullWidthLine) {
  const Content d = Content::make(DividerElem{});
  ASSERT_TRUE(d.elem().can_type_id(type_id<ShowSet>()));
  const Styles s = divider_show_set(d, StyleChain());
  // Must stop the test on failure, since entries 0 to 3 are indexed right below.
  ASSERT_EQ(s.list.size(), 4u);
  const Property* above = s.list[0].property();
  const Property* below = s.list[1].property();
  ASSERT_NE(above, nullptr);
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(above->elem, BlockElem::elem());
  EXPECT_EQ(above->field, BlockElem::k_above);
  EXPECT_EQ(below->field, BlockElem::k_below);
  const Property* length = s.list[2].property();
  const Property* stroke = s.list[3].property();
  ASSERT_NE(length, nullptr);
  ASSERT_NE(stroke, nullptr);
  EXPECT_EQ(length->elem, LineElem::elem());
  EXPECT_EQ(length->field, LineElem::k_length);
  EXPECT_EQ(stroke->field, LineElem::k_stroke);
  const StyleChain chain(s);
  const LineElem line;
  EXPECT_EQ(line.get_length(chain), (Rel{Ratio{1}, Length{}}));
  const BlockElem block;
  // Zero ratio plus 2em: the spacing follows the font size and does not depend on the container.
  const auto spaced = Smart<Spacing>::custom(Spacing::rel(Rel{Ratio{}, Length{0, 2}}));
  EXPECT_EQ(block.get_above(chain), spaced);
  EXPECT_EQ(block.get_below(chain), spaced);
  const Stroke got = line.get_stroke(chain);
  EXPECT_EQ(got.thickness, Smart<Length>::custom(Length{0, 0.05}));
  EXPECT_TRUE(got.paint.is_auto());
  EXPECT_TRUE(got.cap.is_auto());
  EXPECT_TRUE(got.dash.is_auto());
}

}  // namespace
}  // namespace morvane::library
