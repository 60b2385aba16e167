// Argument lists: which arguments each extraction looks at and removes, what it gives
// back, and where its errors point.

#include "morvane/library/foundations/args.hpp"

#include <gtest/gtest.h>

#include "method_support.hpp"
#include "morvane/library/foundations/ops.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// One written argument: a name (empty: positional) and a value. The whole argument
// spans node(1, 2i + 1), its value node(1, 2i + 2), so errors tell which span they took.
struct W {
  // An empty string marks a positional argument, so a named argument with an empty name cannot be
  // written here.
  std::string name;
  Value value;
};
Args list(std::vector<W> ws) {
  std::vector<Arg> items;
  std::uint64_t i = 0;
  for (auto& w : ws) {
    std::optional<SharedString> name;
    if (!w.name.empty()) name = SharedString(w.name);
    // The first argument gets spans 1 and 2, the second 3 and 4. An odd number in an expected
    // error therefore means the whole argument, an even one its value.
    items.push_back(Arg{node(1, 2 * i + 1), name, std::move(w.value), node(1, 2 * i + 2)});
    ++i;
  }
  // 100 is the span of the list itself, reported when there is no argument to point at. Lists in
  // the table must stay short enough that argument spans do not reach it.
  return Args(node(1, 100), std::move(items));
}

// What is left, written as "a: 1, 2".
std::string left(const Args& a) {
  std::string out;
  for (const Arg& x : a.items()) {
    if (!out.empty()) out += ", ";
    if (x.name) out += std::string(x.name->view()) + ": ";
    out += repr(x.value);
  }
  return out;
}

// Turns a result into text so that one table can hold extractions of different types. An error
// shows the low byte of its span, its message and its hints, but only for the first diagnostic; a
// success shows the value, or "absent" for an empty optional.
template <class T>
std::string shown(const SourceResult<T>& r) {
  if (!r) {
    // The low byte is enough to tell the spans apart because the numbers used with node in these
    // lists are below 256.
    std::string out = "error@" + std::to_string(r.error()[0].span.span().into_raw() & 0xff) + ": " +
                      std::string(r.error()[0].message.view());
    for (const auto& h : r.error()[0].hints) out += " | " + std::string(h.text.view());
    return out;
  }
  if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
    return *r ? std::to_string(**r) : "absent";
  } else if constexpr (std::is_same_v<T, std::optional<NonZero<std::uint64_t>>>) {
    return *r ? std::to_string((*r)->v) : "absent";
  } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
    std::string out;
    // Each value is followed by a semicolon, so an empty vector gives an empty string and not
    // "absent".
    for (auto v : *r) out += std::to_string(v) + ";";
    return out;
  } else {
    return std::to_string(*r);
  }
}

std::uint64_t low(Span s) { return s.into_raw() & 0xff; }

