// libFuzzer target for the evaluator: the input is code, evaluated with the standard
// library under a step budget. Whatever comes in, evaluation ends with a value or
// errors, never a crash, a hang or an exception.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "morvane/eval/eval.hpp"
#include "morvane/library/foundations/repr.hpp"

namespace {

const morvane::library::Library& fuzz_library() {
  static const morvane::library::Library lib = [] {
    morvane::eval::install();
    return morvane::library::LibraryBuilder().build();
  }();
  return lib;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  if (size > 4096) return 0;
  const std::string_view code(reinterpret_cast<const char*>(data), size);
  const library::World world;
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const library::Introspector none;
  eval::StepBudget budget(20000);
  auto r =
      eval::eval_string(memo::Tracked<library::World>(world), fuzz_library(), tracked_sink,
                        memo::Tracked<library::Introspector>(none), library::empty_context(), code,
                        library::Span::detached(), syntax::SyntaxMode::Code, library::Scope());
  if (r) (void)library::repr(*r);
  return 0;
}
