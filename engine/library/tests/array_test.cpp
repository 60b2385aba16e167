// Array values: positions, access, in-place changes, slices, the constructor, the
// representation and the transformations, called through the type's method records.

#include "morvane/library/foundations/array.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "method_support.hpp"
#include "morvane/library/foundations/bytes.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// The two ends of the signed 64-bit range. The tables use them as index, count, start and range
// bound, where negating, adding or stepping once more would overflow.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

Value ints(std::initializer_list<std::int64_t> xs) {
  std::vector<Value> items;
  for (auto x : xs) items.emplace_back(x);
  return Arr(std::move(items));
}
// Borrows the array inside a value. The pointer is dereferenced unchecked, so the value must hold
// an array, and the reference lasts only as long as that value: with a temporary, as in
// arr(ints({1})), until the end of the full expression. Copy it into an Array to keep it longer.
const Array& arr(const Value& v) { return *v.get_if<Array>(); }

// A negative index counts back from the end, so with length 3, -1 resolves to 3 - 1 = 2 and -3 to
// 0, while -4 falls before the start.
TEST(Array, Positions) {
  struct Case {
    std::int64_t index;
    // True when the index names a gap between items, as insertion needs, so that the length itself
    // is also a valid position.
    bool gap;
    // Empty when the index lies outside the array.
    std::optional<std::size_t> want;
  };
  // Index 3 fails as an item but passes as a gap, and 4 fails even as a gap. The kMin and kMax
  // rows must come out as plain misses, whatever arithmetic is done on the way.
  const Case cases[] = {{-1, false, 2},
                        {-3, false, 0},
                        {-4, false, std::nullopt},
                        {3, false, std::nullopt},
                        {3, true, 3},
                        {4, true, std::nullopt},
                        {kMin, false, std::nullopt},
                        {kMin, true, std::nullopt},
                        {kMax, true, std::nullopt},
                        {0, false, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(array_locate(c.index, 3, c.gap), c.want) << c.index << " gap " << c.gap;
  // The message carries the index as the caller wrote it, -4, not a resolved offset. Passing
  // nullopt means no default was given, which adds the second half of the sentence.
  EXPECT_EQ(std::string(array_at(arr(ints({10, 20, 30})), -4, std::nullopt).error().view()),
            "array index out of bounds (index: -4, len: 3) and no default value was specified");
}

TEST(Array, MutableAccessChecksBeforeUnsharing) {
  Value shared = ints({1, 2, 3});
  // The copy shares its buffer with the original, which is what lets the test see when the buffer
  // is split.
  Array a = arr(shared);
  auto bad = array_at_mut(a, 5);
  ASSERT_FALSE(bad);
  EXPECT_EQ(std::string(bad.error().view()), "array index out of bounds (index: 5, len: 3)");
  // A failed lookup must leave the buffer shared. Unsharing before the bounds check would copy all
  // the items only to return an error.
  EXPECT_TRUE(a.items.shares_buffer_with(arr(shared).items));
  // The result wraps a pointer to the item, hence the double dereference in the write below. That
  // write must reach only this array: it ends in 9 while the shared value still ends in 3.
  auto ok = array_at_mut(a, -1);
  ASSERT_TRUE(ok);
  **ok = I(9);
  EXPECT_EQ(repr(Value(a)), "(1, 2, 9)");
  EXPECT_EQ(repr(shared), "(1, 2, 3)");
  // With no items there is nothing to point at, so both mutable accessors report an error.
  Array empty;
  EXPECT_EQ(std::string(array_first_mut(empty).error().view()), "array is empty");
  EXPECT_EQ(std::string(array_last_mut(empty).error().view()), "array is empty");
}

TEST(Array, ConcatenationLeavesOperandsAlone) {
  Value a = ints({1, 2}), b = ints({3});
  // A second holder of the items in b. If concatenation changed a shared buffer in place, the
  // check on b at the end would show it.
  Array held_b = arr(b);
  auto c = array_add(arr(a), held_b);
  ASSERT_TRUE(c);
  EXPECT_EQ(repr(Value(*c)), "(1, 2, 3)");
  EXPECT_EQ(repr(a), "(1, 2)");
  EXPECT_EQ(repr(b), "(3,)");
}

TEST(Array, ConstructorAndCasts) {
  EngineFx fx;
  // Calls the array type's constructor with one positional argument. The argument and its value
  // get the same span, node(1, 5), which the error check below expects back.
  auto call = [&](Value v) {
    Args args(call_span(), {Arg{node(1, 5), std::nullopt, std::move(v), node(1, 5)}});
    // The constructor belongs to the type, so an empty array is enough to look it up.
    return type_constructor(type_of(ints({})))
        .value()
        .get_if<Func>()
        ->native()
        ->call(fx.engine, args);
  };
  // An array passed to the constructor comes back sharing its buffer, so the conversion copies no
  // items.
  Value given = ints({1, 2});
  auto same = call(given);
  ASSERT_TRUE(same);
  EXPECT_TRUE(arr(*same).items.shares_buffer_with(arr(given).items));
  // The length is given because the literal starts with a zero byte, which would otherwise end the
  // string at once. The second byte must read as 255, not as -1.
  EXPECT_EQ(show(call(Value(Bytes::from(std::string("\x00\xff", 2))))), "(0, 255)");
  EXPECT_EQ(show(call(Value(Bytes::from("")))), "()");
  EXPECT_EQ(show(call(Ver({1, 2, 3}))), "(1, 2, 3)");
  // A string is refused rather than split into characters. ASSERT_FALSE guards the reads of the
  // error that follow.
  auto str = call(S("x"));
  ASSERT_FALSE(str);
  EXPECT_EQ(str.error()[0].message.view(), "expected array, bytes, or version, found string");
  EXPECT_EQ(str.error()[0].span.span(), node(1, 5));
  // None is an error too, not another way to write an empty array.
  EXPECT_EQ(show(call(Value())), "error: expected array, bytes, or version, found none");
  // The plain cast names only array as expected. Bytes and version appear only in the
  // constructor's message.
  EXPECT_EQ(std::string(Cast<Array>::from(S("x")).error().message().view()),
            "expected array, found string");
}

// A lone string becomes a list of one, and an array is cast item by item.
TEST(Array, OneOrMultiple) {
  using M = OneOrMultiple<Str>;
  EXPECT_EQ(Cast<M>::from(S("a"))->items.size(), 1u);
  EXPECT_EQ(Cast<M>::from(Arr({S("a"), S("b")}))->items.size(), 2u);
  // Once the value is an array, the message is about the item that failed, so it names string
  // alone.
  EXPECT_EQ(std::string(Cast<M>::from(Arr({S("a"), I(1)})).error().message().view()),
            "expected string, found integer");
  // A value that is neither form gets a message naming both alternatives.
  EXPECT_EQ(std::string(Cast<M>::from(I(5)).error().message().view()),
            "expected string or array, found integer");
  // Going back always gives an array here, even for a single item, so a lone string does not
  // survive the round trip as a string.
  EXPECT_EQ(repr(Cast<M>::into(M{{Str{SharedString("a")}}})), "(\"a\",)");
}

TEST(Array, Representation) {
  // One item more than the 40 that are printed, so the closing line must count exactly 1 omitted.
  std::vector<Value> ones(41, I(1));
  std::string want = "(\n";
  for (int i = 0; i < 40; ++i) want += "  1,\n";
  want += "  .. (1 items omitted),\n)";
  EXPECT_EQ(repr(Arr(ones)), want);
  // The trailing comma marks a one-item array, setting it apart from a value in parentheses.
  EXPECT_EQ(repr(ints({1})), "(1,)");
  EXPECT_EQ(repr(ints({})), "()");
}

// One call and its expected outcome in printed form: the representation of the result, or "error:
// " followed by the message.
struct MethodCase {
  Value self;
  const char* method;
  std::vector<Value> positional;
  std::vector<Named> named;
  const char* want;
};

// All cases share one engine. The receiver and method are added to a failure, since every row
// fails at the same source line.
void run_table(const std::vector<MethodCase>& cases) {
  EngineFx fx;
  for (const auto& c : cases) {
    EXPECT_EQ(show(call_method(fx.engine, c.self, c.method, c.positional, c.named)), c.want)
        << repr(c.self) << "." << c.method;
  }
}

TEST(Array, AccessMethods) {
  // The same receiver serves many rows. Although push, pop, insert and remove change arrays, each
  // call works on its own copy, so later rows still see three items and row order does not matter.
  const Value three = ints({1, 2, 3});
  // A default is used only on a miss: first on a filled array ignores it, and an explicit none
  // counts as a default. Position 3 is valid for insert but not for at or remove. Enumerating two
  // items from kMax fails because the second number would not fit, while one item from kMax still
  // works.
  run_table({
      {ints({}), "len", {}, {}, "0"},
      {ints({}), "first", {}, {}, "error: array is empty"},
      {ints({}), "last", {}, {{"default", Value()}}, "none"},
      {three, "first", {}, {{"default", I(0)}}, "1"},
      {three, "at", {I(-1)}, {}, "3"},
      {three,
       "at",
       {I(3)},
       {},
       "error: array index out of bounds (index: 3, len: 3) and no default value was specified"},
      {three, "at", {I(-4)}, {{"default", I(0)}}, "0"},
      {three,
       "at",
       {I(kMin)},
       {},
       "error: array index out of bounds (index: -9223372036854775808, len: 3) and no default value was specified"},
      {three, "at", {I(0), I(1)}, {}, "error: unexpected argument"},
      {three, "at", {S("a")}, {}, "error: expected integer, found string"},
      {three, "push", {I(4)}, {}, "none"},
      {ints({}), "pop", {}, {}, "error: array is empty"},
      {three, "pop", {}, {}, "3"},
      {three, "insert", {I(3), I(9)}, {}, "none"},
      {three, "insert", {I(4), I(9)}, {}, "error: array index out of bounds (index: 4, len: 3)"},
      {three, "remove", {I(-1)}, {}, "3"},
      {three, "remove", {I(3)}, {{"default", I(0)}}, "0"},
      {three,
       "remove",
       {I(3)},
       {},
       "error: array index out of bounds (index: 3, len: 3) and no default value was specified"},
      {three, "contains", {I(2)}, {}, "true"},
      {three, "contains", {F(2.0)}, {}, "true"},
      {ints({}), "contains", {I(2)}, {}, "false"},
      {ints({10, 20}), "enumerate", {}, {}, "((0, 10), (1, 20))"},
      {ints({10, 20}), "enumerate", {}, {{"start", I(-1)}}, "((-1, 10), (0, 20))"},
      {ints({10, 20}), "enumerate", {}, {{"start", I(kMax)}}, "error: array index is too large"},
      {ints({10}), "enumerate", {}, {{"start", I(kMax)}}, "((9223372036854775807, 10),)"},
  });
}

TEST(Array, InPlaceChangesOnAHeldArray) {
  // Copies the array out before the temporary value is gone. From here each step builds on the one
  // before it, so the order matters.
  Array a = arr(ints({1, 2, 3}));
  // Index -1 resolves to position 2, and the new item goes in front of the one there, so 9 lands
  // before 3 rather than at the end.
  ASSERT_TRUE(array_insert(a, -1, I(9)));
  EXPECT_EQ(repr(Value(a)), "(1, 2, 9, 3)");
  // The length is 4 here, so 4 is the gap after the last item and the insertion appends.
  ASSERT_TRUE(array_insert(a, 4, I(7)));
  EXPECT_EQ(repr(Value(a)), "(1, 2, 9, 3, 7)");
  // Now the length is 5, so 6 is one past the last gap.
  EXPECT_FALSE(array_insert(a, 6, I(0)));
  EXPECT_EQ(repr(*array_remove(a, 1, std::nullopt)), "2");
  EXPECT_EQ(repr(Value(a)), "(1, 9, 3, 7)");
  // A miss with a default returns that default and leaves the array as it was.
  EXPECT_EQ(repr(*array_remove(a, 9, I(0))), "0");
  EXPECT_EQ(repr(Value(a)), "(1, 9, 3, 7)");
  // Through the record the receiver is the call's own copy.
  EngineFx fx;
  Value held = ints({1});
  EXPECT_EQ(show(call_method(fx.engine, held, "push", {I(2)})), "none");
  EXPECT_EQ(repr(held), "(1,)");
}

TEST(Array, Slices) {
  const Value five = ints({1, 2, 3, 4, 5});
  // A count is turned into an end by adding it to the start: 0 + -2 gives -2, which is position 3
  // of 5, hence (1, 2, 3). Adding kMax to 2 wraps to -9223372036854775807, which is then reported
  // as out of bounds. An end before the start gives an empty array, and an end of none counts as
  // not given, so it does not clash with count.
  run_table({
      {five, "slice", {I(1), I(3)}, {}, "(2, 3)"},
      {five, "slice", {I(-2)}, {}, "(4, 5)"},
      {five, "slice", {I(1)}, {{"count", I(2)}}, "(2, 3)"},
      {five, "slice", {I(3), I(1)}, {}, "()"},
      {five, "slice", {I(0), I(6)}, {}, "error: array index out of bounds (index: 6, len: 5)"},
      {five, "slice", {I(6)}, {}, "error: array index out of bounds (index: 6, len: 5)"},
      {five,
       "slice",
       {I(1), I(3)},
       {{"count", I(1)}},
       "error: `end` and `count` are mutually exclusive"},
      {five, "slice", {I(1), Value()}, {{"count", I(2)}}, "(2, 3)"},
      {five, "slice", {I(0)}, {{"count", I(-2)}}, "(1, 2, 3)"},
      {five,
       "slice",
       {I(2)},
       {{"count", I(kMax)}},
       "error: array index out of bounds (index: -9223372036854775807, len: 5)"},
  });
}

TEST(Array, Ranges) {
  EngineFx fx;
  // The items of this receiver play no part in any result; it only gives the call something to
  // find the method on.
  const Value any = ints({});
  struct Case {
    std::vector<Value> positional;
    std::vector<Named> named;
    const char* want;
  };
  // One positional argument is the end, two are start and end. A repeated step takes the last
  // value, but each is checked, so an earlier 0 still fails. Inclusive ranges near kMax must stop
  // without stepping beyond it: from kMax - 3 by 2 the second item is kMax - 1, and the next would
  // overflow. The last row must be refused by its size, not filled until memory runs out.
  const std::vector<Case> cases = {
      {{I(5)}, {}, "(0, 1, 2, 3, 4)"},
      {{I(2), I(5)}, {}, "(2, 3, 4)"},
      {{I(5)}, {{"inclusive", B(true)}}, "(0, 1, 2, 3, 4, 5)"},
      {{I(5), I(0)}, {{"step", I(-2)}}, "(5, 3, 1)"},
      {{I(0), I(5)}, {{"step", I(-1)}}, "()"},
      {{I(3), I(3)}, {}, "()"},
      {{I(3), I(3)}, {{"inclusive", B(true)}}, "(3,)"},
      {{I(0)}, {{"step", I(0)}}, "error: number must not be zero"},
      {{I(0)}, {{"step", S("x")}}, "error: expected integer, found string"},
      {{I(0)}, {{"step", I(0)}, {"step", I(1)}}, "error: number must not be zero"},
      {{I(0), I(6)}, {{"step", I(1)}, {"step", I(3)}}, "(0, 3)"},
      {{I(kMax - 1), I(kMax)},
       {{"inclusive", B(true)}},
       "(9223372036854775806, 9223372036854775807)"},
      {{I(kMax - 3), I(kMax)},
       {{"inclusive", B(true)}, {"step", I(2)}},
       "(9223372036854775804, 9223372036854775806)"},
      {{I(kMin), I(kMin + 1)}, {{"step", I(-1)}}, "()"},
      {{}, {}, "error: missing argument: end"},
      {{}, {{"end", I(3)}}, "error: the argument `end` is positional"},
      {{I(1), I(2), I(3)}, {}, "error: unexpected argument"},
      {{I(0), I(kMax)},
       {},
       "error: cannot make this range: the result would hold more than 16777216 items"},
  };
  for (const auto& c : cases) {
    // The final false is an argument run_table does not pass, so these cases need a loop of their
    // own.
    EXPECT_EQ(show(call_method(fx.engine, any, "range", c.positional, c.named, false)), c.want);
  }
}

TEST(Array, Transformations) {
  // Join returns a single item unchanged, so 5 stays an integer, and uses the default only when
  // there are no items. The last separator replaces the one between the final two items; given as
  // none, it leaves them with nothing between, as in "a, bc".
  const Value s_ab = Arr({S("a"), S("b")});
  // Flatten opens every nested array but leaves dictionaries whole. Two separators split an array
  // into three parts, so even an empty array yields one empty part. In to-dict a repeated key
  // keeps its first place and takes the later value. The sum default stands in for an empty array
  // and is not added: 1 + 2 with default 100 is 3. Zip stops at the shortest array unless exact is
  // set, and its length message differs between one and several other arrays.
  run_table({
      {Arr({I(1), Arr({I(2), Arr({I(3), ints({})})}), I(4)}), "flatten", {}, {}, "(1, 2, 3, 4)"},
      {Arr({I(1), DictOf({})}), "flatten", {}, {}, "(1, (:))"},
      {ints({1, 2, 3}), "rev", {}, {}, "(3, 2, 1)"},
      {ints({1, 0, 2, 0}), "split", {I(0)}, {}, "((1,), (2,), ())"},
      {ints({}), "split", {I(0)}, {}, "((),)"},
      {ints({0}), "split", {I(0)}, {}, "((), ())"},
      {ints({1, 2}), "split", {}, {{"at", I(1)}}, "error: the argument `at` is positional"},
      {ints({}), "join", {S(", ")}, {}, "none"},
      {ints({}), "join", {S(", ")}, {{"default", S("x")}}, "\"x\""},
      {Arr({S("a")}), "join", {S(", ")}, {{"default", S("x")}}, "\"a\""},
      {ints({5}), "join", {S(", ")}, {}, "5"},
      {Arr({S("a"), S("b"), S("c")}), "join", {S(", ")}, {{"last", S(" and ")}}, "\"a, b and c\""},
      {Arr({S("a"), S("b"), S("c")}), "join", {S(", ")}, {{"last", Value()}}, "\"a, bc\""},
      {s_ab, "join", {}, {}, "\"ab\""},
      {ints({1, 2}), "join", {S(", ")}, {}, "error: cannot join integer with string"},
      {s_ab, "join", {S(", "), S(", ")}, {}, "error: unexpected argument"},
      {ints({1, 2, 3}), "intersperse", {I(0)}, {}, "(1, 0, 2, 0, 3)"},
      {ints({1}), "intersperse", {I(0)}, {}, "(1,)"},
      {ints({}), "intersperse", {I(0)}, {}, "()"},
      {ints({1, 2, 3, 4, 5}), "chunks", {I(2)}, {}, "((1, 2), (3, 4), (5,))"},
      {ints({1, 2, 3, 4, 5}), "chunks", {I(2)}, {{"exact", B(true)}}, "((1, 2), (3, 4))"},
      {ints({1, 2}), "chunks", {I(0)}, {}, "error: number must be positive"},
      {ints({1, 2}), "chunks", {I(-1)}, {}, "error: number must be positive"},
      {ints({1, 2, 3}), "windows", {I(2)}, {}, "((1, 2), (2, 3))"},
      {ints({1, 2}), "windows", {I(3)}, {}, "()"},
      {Arr({Arr({S("a"), I(1)}), Arr({S("b"), I(2)}), Arr({S("a"), I(3)})}),
       "to-dict",
       {},
       {},
       "(a: 3, b: 2)"},
      {Arr({Arr({I(1), S("x")})}),
       "to-dict",
       {},
       {},
       "error: expected key of type str, found integer"},
      {ints({1}), "to-dict", {}, {}, "error: expected (str, any) pairs, found integer"},
      {Arr({Arr({S("a")})}),
       "to-dict",
       {},
       {},
       "error: expected pairs of length 2, found length 1"},
      {ints({}), "sum", {}, {}, "error: cannot calculate sum of empty array with no default"},
      {ints({}), "sum", {}, {{"default", I(0)}}, "0"},
      {ints({1, 2}), "sum", {}, {{"default", I(100)}}, "3"},
      {ints({}), "product", {}, {{"default", Value()}}, "none"},
      {ints({}),
       "product",
       {},
       {},
       "error: cannot calculate product of empty array with no default"},
      {ints({2, 3, 4}), "product", {}, {}, "24"},
      {ints({1, 2, 3}), "zip", {}, {{"exact", B(true)}}, "((1,), (2,), (3,))"},
      {ints({1, 2, 3}), "zip", {ints({4, 5})}, {}, "((1, 4), (2, 5))"},
      {ints({1, 2, 3}),
       "zip",
       {ints({4, 5})},
       {{"exact", B(true)}},
       "error: second array has different length (2) from first array (3)"},
      {ints({1, 2}), "zip", {ints({3, 4}), ints({5})}, {}, "((1, 3, 5),)"},
      {ints({1, 2}),
       "zip",
       {ints({3, 4}), ints({5})},
       {{"exact", B(true)}},
       "error: array has different length (1) from first array (2)"},
      {ints({1, 2}), "zip", {ints({3, 4})}, {{"foo", I(1)}}, "error: unexpected argument: foo"},
      {ints({1, 2}), "zip", {I(3)}, {}, "error: expected array, found integer"},
  });
}

TEST(Array, ZipReportsEveryCastErrorAtItsArgument) {
  EngineFx fx;
  // The first and third arguments are wrong and the second is fine, so casting must go on after
  // the first failure to collect both errors, at nodes 11 and 13.
  auto r = call_method(fx.engine, ints({1, 2}), "zip", {I(3), ints({4}), I(5)});
  ASSERT_FALSE(r);
  ASSERT_EQ(r.error().size(), 2u);
  EXPECT_EQ(r.error()[0].span.span(), node(1, 11));
  EXPECT_EQ(r.error()[1].span.span(), node(1, 13));
  auto lengths =
      call_method(fx.engine, ints({1, 2}), "zip", {ints({3, 4}), ints({5})}, {{"exact", B(true)}});
  ASSERT_FALSE(lengths);
  // The second argument, with one item against two, is the one that differs, so the error points
  // at node 12 and not at the whole call.
  EXPECT_EQ(lengths.error()[0].span.span(), node(1, 12));
}

TEST(Array, RepetitionHitsTheCap) {
  // Four items times 2^62 is 2^64, which wraps to 0 in 64 bits, so a check on the product alone
  // would let it through.
  auto huge = array_repeat(arr(ints({1, 2, 3, 4})), std::uint64_t{1} << 62);
  ASSERT_FALSE(huge);
  EXPECT_EQ(std::string(huge.error().view()), "cannot repeat this array 4611686018427387904 times");
  // Just past the item cap: refused before anything is allocated.
  EXPECT_EQ(std::string(array_repeat(arr(ints({1, 2})), (kMaxArrayItems / 2) + 1).error().view()),
            "cannot repeat this array 8388609 times");
  // Zero repetitions are valid and give an empty array.
  EXPECT_EQ(repr(Value(*array_repeat(arr(ints({1, 2})), 0))), "()");
  EXPECT_EQ(repr(Value(*array_repeat(arr(ints({1, 2})), 2))), "(1, 2, 1, 2)");
}

}  // namespace
}  // namespace morvane::library