TEST(Args, ExtractionTable) {
  // want is the extraction's outcome as shown prints it, and left is what the list still holds
  // afterwards. Checking both catches an extraction that returns the right value but removes the
  // wrong arguments.
  struct Case {
    const char* what;
    std::vector<W> given;
    std::function<std::string(Args&)> run;
    std::string want;
    std::string left;
  };
  const std::vector<Case> cases = {
      {"named: both valid, the later wins and both go",
       {{"a", I(1)}, {"", I(5)}, {"a", I(2)}},
       [](Args& a) { return shown(named<std::int64_t>(a, "a")); },
       "2",
       "5"},
      {"named: the later invalid fails at its value",
       {{"a", I(1)}, {"a", S("x")}},
       [](Args& a) { return shown(named<std::int64_t>(a, "a")); },
       "error@4: expected integer, found string",
       ""},
      {"named: the earlier invalid fails and the later stays",
       {{"a", S("x")}, {"a", I(2)}},
       [](Args& a) { return shown(named<std::int64_t>(a, "a")); },
       "error@2: expected integer, found string",
       "a: 2"},
      {"named: no such name",
       {{"b", I(1)}},
       [](Args& a) { return shown(named<std::int64_t>(a, "a")); },
       "absent",
       "b: 1"},
      {"eat: only named arguments",
       {{"a", I(1)}, {"b", I(2)}},
       [](Args& a) { return shown(eat<std::int64_t>(a)); },
       "absent",
       "a: 1, b: 2"},
      {"eat: the first does not convert, the next is not looked at",
       {{"", S("x")}, {"", I(2)}},
       [](Args& a) { return shown(eat<std::int64_t>(a)); },
       "error@2: expected integer, found string",
       "2"},
      {"find: skips \"a\", takes and refuses 0, leaves 2",
       {{"", S("a")}, {"", I(0)}, {"", I(2)}},
       [](Args& a) { return shown(find<NonZero<std::uint64_t>>(a)); },
       "error@4: number must be positive",
       "\"a\", 2"},
      {"find: nothing fits",
       {{"", S("a")}},
       [](Args& a) { return shown(find<std::int64_t>(a)); },
       "absent",
       "\"a\""},
      {"all: one error per failed argument, named stay",
       {{"", I(1)}, {"a", I(2)}, {"", S("x")}, {"b", I(3)}},
       [](Args& a) { return shown(all<std::int64_t>(a)); },
       "error@6: expected integer, found string",
       "a: 2, b: 3"},
      {"all: no positional argument",
       {{"a", I(2)}},
       [](Args& a) { return shown(all<std::int64_t>(a)); },
       "",
       "a: 2"},
      {"expect: given by name",
       {{"x", I(1)}},
       [](Args& a) { return shown(expect<std::int64_t>(a, "x")); },
       "error@1: the argument `x` is positional | try removing `x:`",
       "x: 1"},
      {"expect: absent",
       {{"y", I(1)}},
       [](Args& a) { return shown(expect<std::int64_t>(a, "x")); },
       "error@100: missing argument: x",
       "y: 1"},
      {"expect: present but wrong gives the cast error",
       {{"", S("s")}},
       [](Args& a) { return shown(expect<std::int64_t>(a, "x")); },
       "error@2: expected integer, found string",
       ""},
      {"named_or_find: the name wins, the positional stays",
       {{"", I(1)}, {"size", I(2)}},
       [](Args& a) { return shown(named_or_find<std::int64_t>(a, "size")); },
       "2",
       "1"},
      {"named_or_find: else the first that fits",
       {{"", S("a")}, {"", I(3)}},
       [](Args& a) { return shown(named_or_find<std::int64_t>(a, "size")); },
       "3",
       "\"a\""},
  };
  for (const auto& c : cases) {
    // A fresh list is built for each case because the extraction changes it. Since the cases are
    // const, given is copied and stays intact.
    Args a = list(c.given);
    EXPECT_EQ(c.run(a), c.want) << c.what;
    // Compared after run, also when the extraction failed: a failed eat, for example, has still
    // removed the argument it refused.
    EXPECT_EQ(left(a), c.left) << c.what;
  }
}

TEST(Args, ExplicitNoneIsNotAMissingArgument) {
  Args given = list({{"fill", Value()}});
  // The outer optional tells whether the argument was given, the inner one whether its value was
  // none. A single optional could not tell these cases apart.
  auto r = named<std::optional<std::int64_t>>(given, "fill");
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->has_value());
  // Given as none: the outer optional is set and the inner one is empty.
  EXPECT_FALSE(r->value().has_value());
  Args missing = list({});
  auto m = named<std::optional<std::int64_t>>(missing, "fill");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->has_value());
}

TEST(Args, FinishReportsOnlyTheFirstLeftover) {
  struct Case {
    std::vector<W> given;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{}, "ok"},
      {{{"", I(1)}, {"", I(2)}, {"", I(3)}}, "error@1: unexpected argument"},
      {{{"foo", I(1)}, {"", I(2)}}, "error@1: unexpected argument: foo"},
  };
  for (const auto& c : cases) {
    auto r = finish(list(c.given));
    // The error is put into a SourceResult<int> because shown needs a value type it can print. On
    // success the conditional picks "ok" and shown is not called.
    EXPECT_EQ(r ? std::string("ok") : shown(SourceResult<int>(std::unexpected(r.error()))), c.want);
  }
}

