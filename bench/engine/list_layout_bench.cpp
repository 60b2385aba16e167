// Laying out a bullet list of 5,000 items against a stack of the same bodies without
// labels, as whole compiles in the same run, interleaved. Prints:
//   bullet list of 5000 items / stack of its bodies: 1.20x (median of 5 runs)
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

}  // namespace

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
  const std::string again = document("// again\n", true);
  (void)compile_seconds("/again.mrv", again);
  const std::size_t before = layout::lists::item_layouts();
  (void)compile_seconds("/again.mrv", again);
  std::printf("item layouts in an unchanged second compile: %zu\n",
              layout::lists::item_layouts() - before);
  return 0;
}
