// libFuzzer target for realization: the input is markup, evaluated under a step budget
// and realized as a document and as a fragment. Whatever comes in, realization ends with
// pairs or errors, never a crash, a hang or an exception.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "morvane/eval/eval.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/realization.hpp"
#include "morvane/realize/describe.hpp"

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
  const std::string_view markup(reinterpret_cast<const char*>(data), size);
  const library::Library& lib = fuzz_library();
  const library::World world;
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const library::Introspector none;
  eval::StepBudget budget(20000);
  auto v = eval::eval_string(memo::Tracked<library::World>(world), lib, tracked_sink,
                             memo::Tracked<library::Introspector>(none), library::empty_context(),
                             markup, library::Span::detached(), syntax::SyntaxMode::Markup,
                             library::Scope());
  if (!v) return 0;
  const library::Content content = library::display(*v);
  const library::Traced traced;
  const library::StyleChain root;
  for (int kind = 0; kind < 2; ++kind) {
    library::Engine engine(memo::Tracked<library::World>(world), &lib,
                           memo::Tracked<library::Introspector>(none),
                           memo::Tracked<library::Traced>(traced), tracked_sink, library::Route());
    library::Locator locator;
    library::Arenas arenas;
    library::DocumentInfo info;
    bool block = true;
    library::RealizationKind k;
    if (kind == 0) {
      k.v = library::RealizeDocument{&info};
    } else {
      k.v = library::RealizeFragment{&block};
    }
    auto pairs = lib.routines.realize(k, engine, locator, arenas, content, root);
    if (pairs) (void)realize::describe(*pairs, [](library::Span) { return std::string(); });
  }
  return 0;
}
