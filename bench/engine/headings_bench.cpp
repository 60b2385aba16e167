// Numbered headings against the same headings unnumbered, in the same run: 10,000
// headings at levels 1 and 2, every tenth followed by a numbered figure with a caption,
// compiled through the whole loop. Prints:
//   numbered headings / unnumbered: 5.12x (median of 5 runs, 2 and 1 attempts)
//   index scans in the final attempt: 3
// The heading counter's run through the document is computed once per attempt, so the
// scans stay a handful however many headings there are.
// Each round compiles new files, so nothing is a memoised hit from an earlier round.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/layout/introspector.hpp"
#include "morvane/layout/layout.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::BenchWorld;
using bench::file_id;
using bench::median;

constexpr int kHeadings = 10000;

std::string document(bool numbered, int round) {
  std::string text = "// round " + std::to_string(round) + "\n";
  if (numbered) text += "#set heading(numbering: \"1.1\")\n";
  for (int i = 0; i < kHeadings; ++i) {
    text += i % 3 == 0 ? "= Part " : "== Section ";
    text += std::to_string(i) + "\n";
    // Every tenth heading is followed by a figure, as in a report.
    if (i % 10 == 9) text += "#figure(rect(), caption: [A figure])\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // "numbered" or "unnumbered" as a second argument compiles only that document, for
  // profiling.
  const std::string only = argc > 2 ? argv[2] : "";
  std::vector<double> ratios;
  std::size_t scans = 0;
  std::size_t attempts[2] = {0, 0};
  for (int r = 0; r < runs; ++r) {
    double seconds[2] = {0, 0};
    for (int numbered = 0; numbered < 2; ++numbered) {
      if (!only.empty() && only != (numbered == 1 ? "numbered" : "unnumbered")) continue;
      BenchWorld world;
      world.main_id =
          file_id("/headings-bench-" + std::to_string(r) + "-" + std::to_string(numbered) + ".mrv");
      world.sources.emplace(world.main_id.into_raw(),
                            syntax::Source(world.main_id, document(numbered == 1, r)));
      const auto t0 = Clock::now();
      auto result = compile::compile<layout::PagedDocument>(world);
      const auto t1 = Clock::now();
      if (!result.output) {
        std::fprintf(stderr, "compile failed: %s\n",
                     std::string(result.output.error()[0].message.view()).c_str());
        return 2;
      }
      seconds[numbered] = std::chrono::duration<double>(t1 - t0).count();
      attempts[numbered] = result.attempts;
      if (numbered == 1) scans = result.output->introspector->index().scans();
    }
    if (only.empty()) ratios.push_back(seconds[1] / seconds[0]);
  }
  if (!only.empty()) return 0;
  std::printf("numbered headings / unnumbered: %.2fx (median of %d runs, %zu and %zu attempts)\n",
              median(ratios), runs, attempts[1], attempts[0]);
  std::printf("index scans in the final attempt: %zu\n", scans);
  return 0;
}
