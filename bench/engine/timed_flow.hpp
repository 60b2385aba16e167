#pragma once
// The output the layout benchmarks compile to: the realized document laid out as one page
// body over regions of 160 mm × 247 mm, the flow alone timed. A compilation leaves the
// flow's seconds in `flow_seconds` and its frame count in `flow_frames`.

#include <chrono>
#include <cstdlib>
#include <memory>

#include "morvane/layout/layout.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/realization.hpp"

namespace bench {

inline double flow_seconds = 0;
inline std::size_t flow_frames = 0;

struct TimedFlow {
  std::shared_ptr<morvane::library::EmptyIntrospector> introspector =
      std::make_shared<morvane::library::EmptyIntrospector>();
};

}  // namespace bench

namespace morvane::library {
template <>
struct Output<bench::TimedFlow> {
  static constexpr Target target = Target::Paged;
  static SourceResult<bench::TimedFlow> create(Engine& engine, const Content& content,
                                               const StyleChain& styles) {
    const auto routines = library::routines();
    SplitLocator split(Locator{});
    Arenas arenas;
    bool block = true;
    auto pairs = routines.realize(RealizationKind{RealizeFragment{&block}}, engine, split, arenas,
                                  content, styles);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    Regions regions;
    regions.size = Size{Abs::mm(160), Abs::mm(247)};
    regions.full_height = regions.size.y;
    regions.final_height = regions.size.y;
    regions.axis_flags = Axes<bool>{true, true};
    const auto t0 = std::chrono::steady_clock::now();
    auto frag = layout::layout_flow(engine, *pairs, split, styles, regions, 1, RelAbs{},
                                    layout::FlowLevel::PageBody);
    bench::flow_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!frag || frag->frames.size() < 2) std::exit(2);
    bench::flow_frames = frag->frames.size();
    return bench::TimedFlow{};
  }
  static const Introspector& introspector(const bench::TimedFlow& t) { return *t.introspector; }
};
}  // namespace morvane::library
