// Hostile documents end with an error or a value, never a crash or a hang: several
// seconds of work.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <map>
#include <string>

#include "morvane/eval/eval.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/syntax/path.hpp"
#include "morvane/syntax/rooted_path.hpp"

namespace morvane::eval {
namespace {

using library::Value;

std::atomic<int> g_ticks{0};
std::atomic<bool>* g_flag = nullptr;

library::SourceResult<Value> tick(library::Engine&, library::Args& args) {
  if (auto done = library::finish(args); !done) return std::unexpected(done.error());
  g_ticks.fetch_add(1);
  return Value();
}
library::SourceResult<Value> cancel(library::Engine&, library::Args& args) {
  if (auto done = library::finish(args); !done) return std::unexpected(done.error());
  if (g_flag != nullptr) g_flag->store(true);
  return Value();
}

const library::NativeFuncData kTick{"tick", "Tick", "", {}, {}, nullptr, tick};
const library::NativeFuncData kCancel{"cancel", "Cancel", "", {}, {}, nullptr, cancel};

const library::Library& test_library() {
  static const library::Library lib = [] {
    install();
    return library::LibraryBuilder().build();
  }();
  return lib;
}

syntax::FileId file_id(const std::string& path) {
  return *syntax::RootedPath(std::nullopt, *syntax::VirtualPath().join(path)).intern();
}

class TestWorld final : public library::World {
 public:
  std::map<std::uint16_t, syntax::Source> sources;
  std::atomic<bool> cancelled{false};

  const library::Library& library() const override { return test_library(); }
  library::FileResult<syntax::Source> source(syntax::FileId id) const override {
    auto it = sources.find(id.into_raw());
    if (it == sources.end()) return std::unexpected(library::FileError{library::FileError::NotFound{}});
    return it->second;
  }
  const std::atomic<bool>* cancellation() const override { return &cancelled; }

  syntax::Source put(const std::string& path, std::string text) {
    const auto id = file_id(path);
    sources.insert_or_assign(id.into_raw(), syntax::Source(id, std::move(text)));
    return sources.at(id.into_raw());
  }
};

// Code with `tick` and `cancel` in scope, through the string entry.
library::SourceResult<Value> run_code(const TestWorld& world, const std::string& code) {
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const library::Introspector none;
  library::Scope scope;
  scope.define_func_with_data(kTick);
  scope.define_func_with_data(kCancel);
  return eval_string(memo::Tracked<library::World>(world), test_library(), tracked_sink,
                     memo::Tracked<library::Introspector>(none), library::empty_context(), code,
                     library::Span::detached(), syntax::SyntaxMode::Code, std::move(scope));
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

TEST(HostileSlow, DictionaryOfAMillionKeys) {
  TestWorld world;
  auto r = run_code(world, "let d = (:)\nfor i in range(1000000) { d.insert(str(i), i) }\nd.len()");
  ASSERT_TRUE(r);
  EXPECT_EQ(library::repr(*r), "1000000");
}

}  // namespace
}  // namespace morvane::eval
