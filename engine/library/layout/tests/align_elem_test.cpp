// The align element: construction in either argument order, the set rule, the folded
// alignment read from the styles, hashing.

#include <gtest/gtest.h>

#include <map>

#include "layout.hpp"
#include "layout_support.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/layout/align.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// A chain of align settings, innermost first.
class AlignChain final : public StyleChain {
 public:
  std::vector<Value> values;
  std::optional<Value> get(Element elem, std::uint8_t field) const override {
    // Tables are compared by address, so only the align element's alignment field gets an answer.
    // An empty chain reads as unset, which lets the default apply.
    if (&elem.table() != &AlignElem::table() || field != AlignElem::k_alignment || values.empty()) {
      return std::nullopt;
    }
    // A plain get returns the innermost setting without folding; folding needs get_all.
    return values[0];
  }
  std::vector<Value> get_all(Element elem, std::uint8_t field) const override {
    if (&elem.table() != &AlignElem::table() || field != AlignElem::k_alignment) return {};
    return values;
  }
};

Value A(Alignment a) { return into_dyn(a); }
Value body() { return Value(Content::make(TextElem{Str{SharedString("hi")}})); }

std::vector<Arg> positional(std::vector<Value> vs) {
  std::vector<Arg> out;
  // Numbering goes up from 20, so each argument of one call gets a different node number.
  std::uint64_t n = 20;
  for (auto& v : vs) {
    const Span s = node(1, n++);
    out.push_back(Arg{s, std::nullopt, std::move(v), s});
  }
  return out;
}

TEST(AlignElem, ConstructsInEitherOrder) {
  EngineFx fx;
  Args usual(kCallSpan, positional({A(kCenter), body()}));
  Args swapped(kCallSpan, positional({body(), A(kCenter)}));
  auto a = AlignElem::table().construct(fx.engine, usual);
  auto b = AlignElem::table().construct(fx.engine, swapped);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  // The alignment is the first argument in one call and the second in the other, so equal hashes
  // show that neither the order nor the argument spans enter the content's hash.
  EXPECT_EQ(a->hash128(), b->hash128());
  EXPECT_EQ(a->elem_data<AlignElem>().alignment, kCenter);

  Args only(kCallSpan, positional({A(kCenter)}));
  // The single argument is taken as the alignment, which leaves the body as the one reported
  // missing.
  auto missing = AlignElem::table().construct(fx.engine, only);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error()[0].message.view(), "missing argument: body");

  Args no_alignment(kCallSpan, positional({body()}));
  auto unset = AlignElem::table().construct(fx.engine, no_alignment);
  ASSERT_TRUE(unset);
  // An omitted alignment stays empty instead of being filled with the default, so the styles can
  // still decide it later.
  EXPECT_FALSE(unset->elem_data<AlignElem>().alignment);
  EXPECT_NE(unset->hash128(), a->hash128());
}

TEST(AlignElem, SetRule) {
  EngineFx fx;
  Args none(kCallSpan, positional({I(1)}));
  auto empty = AlignElem::table().set(fx.engine, none);
  ASSERT_TRUE(empty);
  // Finding no alignment is not an error for a set rule: it yields an empty style list.
  EXPECT_EQ(empty->list.size(), 0u);
  EXPECT_EQ(none.items().size(), 1u);  // a non-alignment is left for the caller to refuse
  Args one(kCallSpan, positional({A(kRight)}));
  auto set = AlignElem::table().set(fx.engine, one);
  ASSERT_TRUE(set);
  ASSERT_EQ(set->list.size(), 1u);
  EXPECT_EQ(set->list[0].property()->field, AlignElem::k_alignment);
}

TEST(AlignElem, FoldedAlignment) {
  const FieldVtable& field = AlignElem::table().fields[AlignElem::k_alignment];
  AlignChain nothing;
  EXPECT_EQ(repr(*field.get_from_styles(nothing)), "start + top");
  EXPECT_EQ(repr(*field.default_value()), "start + top");

  AlignChain center;
  center.values = {A(kCenter)};
  const AlignElem bottom{kBottom, Content::make(TextElem{Str{SharedString("x")}})};
  // The element sets only the vertical part, so the horizontal `center` comes from the chain.
  EXPECT_EQ(bottom.get_alignment(center).repr(), "center + bottom");
  AlignChain right_horizon;
  right_horizon.values = {A(Alignment::both(HAlignment::Right, VAlignment::Horizon))};
  const AlignElem left{kLeft, Content()};
  // Here `left` replaces the chain's `right`, and `horizon` survives because the element says
  // nothing about the vertical axis.
  EXPECT_EQ(left.get_alignment(right_horizon).repr(), "left + horizon");
  AlignChain two;
  // Innermost first: `bottom` settles the vertical axis and `center` the horizontal one, leaving
  // nothing for the default start + top to fill.
  two.values = {A(kBottom), A(kCenter)};
  EXPECT_EQ(repr(*field.get_from_styles(two)), "center + bottom");
}

}  // namespace
}  // namespace morvane::library
