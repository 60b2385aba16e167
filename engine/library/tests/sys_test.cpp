// `assert`, `assert.eq`, `assert.ne`, `panic`, `eval` and the system module, word for word.

#include "morvane/library/foundations/sys.hpp"

#include <gtest/gtest.h>

#include "method_support.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/utils/version.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Calls a native function and returns its result as repr text, or else the first error's message.
// Every argument takes two span numbers, one for itself and one for its value: the first gets 1
// and 2, the second 3 and 4, with named arguments after the positional ones. An error away from
// the call span ends in "@" and that number, so "@2" is the first argument's value and "@3" the
// second argument as a whole.
std::string run(const NativeFuncData& f, std::vector<Value> positional,
                std::vector<Named> named = {}) {
  EngineFx fx;
  std::vector<Arg> items;
  std::uint64_t n = 1;
  for (auto& v : positional)
    items.push_back(Arg{node(4, n), std::nullopt, std::move(v), node(4, n + 1)}), n += 2;
  for (auto& x : named)
    items.push_back(Arg{node(4, n), SharedString(x.name), std::move(x.value), node(4, n + 1)}),
        n += 2;
  Func fn;
  fn.set_native(&f);
  auto r = call_impl(fx.engine, fn, Args(node(4, 90), std::move(items)));
  if (r) return repr(*r);
  std::string out = std::string(r.error()[0].message.view());
  // An error at the call itself, span 90, gets no suffix. Missing arguments are reported there, as
  // they have no span of their own.
  if (r.error()[0].span != DiagSpan::from(node(4, 90)))
    out += " @" + std::to_string(r.error()[0].span.span().into_raw() & 0xff);
  return out;
}

TEST(Control, MessagesWordForWord) {
  struct Case {
    const NativeFuncData* f;
    std::vector<Value> positional;
    std::vector<Named> named;
    std::string want;
  };
  Value big_array = [] {
    std::vector<Value> items;
    for (std::int64_t i = 0; i < 100'000; ++i) items.push_back(I(i));
    return Arr(std::move(items));
  }();
  // A value of the wrong type or content is reported at the value, an even number, and an argument
  // that should not be there at the argument, an odd one. That is why a bad mode gives "@4" and a
  // surplus argument "@3".
  const std::vector<Case> cases = {
      {&assert_function(), {B(true)}, {}, "none"},
      {&assert_function(), {B(false)}, {}, "assertion failed"},
      {&assert_function(), {B(false)}, {{"message", S("bad")}}, "assertion failed: bad"},
      {&assert_function(), {I(1)}, {}, "expected boolean, found integer @2"},
      {&assert_function(), {}, {}, "missing argument: condition"},
      {&assert_eq_function(),
       {I(1), I(2)},
       {},
       "equality assertion failed: value 1 was not equal to 2"},
      {&assert_eq_function(), {I(1), I(2)}, {{"message", S("m")}}, "equality assertion failed: m"},
      {&assert_eq_function(), {I(1), I(1)}, {}, "none"},
      {&assert_eq_function(), {I(1)}, {}, "missing argument: right"},
      {&assert_ne_function(),
       {S("a"), S("a")},
       {},
       "inequality assertion failed: value \"a\" was equal to \"a\""},
      {&assert_ne_function(),
       {S("a"), S("a")},
       {{"message", S("m")}},
       "inequality assertion failed: m"},
      {&assert_ne_function(), {S("a"), S("b")}, {}, "none"},
      {&panic_function(), {}, {}, "panicked"},
      {&panic_function(), {S("a"), I(1)}, {}, "panicked with: a, 1"},
      {&panic_function(), {I(1)}, {{"x", I(2)}}, "unexpected argument: x @3"},
      {&eval_function(), {S("1 + 2"), I(5)}, {}, "unexpected argument @3"},
      {&eval_function(),
       {S("1 + 2")},
       {{"mode", S("prose")}},
       "expected \"markup\", \"math\", or \"code\" @4"},
      {&eval_function(), {S("1 + 2")}, {{"scope", I(1)}}, "expected dictionary, found integer @4"},
      {&eval_function(), {}, {}, "missing argument: source"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(*c.f, c.positional, c.named), c.want);
  const std::string big = run(panic_function(), {big_array});
  // The message must stay short whatever the size of the array: 40 of the 100,000 items are shown
  // and the other 99,960 only counted.
  EXPECT_LT(big.size(), 1000u);
  EXPECT_NE(big.find(".. (99960 items omitted)"), std::string::npos) << big;
}

TEST(Control, AssertHoldsEqAndNeInItsScope) {
  const Scope& s = assert_function().scope();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s.begin()->first, "eq");
  EXPECT_EQ((s.begin() + 1)->first, "ne");
  EXPECT_TRUE(s.deduplicate());
  ASSERT_EQ(panic_function().keywords.size(), 1u);
  EXPECT_STREQ(panic_function().keywords[0], "error");
}

TEST(Control, EvalHandsTheTextAndScopeToTheEvaluator) {
  // The stub below is turned into a plain function pointer and so cannot capture anything; a
  // static is how its record gets out.
  static std::string seen;
  set_routines(
      Routines{.eval_string = +[](Engine&, std::string_view text, Span span,
                                  syntax::SyntaxMode mode, Scope scope) -> SourceResult<Value> {
        seen = std::string(text) + "|" + std::to_string(static_cast<int>(mode)) + "|" +
               std::to_string(scope.size());
        const Binding* b = scope.get("k");
        // Entries taken from the scope argument must carry the same span as the evaluated text.
        if (b != nullptr && b->span == span) seen += "|spanned";
        return Value(std::int64_t{3});
      }});
  EXPECT_EQ(run(eval_function(), {S("1 + 2")}), "3");
  // The parts are the text, the mode's number and the number of scope entries. With no mode given
  // it is 2, against 1 for math below, and the scope is empty.
  EXPECT_EQ(seen, "1 + 2|2|0");
  EXPECT_EQ(run(eval_function(), {S("k")}, {{"mode", S("math")}, {"scope", DictOf({{"k", I(1)}})}}),
            "3");
  EXPECT_EQ(seen, "k|1|1|spanned");
  // The routines are shared by the whole process, so the stub is removed to keep later tests from
  // calling it.
  set_routines(Routines{});
}

TEST(Control, SystemModule) {
  EXPECT_TRUE(ops::equal(Value(engine_version()), Ver({0, 15, 1})));
  const Module sys = sys_module(Dict{});
  EXPECT_EQ(repr(Value(sys)), "<module sys>");
  const Scope& s = sys.inner->scope;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s.begin()->first, "version");
  EXPECT_TRUE(ops::equal(s.get("version")->value, Ver({0, 15, 1})));
  // An empty dictionary of inputs is still bound, and prints as "(:)" rather than being left out.
  EXPECT_EQ(repr(s.get("inputs")->value), "(:)");
}

// One version serves the package bounds and the documents: `sys` reports a replaced one.
TEST(Control, SystemModuleReportsTheEngineVersion) {
  const auto before = utils::version();
  utils::replace_version(1, 2, 3);
  const Module sys = sys_module(Dict{});
  // Restored before the checks, because the version is global state. The module keeps the 1.2.3 it
  // was built with, while engine_version() reads the current value and is back at 0.15.1.
  utils::replace_version(before.major, before.minor, before.patch);
  EXPECT_TRUE(ops::equal(sys.inner->scope.get("version")->value, Ver({1, 2, 3})));
  EXPECT_TRUE(ops::equal(Value(engine_version()), Ver({0, 15, 1})));
}

}  // namespace
}  // namespace morvane::library
