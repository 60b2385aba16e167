// Selectors nested as deep as a script's loop makes them: matched, compared, hashed,
// printed, checked and released without recursion.

#include <gtest/gtest.h>

#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/showable.hpp"
#include "selector_test_support.hpp"

namespace morvane::library {
namespace {

constexpr int kDepth = 100000;

// s = s.or(heading) (or `and`), kDepth times, starting from `strong`.
Selector nest(bool any) {
  Selector s = Selector::elem(TestStrongElem::elem());
  const Selector h = Selector::elem(TestHeadingElem::elem());
  for (int i = 0; i < kDepth; ++i) {
    s = any ? Selector::any_of({std::move(s), h}) : Selector::all_of({std::move(s), h});
  }
  return s;
}

TEST(SelectorDeep, OrAndAndNestedInALoop) {
  const Content heading = Content::make(TestHeadingElem{});
  const Content strong = Content::make(TestStrongElem{});
  for (bool any : {true, false}) {
    const Selector s = nest(any);
    // `or`: strong deep inside matches; heading at every level. `and`: never both.
    EXPECT_TRUE(s.matches(strong) == any);
    EXPECT_EQ(s.matches(heading), any);
    const Selector t = nest(any);
    EXPECT_TRUE(s == t);
    EXPECT_EQ(value_hash128(into_dyn(s)), value_hash128(into_dyn(t)));
    const std::string text = s.repr();
    EXPECT_LT(text.size(), 20000u);
    EXPECT_NE(text.find(".."), std::string::npos);
    std::string dbg;
    s.debug(dbg);
    EXPECT_LT(dbg.size(), 20000u);
    EXPECT_TRUE(check_locatable(s).has_value() == false);  // strong is not locatable
    EXPECT_EQ(check_showable(s).has_value(), true);
  }
}

TEST(SelectorDeep, WithinChains) {
  Selector s = Selector::elem(TestHeadingElem::elem());
  for (int i = 0; i < kDepth; ++i)
    s = Selector::within(std::move(s), Selector::elem(TestHeadingElem::elem()));
  EXPECT_TRUE(check_locatable(s).has_value());
  EXPECT_FALSE(s.matches(Content::make(TestHeadingElem{})));
  Selector copy = s;
  EXPECT_TRUE(copy == s);
  EXPECT_EQ(value_hash128(into_dyn(s)), value_hash128(into_dyn(copy)));
  EXPECT_NE(value_hash128(into_dyn(s)),
            value_hash128(into_dyn(Selector::elem(TestHeadingElem::elem()))));
  EXPECT_LT(s.repr().size(), 20000u);
}

}  // namespace
}  // namespace morvane::library