TEST(Args, ConsumeTakesPositionalArgumentsOnly) {
  Args a = list({{"a", I(1)}, {"", I(5)}});
  // Only one of the two arguments is positional, so asking for two fails and the error points at
  // the whole list.
  auto r = a.consume(2);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message.view(), "not enough arguments");
  EXPECT_EQ(low(r.error()[0].span.span()), 100u);
  // The positional 5 is gone although the call failed, so a failed consume does not restore the
  // list.
  EXPECT_EQ(left(a), "a: 1");
  Args b = list({{"", I(1)}, {"a", I(2)}, {"", I(3)}, {"", I(4)}});
  auto two = b.consume(2);
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  // The second item taken is 3, not 2: the named argument between them is passed over and stays in
  // place.
  EXPECT_EQ(repr((*two)[1].value), "3");
  EXPECT_EQ(left(b), "a: 2, 4");
}

TEST(Args, InsertedReceiverCarriesTheListSpan) {
  Args a = list({{"", I(1)}});
  // The given span, 50, becomes the value's span only. The argument as a whole takes the span of
  // the list, since the receiver was not written inside the parentheses.
  a.insert(0, node(1, 50), S("self"));
  EXPECT_EQ(left(a), "\"self\", 1");
  EXPECT_EQ(a.items()[0].span, a.span());
  EXPECT_EQ(low(a.items()[0].value_span), 50u);
}

TEST(Args, CopiesShareUntilOneChanges) {
  Args a = list({{"", I(1)}, {"", I(2)}});
  const Args copy = a;
  // Taking from a must detach it from the storage it shares with copy; otherwise copy would lose
  // its first argument too.
  ASSERT_TRUE(eat<std::int64_t>(a));
  EXPECT_EQ(left(a), "2");
  EXPECT_EQ(left(copy), "1, 2");
}

TEST(Args, EqualityIgnoresSpansAndNamedOrder) {
  auto eq = [](std::vector<W> x, std::vector<W> y) {
    return ops::equal(Value(list(x)), Value(list(y)));
  };
  // A named argument may stand before or after the positional ones without affecting equality, but
  // swapping two positional arguments does affect it, as the next line shows.
  EXPECT_TRUE(eq({{"", I(1)}, {"a", I(2)}}, {{"a", I(2)}, {"", I(1)}}));
  EXPECT_FALSE(eq({{"", I(1)}, {"", I(2)}}, {{"", I(2)}, {"", I(1)}}));
  // When a name is repeated, the last value counts, as it does in named.
  EXPECT_TRUE(eq({{"a", I(1)}, {"a", I(2)}}, {{"a", I(2)}}));
  EXPECT_FALSE(eq({{"a", I(1)}}, {{"b", I(1)}}));
}

TEST(Args, AMillionArgumentsAreTakenInOnePass) {
  std::vector<Arg> items;
  items.reserve(1'000'000);
  // The count makes the cost of removal visible: erasing from the front one at a time would shift
  // the rest each time, about 5 * 10^11 moves in total. There is no time limit, so such a change
  // would show as a very slow test, not as a failed expectation.
  for (std::int64_t i = 0; i < 1'000'000; ++i)
    items.push_back(Arg{node(1, 1), std::nullopt, I(i), node(1, 2)});
  Args a(node(1, 3), std::move(items));
  auto r = all<std::int64_t>(a);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 1'000'000u);
  EXPECT_EQ(r->back(), 999'999);
  EXPECT_TRUE(a.items().empty());
}

TEST(Args, ConsumingForALargeSinkIsOnePass) {
  std::vector<Arg> items;
  items.reserve(200'001);
  for (std::int64_t i = 0; i < 200'000; ++i)
    items.push_back(Arg{node(1, 1), std::nullopt, I(i), node(1, 2)});
  // Placed in the middle so that the single pass has to keep a named argument while it takes
  // positional ones on both sides.
  items.insert(items.begin() + 100'000, Arg{node(1, 1), SharedString("k"), I(-1), node(1, 2)});
  Args a(node(1, 3), std::move(items));
  auto r = a.consume(199'999);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 199'999u);
  // Position 100000 in the list holds the named argument. Finding the value 100000 at that index
  // of the result shows it was skipped without losing a neighbour.
  EXPECT_EQ(repr((*r)[100'000].value), "100000");
  // One positional argument fewer than available was asked for, so the last one stays, behind the
  // named one.
  EXPECT_EQ(left(a), "k: -1, 199999");
}

}  // namespace
}  // namespace morvane::library
