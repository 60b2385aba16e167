// Versions: construction, `at`, zero-extended equality and order, and text forms.

#include "morvane/library/foundations/version.hpp"

#include <gtest/gtest.h>

#include "morvane/library/foundations/fields.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/str.hpp"
#include "number_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;
using K = Value::Kind;

Value V(std::vector<std::uint32_t> c) { return Value(version_from(std::move(c))); }

TEST(Version, Constructor) {
  EngineFx fx;
  // The array is flattened in place: 1, then 2 and 3 from the array, then 4, giving four
  // components. No arguments at all give the empty version.
  EXPECT_EQ(shown(construct(fx.engine, K::Version, {In(1), Arr({In(2), In(3)}), In(4)})),
            "version(1, 2, 3, 4)");
  EXPECT_EQ(shown(construct(fx.engine, K::Version, {})), "version()");
  auto neg = construct(fx.engine, K::Version, {In(-1)});
  EXPECT_EQ(shown(neg), "error: number must be at least zero");
  EXPECT_EQ(where(neg), "arg1");
  // The bad number is the second item of the second argument, and the error points at arg2, the
  // argument holding the array, not at a place inside it.
  auto in_array = construct(fx.engine, K::Version, {In(1), Arr({In(1), In(-2)})});
  EXPECT_EQ(shown(in_array), "error: number must be at least zero");
  EXPECT_EQ(where(in_array), "arg2");
  // Components are unsigned 32-bit numbers, so 4294967296, which is 2^32, is one more than the
  // largest that fits.
  EXPECT_EQ(shown(construct(fx.engine, K::Version, {In(4294967296)})), "error: number too large");
  // Construction goes on past a bad argument: the string and the length are each reported, and the
  // valid 2 between them adds no error. The two ASSERT lines end the test before an error is read
  // that does not exist.
  auto both = construct(fx.engine, K::Version, {S("1"), In(2), Value(Length{})});
  ASSERT_FALSE(both);
  ASSERT_EQ(both.error().size(), 2u);
  EXPECT_EQ(both.error()[0].message.view(), "expected integer or array, found string");
}

TEST(Version, At) {
  EngineFx fx;
  // A negative index counts from the end: with len 3, -1 reads position 2 and -3 position 0, while
  // -4 falls before the start and fails. An index at or past the end is no error and reads as 0.
  const std::tuple<std::vector<std::uint32_t>, std::int64_t, std::string> cases[] = {
      {{1, 2, 3}, -1, "3"},
      {{1, 2, 3}, -3, "1"},
      {{1, 2, 3}, -4, "error: component index out of bounds (index: -4, len: 3)"},
      {{1, 2, 3}, 3, "0"},
      {{1, 2, 3}, 100, "0"},
      {{}, 0, "0"},
      {{}, -1, "error: component index out of bounds (index: -1, len: 0)"},
      {{4294967295u}, 0, "4294967295"},
      {{1},
       INT64_MIN,
       "error: component index out of bounds (index: -9223372036854775808, len: 1)"},
  };
  for (const auto& [c, i, want] : cases)
    EXPECT_EQ(shown(type_call(fx.engine, K::Version, "at", {V(c), In(i)})), want);
}

TEST(Version, EqualityOrderAndText) {
  EXPECT_TRUE(ops::equal(V({1, 2}), V({1, 2, 0})));
  EXPECT_TRUE(ops::equal(V({1, 2}), V({1, 2, 0, 0})));
  EXPECT_TRUE(ops::equal(V({}), V({0})));
  EXPECT_FALSE(ops::equal(V({1, 2}), V({1, 2, 1})));
  EXPECT_EQ(*ops::compare(V({1, 2}), V({1, 2, 1})), ops::Ordering::Less);
  EXPECT_EQ(*ops::compare(V({1, 2, 0}), V({1, 2})), ops::Ordering::Equal);
  EXPECT_EQ(version_display(*V({1, 2, 3}).get_if<Version>()), "1.2.3");
  EXPECT_EQ(version_display(*V({}).get_if<Version>()), "");
  EXPECT_EQ(version_display(*V({0, 8}).get_if<Version>()), "0.8");
  EXPECT_EQ(repr(V({1, 2, 3})), "version(1, 2, 3)");
  WarningSink sink = WarningSink::none();
  EXPECT_EQ(repr(field(V({1}), "major", sink).value_or(Value())), "1");
  // Named fields are not zero-extended as at is: version(1) has no minor, although at(1) on it
  // would give 0.
  EXPECT_EQ(field(V({1}), "minor", sink).error().view(), "unknown version component");
  EXPECT_EQ(repr(field(V({1, 2, 3, 4}), "patch", sink).value_or(Value())), "3");
}

}  // namespace
}  // namespace morvane::library
