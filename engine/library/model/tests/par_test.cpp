// Paragraph fields where scripts cannot look: what materialize stores, equality of unset
// and set fields, the shared paragraph break and the selector checks.

#include <gtest/gtest.h>

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/model/par.hpp"

namespace morvane::library {
namespace {

Style par_style(std::uint8_t field, Value v) {
  return Style{ParElem::elem(), field, std::move(v), Span::detached(), {}};
}

TEST(ParFields, MaterializeKeepsAPartlySetIndent) {
  Styles outer;
  outer.list.push_back(
      par_style(ParElem::k_first_line_indent, Cast<FirstLineIndent>::into({Length{0, 2}, false})));
  const StyleChain chain(outer);

  ParElem e;
  e.first_line_indent = FirstLineIndent{std::nullopt, true};
  e.body = Content::make(ParbreakElem{});
  Content c = Content::make(e);
  const Content shared = c;
  // Read with styles: the amount from the rule, all from the element.
  EXPECT_EQ(c.elem_data<ParElem>().get_first_line_indent(chain),
            (FirstLineIndent{Length{0, 2}, true}));
  c.materialize(chain);
  EXPECT_EQ(*c.elem_data<ParElem>().first_line_indent, (FirstLineIndent{std::nullopt, true}));
  // The unset fields took the chain's values, on a copy: the other holder kept its own.
  EXPECT_EQ(*c.elem_data<ParElem>().leading, (Length{0, 0.65}));
  EXPECT_EQ(*c.elem_data<ParElem>().justification_limits, JustificationLimits::standard());
  EXPECT_FALSE(shared.elem_data<ParElem>().leading.has_value());
}

TEST(ParFields, UnsetAndDefaultDiffer) {
  ParElem a;
  ParElem b;
  EXPECT_EQ(Content::make(a), Content::make(b));
  b.justification_limits = JustificationLimits::standard();
  EXPECT_NE(Content::make(a), Content::make(b));
  ParElem c;
  c.justification_limits = JustificationLimits::standard();
  EXPECT_EQ(Content::make(b), Content::make(c));
  c.justification_limits->tracking.reset();
  EXPECT_NE(Content::make(b), Content::make(c));
}

TEST(ParFields, FoldsPartByPart) {
  const JustificationLimits only_tracking{std::nullopt, Limits<Length>{Length{}, Length{0, 0.01}}};
  const JustificationLimits folded = fold(only_tracking, JustificationLimits::standard());
  EXPECT_EQ(folded.spacing, JustificationLimits::standard().spacing);
  EXPECT_EQ(folded.tracking, only_tracking.tracking);
  EXPECT_DOUBLE_EQ(folded.spacing->min.rel.v, 2.0 / 3.0);
  EXPECT_EQ(fold(FirstLineIndent{Length{0, 1}, std::nullopt}, FirstLineIndent{Length{0, 2}, true}),
            (FirstLineIndent{Length{0, 1}, true}));
}

TEST(ParFields, OneSharedParagraphBreak) {
  const Content& a = shared_parbreak();
  const Content& b = shared_parbreak();
  EXPECT_EQ(&a, &b);
  EXPECT_TRUE(a.is<ParbreakElem>());
  EXPECT_TRUE(a.span().is_detached());
}

TEST(ParFields, LineMarkerIsLocatedButNotSelectable) {
  const auto marker = check_locatable(Selector::elem(ParLineMarker::elem()));
  ASSERT_FALSE(marker.has_value());
  EXPECT_EQ(marker.error().view(), "par-line-marker is not locatable");
  EXPECT_TRUE(ParLineMarker::elem().can_type_id(type_id<Locatable>()));
  // The line settings are styles only: never set on an element, never read raw.
  const Content line = Content::make(ParLine{});
  for (const FieldVtable& f : ParLine::table().fields) {
    EXPECT_FALSE(f.is_set(line)) << f.name;
    EXPECT_FALSE(f.get(line).has_value()) << f.name;
  }
}

}  // namespace
}  // namespace morvane::library
