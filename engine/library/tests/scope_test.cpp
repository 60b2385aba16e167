// Scopes and the evaluator's stack: definition order, shadowing, the standard library
// behind the locals, and the messages with their hints.

#include "morvane/library/foundations/scope.hpp"

#include <gtest/gtest.h>

#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "value_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Joins the message and its hints with " | ", so one string comparison checks their wording,
// number and order.
std::string text(const HintedString& h) {
  std::string out;
  for (const auto& p : h.parts()) out += (out.empty() ? "" : " | ") + std::string(p.view());
  return out;
}

// Turns either outcome of a lookup into a string, so that hits and failures can share one table.
// The result holds a pointer to the binding, hence the two steps to reach the value.
template <class T>
std::string found(const HintedStrResult<T>& r) {
  return r ? repr((*r)->value) : "error: " + text(r.error());
}

// The base stores the addresses of its sibling members. A copied Library would still point into
// the original, and the object has to outlive every Scopes built on it.
struct Library {
  Scope global, math;
  Binding std_binding{S("the std module"), Span::detached()};
  ScopesBase base{&global, &math, &std_binding};
  // "x" and "sum" are defined in the global scope alone and "pi" in the math scope alone, so a
  // result shows which scope answered.
  Library() {
    global.define("x", S("global x"));
    global.define("sum", S("global sum"));
    math.define("pi", S("math pi"));
  }
};

TEST(Scope, RebindingKeepsTheFirstPosition) {
  // A binding made whole or from its value and place; more than the names kept in place.
  for (const bool by_value : {false, true}) {
    Scope s;
    // The reference return type is spelled out because a deduced one would return a copy, and the
    // deprecation set through it below would be lost.
    const auto bind = [&](const std::string& name, Value v) -> Binding& {
      return by_value ? s.bind_value(name, std::move(v), Span::detached())
                      : s.bind(name, Binding(std::move(v), Span::detached()));
    };
    bind("x", I(1));
    bind("x", I(0)).deprecation = Deprecation{SharedString("gone soon"), std::nullopt};
    for (int i = 0; i < 12; ++i) bind("y" + std::to_string(i), I(3));
    // The third binding replaces the whole entry, so the old deprecation must disappear with the
    // old value, while the name keeps its place ahead of the twelve others: 13 names in total.
    bind("x", I(2));
    ASSERT_EQ(s.size(), 13u) << by_value;
    EXPECT_EQ(s.begin()->first, "x");
    EXPECT_EQ(repr(s.begin()->second.value), "2");
    EXPECT_FALSE(s.begin()->second.deprecation);
    ASSERT_NE(s.get("y11"), nullptr);
    EXPECT_EQ(repr(s.get("y11")->value), "3");
  }
}

TEST(Scope, DefineStampsTheCategoryAndADetachedSpan) {
  Scope s = Scope::deduplicating();
  // Set before define, which stamps the scope's current category on the new binding.
  s.set_category(Category{3});
  // The returned reference is to the stored binding, so the deprecation added through it is
  // visible to the later get.
  Binding& b = s.define("f", I(1));
  b.deprecation = Deprecation{SharedString("gone soon"), SharedString("0.16.0")};
  const Binding* got = s.get("f");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->category, Category{3});
  EXPECT_TRUE(got->span.is_detached());
  ASSERT_TRUE(got->deprecation);
  EXPECT_TRUE(s.deduplicate());
  EXPECT_FALSE(Scope().deduplicate());
}

TEST(Scopes, ShadowingEndsWithTheBlock) {
  Library lib;
  Scopes scopes(&lib.base);
  EXPECT_EQ(found(scopes.get("x")), "\"global x\"");
  scopes.enter();
  scopes.top().bind("x", Binding(S("local x"), Span::detached()));
  EXPECT_EQ(found(scopes.get("x")), "\"local x\"");
  // Shadowing takes both a local binding and a library name. "sum" has no local binding, and
  // "mine", bound further down, is unknown to the library, so neither counts.
  EXPECT_TRUE(scopes.check_std_shadowed("x"));
  EXPECT_FALSE(scopes.check_std_shadowed("sum"));
  scopes.exit();
  EXPECT_EQ(found(scopes.get("x")), "\"global x\"");
  EXPECT_FALSE(scopes.check_std_shadowed("x"));
  // After the only block has ended, top still gives a usable scope, the outermost one.
  scopes.top().bind("mine", Binding(I(1), Span::detached()));
  EXPECT_FALSE(scopes.check_std_shadowed("mine"));
}

