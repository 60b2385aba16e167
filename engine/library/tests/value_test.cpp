// The value union: its fixed variant order and how payloads are held.

#include "morvane/library/foundations/value.hpp"

#include <gtest/gtest.h>

#include "morvane/library/foundations/cast.hpp"

namespace morvane::library {
namespace {

// Guards two properties of the value union: each payload type sits at a fixed index, and copies
// share storage until one of them is changed. The first test lists every variant with its number
// and checks kind() against the underlying variant. The second follows arrays, strings, content
// and dictionaries through copying, changing and moving. The last takes an element through its
// value form and back.
TEST(Value, VariantsInTheirFixedOrder) {
  struct Case {
    Value v;
    std::size_t index;
  };
  const Case cases[] = {
      {Value(), 0},
      {Value(AutoValue{}), 1},
      {Value(true), 2},
      {Value(std::int64_t{1}), 3},
      {Value(1.0), 4},
      {Value(Length{}), 5},
      {Value(Angle{}), 6},
      {Value(Ratio{}), 7},
      {Value(Rel{}), 8},
      {Value(Fr{}), 9},
      {Value(Color{}), 10},
      {Value(Gradient{}), 11},
      {Value(Tiling{}), 12},
      {Value(Symbol{}), 13},
      {Value(Version{}), 14},
      {Value(Str{}), 15},
      {Value(Bytes{}), 16},
      {Value(LabelValue{}), 17},
      {Value(Datetime{}), 18},
      {Value(Decimal{}), 19},
      {Value(Duration{}), 20},
      {Value(Content()), 21},
      {Value(Styles{}), 22},
      {Value(Array{}), 23},
      {Value(Dict{}), 24},
      {Value(Func{}), 25},
      {Value(Args{}), 26},
      {Value(Type{}), 27},
      {Value(Module{}), 28},
      {Value(Dyn{}), 29},
  };
  for (const auto& c : cases) {
    // The kind enum and the variant's own index must agree, since either may be used to tell what
    // a value holds.
    EXPECT_EQ(static_cast<std::size_t>(c.v.kind()), c.index);
    EXPECT_EQ(c.v.repr().index(), c.index);
  }
  EXPECT_EQ(kind_name(Value::Kind::Dict), "dictionary");
  EXPECT_EQ(kind_name(Value::Kind::Relative), "relative length");
}

TEST(Value, CopiesShareStorageAndChangesCopyFirst) {
  const Value a(Array{
      utils::CowVec<Value>({Value(std::int64_t{1}), Value(Str{"a text longer than fifteen"})})});
  Value b = a;
  EXPECT_TRUE(a.get_if<Array>()->items.shares_buffer_with(b.get_if<Array>()->items));
  // Writing through `b` detaches its buffer first, so `b` grows to 3 items while `a` keeps 2.
  std::get<Array>(b.repr_mut()).items.push_back(Value(true));
  EXPECT_EQ(a.get_if<Array>()->items.size(), 2u);
  EXPECT_EQ(b.get_if<Array>()->items.size(), 3u);
  // Strings share their buffer; content shares its block.
  const Value s = a.get_if<Array>()->items[1];
  EXPECT_TRUE(
      s.get_if<Str>()->text.shares_buffer_with(a.get_if<Array>()->items[1].get_if<Str>()->text));
  const Value c1(Content::empty());
  const Value c2 = c1;
  EXPECT_TRUE(c1.get_if<Content>()->shares_block_with(*c2.get_if<Content>()));
  // A dictionary keeps insertion order; a replaced key keeps its place.
  Dict d{std::make_shared<DictRepr>()};
  // After these three calls the entries are b = 3, a = 2: the second insert of "b" replaces the
  // value without adding an entry or moving it behind "a".
  d.p->entries.insert("b", Value(std::int64_t{1}));
  d.p->entries.insert("a", Value(std::int64_t{2}));
  d.p->entries.insert("b", Value(std::int64_t{3}));
  ASSERT_EQ(d.p->entries.size(), 2u);
  EXPECT_EQ(d.p->entries.begin()->first, "b");
  EXPECT_EQ(*d.p->entries.get("b")->get_if<std::int64_t>(), 3);
  // Removing the first entry moves "a" to the front, and a lookup of the removed key gives null.
  d.p->entries.remove("b");
  EXPECT_EQ(d.p->entries.begin()->first, "a");
  EXPECT_EQ(d.p->entries.get("b"), nullptr);
  // Moving leaves nothing to release twice.
  Value moved = std::move(b);
  EXPECT_EQ(moved.get_if<Array>()->items.size(), 3u);
}

TEST(Value, AnElementFromAValue) {
  const Element seq = Content::empty().elem();
  // Content is not accepted as an element, even though it has one.
  EXPECT_FALSE(Cast<Element>::from(Value(Content::empty())));
  // Converting to a value and back must give the same element.
  auto ok = Cast<Element>::from(Cast<Element>::into(seq));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(*ok == seq);
  // A function that stands for no element and a value that is no function at all give different
  // messages.
  EXPECT_EQ(Cast<Element>::from(Value(Func{})).error().message().view(), "expected element");
  EXPECT_EQ(Cast<Element>::from(Value(Str{"heading"})).error().message().view(),
            "expected function, found string");
}

}  // namespace
}  // namespace morvane::library
