#pragma once
// What the evaluating fuzz targets share: one standard library for the process, and an
// empty world in which one input is evaluated under a step budget that stays in force
// for whatever the target does with the result.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "morvane/library/introspection/introspector.hpp"
#include "morvane/eval/eval.hpp"

namespace morvane::eval::fuzz {

// Longer inputs only repeat what short ones reach, and cost the campaign its speed.
inline constexpr std::size_t kMaxInput = 4096;

inline const library::Library& fuzz_library() {
  static const library::Library lib = [] {
    install();
    return library::LibraryBuilder().build();
  }();
  return lib;
}

struct FuzzEval {
  StepBudget budget{20000};
  const library::World world;
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink{sink};
  const library::EmptyIntrospector none;

  library::SourceResult<library::Value> run(std::string_view text, syntax::SyntaxMode mode) {
    return eval_string(memo::Tracked<library::World>(world), fuzz_library(), tracked_sink,
                       memo::Tracked<library::Introspector>(none), library::empty_context(), text,
                       library::Span::detached(), mode, library::Scope());
  }
};

}  // namespace morvane::eval::fuzz
