// Hostile documents end with an error or a value, never a crash or a hang: several
// seconds of work.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <map>
#include <string>

#include "morvane/library/generated/foundations.hpp"
#include "small_stack.hpp"
#include "test_world.hpp"

namespace morvane::eval {
namespace {

library::SourceResult<library::Module> run_file(const TestWorld& world,
                                                const syntax::Source& source) {
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const library::Traced traced;
  const library::Route route;
  return eval(memo::Tracked<library::World>(world), test_library(),
              memo::Tracked<library::Traced>(traced), tracked_sink,
              memo::Tracked<library::Route>(route), source);
}

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// The styles of a styled element; none for other content.
std::size_t style_count(const library::Content& c) {
  if (!c.is<library::StyledElem>()) return 0;
  return c.elem_data<library::StyledElem>().styles.size();
}

// Chains of files, each importing the next: each file is one more nested evaluation, on
// a stack far too small to hold them without the stack guard. A chain deeper than any
// document needs ends with one error, traced back through a bounded number of files.
TEST(HostileSlow, ImportChains) {
  struct Case {
    int files;
    std::string outcome;
  };
  const Case cases[] = {{200, "199"}, {10000, "maximum import depth exceeded"}};
  for (const auto& c : cases) {
    TestWorld world;
    const std::string prefix = "/chain" + std::to_string(c.files) + "_";
    for (int i = 0; i + 1 < c.files; ++i) {
      const std::string next = "chain" + std::to_string(c.files) + "_" + std::to_string(i + 1);
      world.put(prefix + std::to_string(i) + ".mrv",
                "#import \"" + next + ".mrv\" as next\n#let v = next.v + 1\n");
    }
    world.put(prefix + std::to_string(c.files - 1) + ".mrv", "#let v = 0\n");
    const auto first = *world.source(file_id(prefix + "0.mrv"));
    std::string outcome;
    std::size_t traces = 0;
    on_small_stack([&] {
      auto m = run_file(world, first);
      if (!m) {
        outcome = std::string(m.error()[0].message.view());
        traces = m.error()[0].trace.size();
        return;
      }
      const auto* v = library::module_scope(*m).get("v");
      outcome = v ? library::repr(v->value) : "no v";
    });
    EXPECT_EQ(outcome, c.outcome) << c.files;
    EXPECT_LE(traces, 256u) << c.files;
  }
}

// Rules in a row style the rest of their block together: one style list of all of them,
// built without a nested call or a copied list per rule.
TEST(HostileSlow, HundredThousandSetRulesInOneBody) {
  constexpr std::size_t kRules = 100000;
  TestWorld world;
  const auto markup = world.put("/rules.mrv", repeat("#set raw(block: true);", kRules) + " x");
  std::size_t markup_styles = 0;
  std::size_t code_styles = 0;
  on_small_stack([&] {
    auto m = run_file(world, markup);
    if (m) markup_styles = style_count(library::module_content(*m));
    auto v = run_code(world, "{\n" + repeat("set raw(block: true)\n", kRules) + "[x]\n}");
    if (v && v->get_if<library::Content>())
      code_styles = style_count(*v->get_if<library::Content>());
  });
  EXPECT_EQ(markup_styles, kRules);
  EXPECT_EQ(code_styles, kRules);
}

TEST(Hostile, EndsWithAnErrorOrAValue) {
  struct Case {
    const char* name;
    std::string code;
    const char* outcome;  // the first error, or the value's repr
  };
  const Case cases[] = {
      {"doubled string", "let s = \"ab\"\nfor i in range(64) { s = s + s }\ns.len()", "error"},
      {"repeated string", "\"x\" * calc.pow(2, 62)", "error"},
      {"huge range", "range(calc.pow(10, 18)).len()", "error"},
      {"nested parentheses", std::string(100000, '(') + "1" + std::string(100000, ')'), "error"},
      {"endless recursion", "let f() = f()\nf()", "maximum function call depth exceeded"},
  };
  for (const auto& c : cases) {
    TestWorld world;
    auto r = run_code(world, c.code);
    if (std::string_view(c.outcome) == "error") {
      EXPECT_FALSE(r) << c.name;
    } else if (r) {
      EXPECT_EQ(library::repr(*r), c.outcome) << c.name;
    } else {
      EXPECT_EQ(r.error()[0].message.view(), c.outcome) << c.name;
    }
  }
}

// Math nested ten thousand levels deep, rows of a hundred thousand cells and a million
// primes: a value or an error, in bounded work, also on a small stack.
TEST(HostileSlow, DeepAndWideMath) {
  struct Case {
    const char* name;
    std::string code;
    const char* outcome;  // the value's repr, or "any" for a value or an error
  };
  std::string row_call = "let cells(..a) = a.pos().map(r => r.len()).sum()\n[$cells(";
  for (int i = 0; i < 50000; ++i) row_call += "1, 2; ";
  row_call += ")$].body.text";
  const Case cases[] = {
      {"scripts", "[$" + repeat("x^", 10000) + "x$].func()", "any"},
      {"subscripts", "[$" + repeat("x_(", 10000) + "x" + repeat(")", 10000) + "$].func()", "any"},
      {"fractions", "[$" + repeat("a/(", 10000) + "b" + repeat(")", 10000) + "$].func()", "any"},
      {"roots", "[$" + repeat("√", 10000) + "x$].func()", "any"},
      {"groups", "[$" + repeat("[", 10000) + "x" + repeat("]", 10000) + "$].func()", "any"},
      {"calls", "[$" + repeat("sqrt(", 10000) + "x" + repeat(")", 10000) + "$].func()", "any"},
      // As deep as the parser goes, on a small stack: the stack guard carries it.
      {"roots the parser takes", "[$" + repeat("√", 240) + "x$].body.func()", "root"},
      {"scripts the parser takes",
       "[$" + repeat("x^(", 120) + "x" + repeat(")", 120) + "$].body.func()", "attach"},
      {"rows", row_call, "\"100000\""},
      {"primes", "[$x" + std::string(1000000, '\'') + "$].body.tr.count", "1000000"},
  };
  for (const auto& c : cases) {
    TestWorld world;
    std::optional<library::SourceResult<Value>> r;
    on_small_stack([&] { r = run_code(world, c.code); });
    ASSERT_TRUE(r) << c.name;
    if (std::string_view(c.outcome) == "any") continue;
    ASSERT_TRUE(*r) << c.name << ": " << (*r).error()[0].message.view();
    EXPECT_EQ(library::repr(**r), c.outcome) << c.name;
  }
}

TEST(HostileSlow, DictionaryOfAMillionKeys) {
  TestWorld world;
  auto r = run_code(world, "let d = (:)\nfor i in range(1000000) { d.insert(str(i), i) }\nd.len()");
  ASSERT_TRUE(r);
  EXPECT_EQ(library::repr(*r), "1000000");
}

}  // namespace
}  // namespace morvane::eval
