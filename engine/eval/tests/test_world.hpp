// The in-memory world and the `tick`/`cancel` natives the evaluator tests share.

#pragma once

#include <atomic>
#include <map>
#include <string>

#include "morvane/library/introspection/introspector.hpp"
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

// Nothing here resets the count, so it carries over from one run to the next. The unnamed
// namespace gives each source file that includes this header its own counter and flag pointer.
std::atomic<int> g_ticks{0};
// Not owned: the flag must outlive its use here. While this is null, `cancel` has no effect beyond
// checking its arguments.
std::atomic<bool>* g_flag = nullptr;

library::SourceResult<Value> tick(library::Engine&, library::Args& args) {
  // Checked before the increment, so a call rejected for its arguments is not counted.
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
    // Runs once, before the library is built, on the first call; later calls share the same
    // instance.
    install();
    return library::LibraryBuilder().build();
  }();
  return lib;
}

// Needs a path that joins and interns successfully, since both results are dereferenced unchecked.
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
    if (it == sources.end())
      return std::unexpected(library::FileError{library::FileError::NotFound{}});
    return it->second;
  }
  // Points into this world, which must therefore outlive any evaluation that polls it.
  const std::atomic<bool>* cancellation() const override { return &cancelled; }

  syntax::Source put(const std::string& path, std::string text) {
    const auto id = file_id(path);
    // Putting a path again replaces its text, because the same path must yield the same id for
    // lookups to work.
    sources.insert_or_assign(id.into_raw(), syntax::Source(id, std::move(text)));
    return sources.at(id.into_raw());
  }
};

// Code with `tick` and `cancel` in scope, through the string entry.
library::SourceResult<Value> run_code(const TestWorld& world, const std::string& code) {
  // Local to the call: whatever the sink collects is dropped on return, and only the result
  // reaches the test.
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const library::EmptyIntrospector none;
  library::Scope scope;
  scope.define_func_with_data(kTick);
  scope.define_func_with_data(kCancel);
  return eval_string(memo::Tracked<library::World>(world), test_library(), tracked_sink,
                     memo::Tracked<library::Introspector>(none), library::empty_context(), code,
                     library::Span::detached(), syntax::SyntaxMode::Code, std::move(scope));
}

}  // namespace
}  // namespace morvane::eval