TEST(Scopes, LookupsInCodeAndMath) {
  Library lib;
  Scopes with_lib(&lib.base);
  // With no library behind it, even "std" is unknown in a lookup.
  Scopes bare;
  struct Case {
    const Scopes* scopes;
    bool math;
    std::string name;
    std::string want;
  };
  // The hints depend on the name and the mode. One minus gives the singular wording and two the
  // plural. In math, a name that exists in the global scope gets the three "sum" hints, and other
  // names are offered split letters or quotes. Splitting goes by character, so the two-byte "é"
  // stays whole.
  const std::vector<Case> cases = {
      {&with_lib, false, "std", "\"the std module\""},
      {&with_lib, true, "std", "\"the std module\""},
      {&with_lib, true, "pi", "\"math pi\""},
      {&with_lib, false, "pi", "error: unknown variable: pi"},
      {&with_lib, false, "abc", "error: unknown variable: abc"},
      {&with_lib, false, "a-b",
       "error: unknown variable: a-b | if you meant to use subtraction, try adding spaces around the minus sign: `a - b`"},
      {&with_lib, false, "a-b-c",
       "error: unknown variable: a-b-c | if you meant to use subtraction, try adding spaces around the minus signs: "
       "`a - b - c`"},
      {&with_lib, true, "none",
       "error: unknown variable: none | if you meant to use a literal, try adding a hash before it: `#none`"},
      {&with_lib, true, "sum",
       "error: unknown variable: sum | `sum` is not available directly in math, but is in the standard library | "
       "to access `sum` in code mode you can add a hash: `#sum` | "
       "or access `sum` in math mode by using the `std` module: `std.sum`"},
      {&with_lib, true, "abé",
       "error: unknown variable: abé | if you meant to display multiple letters as is, try adding spaces between each "
       "letter: `a b é` | or if you meant to display this as text, try placing it in quotes: `\"abé\"`"},
      {&bare, false, "std", "error: unknown variable: std"},
      {&bare, true, "x",
       "error: unknown variable: x | if you meant to display multiple letters as is, try adding spaces between each "
       "letter: `x` | or if you meant to display this as text, try placing it in quotes: `\"x\"`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(found(c.math ? c.scopes->get_in_math(c.name) : c.scopes->get(c.name)), c.want)
        << c.name;
    // The plain lookup finds what the code lookup finds, and nothing where it fails.
    if (!c.math) {
      const auto got = c.scopes->get(c.name);
      EXPECT_EQ(c.scopes->find(c.name), got ? *got : nullptr) << c.name;
    }
  }
}

TEST(Scopes, AssignmentToConstantsAndCapturedVariables) {
  Library lib;
  Scopes with_lib(&lib.base);
  Scopes bare;
  auto mut = [](Scopes& s, std::string_view name) {
    auto r = s.get_mut(name);
    return r ? std::string("ok") : text(r.error());
  };
  EXPECT_EQ(mut(with_lib, "x"), "cannot mutate a constant: x");
  EXPECT_EQ(mut(with_lib, "std"), "cannot mutate a constant: std");
  // Assigning to "std" is refused as a constant even without a library, although looking it up
  // there reports an unknown variable.
  EXPECT_EQ(mut(bare, "std"), "cannot mutate a constant: std");
  // Assignment does not consult the math scope, so "pi" is unknown instead of constant.
  EXPECT_EQ(mut(with_lib, "pi"), "unknown variable: pi");
  EXPECT_EQ(mut(with_lib, "nope"), "unknown variable: nope");
  with_lib.top().bind("v", Binding(I(1), Span::detached()));
  with_lib.enter();
  // The variable lives in the enclosing scope, and the search for a mutable binding walks outward
  // to find it.
  EXPECT_EQ(mut(with_lib, "v"), "ok");
  const Binding outer(I(1), Span::detached());
  // A capture produces a separate binding that remembers who captured it. That choice selects the
  // wording of the error when write is refused.
  Binding by_closure = outer.capture(Capturer::FromFunction);
  Binding by_context = outer.capture(Capturer::FromContext);
  EXPECT_EQ(by_closure.write().error().view(),
            "variables from outside the function are read-only and cannot be modified");
  EXPECT_EQ(by_context.write().error().view(),
            "variables from outside the context expression are read-only and cannot be modified");
  // An ordinary copy is not a capture, so it stays writable, and the value written through the
  // pointer shows up in the binding itself.
  Binding normal = outer;
  ASSERT_TRUE(normal.write());
  **normal.write() = I(5);
  EXPECT_EQ(repr(normal.value), "5");
}

// The name has 1,048,576 characters, which shows that the messages carry long identifiers in full
// instead of cutting them.
TEST(Scopes, AMegabyteIdentifierInTheMessages) {
  const std::string name(1 << 20, 'q');
  Scopes bare;
  auto r = bare.get(name + "-" + name);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().parts().size(), 2u);
  // The expected length is the fixed text with its two backticks, both halves of the name, and 3
  // for the spaced minus sign between them.
  EXPECT_EQ(r.error().parts()[1].view().size(),
            std::string_view(
                "if you meant to use subtraction, try adding spaces around the minus sign: ``")
                    .size() +
                2 * name.size() + 3);
  auto m = bare.get_in_math(name);
  ASSERT_FALSE(m);
  // The message itself, the hint about spaces between letters and the hint about quotes.
  EXPECT_EQ(m.error().parts().size(), 3u);
}

}  // namespace
}  // namespace morvane::library
