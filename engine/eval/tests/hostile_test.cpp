// Hostile documents end with an error or a value, never a crash or a hang: several
// seconds of work.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>

#include "test_world.hpp"

namespace morvane::eval {
namespace {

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

TEST(HostileSlow, DictionaryOfAMillionKeys) {
  TestWorld world;
  auto r = run_code(world, "let d = (:)\nfor i in range(1000000) { d.insert(str(i), i) }\nd.len()");
  ASSERT_TRUE(r);
  EXPECT_EQ(library::repr(*r), "1000000");
}

}  // namespace
}  // namespace morvane::eval
