#pragma once
// What the benchmarks that evaluate a file and then hand its content to the engine
// share: the sink, trace and route of one evaluation, and the engine over the same
// sink afterwards. Each benchmark builds it where its own clock says it should count;
// the engine points into it, so it stays where it is built.

#include "eval_world.hpp"
#include "morvane/eval/eval.hpp"
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/syntax/source.hpp"

namespace bench {

struct Evaluation {
  explicit Evaluation(const morvane::library::World& world_) : world(world_) {}
  Evaluation(const Evaluation&) = delete;
  Evaluation& operator=(const Evaluation&) = delete;

  auto evaluate(const morvane::syntax::Source& source) {
    using namespace morvane;
    return eval::eval(memo::Tracked<library::World>(world), bench_library(),
                      memo::Tracked<library::Traced>(traced), tracked_sink,
                      memo::Tracked<library::Route>(route), source);
  }

  // An engine with no introspection, as the first pass of a compile has.
  morvane::library::Engine engine() {
    using namespace morvane;
    return library::Engine(memo::Tracked<library::World>(world), &bench_library(),
                           memo::Tracked<library::Introspector>(none),
                           memo::Tracked<library::Traced>(traced), tracked_sink, library::Route());
  }

  const morvane::library::World& world;
  morvane::library::Sink sink;
  morvane::memo::TrackedMut<morvane::library::Sink> tracked_sink{sink};
  const morvane::library::Traced traced;
  const morvane::library::Route route;
  const morvane::library::EmptyIntrospector none;
};

}  // namespace bench
