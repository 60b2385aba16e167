// libFuzzer target for realization: the input is markup, evaluated under a step budget
// and realized as a document and as a fragment. Whatever comes in, realization ends with
// pairs or errors, never a crash, a hang or an exception.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "morvane/library/introspection/introspector.hpp"
#include "../../eval/fuzz/fuzz_eval.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/realization.hpp"
#include "morvane/realize/describe.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  if (size > eval::fuzz::kMaxInput) return 0;
  const std::string_view markup(reinterpret_cast<const char*>(data), size);
  eval::fuzz::FuzzEval run;
  auto v = run.run(markup, syntax::SyntaxMode::Markup);
  if (!v) return 0;
  const library::Library& lib = eval::fuzz::fuzz_library();
  const library::Content content = library::display(*v);
  const library::Traced traced;
  const library::StyleChain root;
  for (int kind = 0; kind < 2; ++kind) {
    library::Engine engine(memo::Tracked<library::World>(run.world), &lib,
                           memo::Tracked<library::Introspector>(run.none),
                           memo::Tracked<library::Traced>(traced), run.tracked_sink,
                           library::Route());
    library::SplitLocator locator;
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
