// Laying out a bullet list of 5,000 items against a stack of the same bodies without
// labels, as whole compiles in the same run, interleaved; and the share of show rules and
// realization in laying out 2,000 headings with 2,000 short paragraphs. Prints:
//   bullet list of 5000 items / stack of its bodies: 1.20x (median of 5 runs)
//   realization of 2000 headings and paragraphs / their whole layout: 0.10x (median ...)
//   item layouts in an unchanged second compile: 0
// Each round compiles a new file (the round is in the text), so nothing is a memoised hit
// from an earlier round; the last compile repeats the one before it unchanged.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/layout/lists.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/realization.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::BenchWorld;
using bench::file_id;
using bench::median;

constexpr int kItems = 5000;

double compile_seconds(const std::string& name, const std::string& text) {
  BenchWorld world;
  world.main_id = file_id(name);
  world.sources.emplace(world.main_id.into_raw(), syntax::Source(world.main_id, text));
  const auto t0 = Clock::now();
  auto r = compile::compile<layout::PagedDocument>(world);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!r.output || r.output->pages->size() < 2) {
    std::fprintf(stderr, "compile failed\n");
    std::exit(2);
  }
  return s;
}

std::string document(const std::string& round, bool labels) {
  std::string doc = round;
  doc += labels ? "#list(marker: rect(width: 3pt, height: 3pt), spacing: 5pt,\n"
                : "#stack(spacing: 5pt,\n";
  for (int i = 0; i < kItems; ++i) doc += "  rect(width: 40pt, height: 8pt),\n";
  doc += ")\n";
  return doc;
}

// The realization of the document (show rules included) and the flow of its pairs, timed
// apart.
double g_realized = 0, g_flowed = 0;
struct Split {
  std::shared_ptr<library::EmptyIntrospector> introspector =
      std::make_shared<library::EmptyIntrospector>();
};

}  // namespace

namespace morvane::library {
template <>
struct Output<Split> {
  static constexpr Target target = Target::Paged;
  static SourceResult<Split> create(Engine& engine, const Content& content,
                                    const StyleChain& styles) {
    const auto routines = library::routines();
    SplitLocator split(Locator{});
    Arenas arenas;
    bool block = true;
    const auto t0 = Clock::now();
    auto pairs = routines.realize(RealizationKind{RealizeFragment{&block}}, engine, split, arenas,
                                  content, styles);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    const auto t1 = Clock::now();
    Regions regions;
    regions.size = Size{Abs::mm(160), Abs::mm(247)};
    regions.full_height = regions.size.y;
    regions.final_height = regions.size.y;
    regions.axis_flags = Axes<bool>{true, true};
    auto frag = layout::layout_flow(engine, *pairs, split, styles, regions, 1, RelAbs{},
                                    layout::FlowLevel::PageBody);
    const auto t2 = Clock::now();
    if (!frag || frag->frames.size() < 2) std::exit(2);
    g_realized = std::chrono::duration<double>(t1 - t0).count();
    g_flowed = std::chrono::duration<double>(t2 - t1).count();
    return Split{};
  }
  static const Introspector& introspector(const Split& s) { return *s.introspector; }
};
}  // namespace morvane::library

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  (void)compile::routines();
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    const std::string round = "// round " + std::to_string(r) + "\n";
    const double list =
        compile_seconds("/list-" + std::to_string(r) + ".mrv", document(round, true));
    const double stack =
        compile_seconds("/stack-" + std::to_string(r) + ".mrv", document(round, false));
    ratios.push_back(list / stack);
  }
  std::printf("bullet list of %d items / stack of its bodies: %.2fx (median of %d runs)\n", kItems,
              median(ratios), rounds);

  std::vector<double> shares;
  for (int r = 0; r < rounds; ++r) {
    std::string doc = "// round " + std::to_string(r) + "\n";
    for (int i = 0; i < 2000; ++i)
      doc += "= Heading " + std::to_string(i) + "\nA short paragraph under it.\n\n";
    BenchWorld world;
    world.main_id = file_id("/headings-" + std::to_string(r) + ".mrv");
    world.sources.emplace(world.main_id.into_raw(), syntax::Source(world.main_id, doc));
    auto out = compile::compile<Split>(world);
    if (!out.output) std::exit(2);
    shares.push_back(g_realized / (g_realized + g_flowed));
  }
  std::printf(
      "realization of 2000 headings and paragraphs / their whole layout: %.2fx (median of %d "
      "runs)\n",
      median(shares), rounds);
  const std::string again = document("// again\n", true);
  (void)compile_seconds("/again.mrv", again);
  const std::size_t before = layout::lists::item_layouts();
  (void)compile_seconds("/again.mrv", again);
  std::printf("item layouts in an unchanged second compile: %zu\n",
              layout::lists::item_layouts() - before);
  return 0;
}
