// Evaluating and realizing 100,000 blocks with spacing, insets and a stroke against the
// same count of bare blocks, in the same run, interleaved. A call to compare may be given
// after the run count (`morvane_containers_bench 5 "box(clip: true)"`). Prints one line per budget:
//   styled blocks / bare blocks: 1.30x (median of 5 runs)
// Each round evaluates a new file, so the evaluation is never a memoised hit.
//
// Both kinds of round run on memory the process already has. The styled file's larger tree
// fills what the heap kept, and the C library handed the top of the heap back after each
// round, so every styled evaluation (never a bare one) wrote its 60 MB of content onto
// pages the system had to zero first: 13,000 faults, about a third of the difference,
// and a figure that moved with the order of the rounds. The heap now keeps what it is
// given, and the caches are emptied between rounds, untimed, so memory stays bounded.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "evaluation.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/eval/eval.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/realization.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/syntax/source.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::bench_library;
using bench::BenchWorld;
using bench::Evaluation;
using bench::file_id;
using bench::median;

constexpr int kBlocks = 100000;

std::string blocks(const char* call) {
  std::string text;
  for (int i = 0; i < kBlocks; ++i) {
    text += '#';
    text += call;
    text += "[x]\n";
  }
  return text;
}

struct Times {
  double evaluate = -1, realize = -1;
  double total() const { return evaluate + realize; }
};

// Seconds to evaluate and to realize the text as a new file; negative on failure.
Times evaluate_and_realize(const std::string& text, const std::string& name) {
  const BenchWorld world;
  const library::Library& lib = bench_library();
  const syntax::Source source(file_id(name), text);
  // Parsing belongs to loading the file, which the budget leaves out; the evaluation's
  // hash of the file counts, as in a compile.
  const auto t0 = Clock::now();
  Evaluation run(world);
  auto module = run.evaluate(source);
  if (!module) {
    std::fprintf(stderr, "evaluation failed: %s\n",
                 std::string(module.error()[0].message.view()).c_str());
    return {};
  }
  const auto t1 = Clock::now();
  const library::Content content = library::module_content(std::move(*module));
  library::Engine engine = run.engine();
  library::SplitLocator locator;
  library::DocumentInfo info;
  const library::StyleChain root;
  library::Arenas arenas;
  auto realized = lib.routines.realize(library::RealizationKind{library::RealizeDocument{&info}},
                                       engine, locator, arenas, content, root);
  if (!realized || realized->size() != static_cast<std::size_t>(kBlocks)) {
    std::fprintf(stderr, "realization failed\n");
    return {};
  }
  const auto t2 = Clock::now();
  return {std::chrono::duration<double>(t1 - t0).count(),
          std::chrono::duration<double>(t2 - t1).count()};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  const std::string bare = blocks("block");
  const std::string styled =
      blocks(argc > 2 ? argv[2] : "block(above: 1em, inset: (x: 2pt), stroke: (top: red))");
  std::vector<double> bare_times, styled_times, bare_eval, styled_eval, bare_real, styled_real;
  // One untimed round of each first, so that the heap has grown to what a round needs.
  for (int r = -1; r < runs; ++r) {
    const Times b = evaluate_and_realize(bare, "/bare-" + std::to_string(r) + ".mrv");
    memo::evict(0);
    const Times s = evaluate_and_realize(styled, "/styled-" + std::to_string(r) + ".mrv");
    memo::evict(0);
    if (r < 0) continue;
    if (b.evaluate < 0 || s.evaluate < 0) return 2;
    bare_times.push_back(b.total());
    styled_times.push_back(s.total());
    bare_eval.push_back(b.evaluate);
    styled_eval.push_back(s.evaluate);
    bare_real.push_back(b.realize);
    styled_real.push_back(s.realize);
  }
  const double b = median(bare_times), s = median(styled_times);
  std::printf("evaluate: bare %8.2f ms  styled %8.2f ms\n", median(bare_eval) * 1e3,
              median(styled_eval) * 1e3);
  std::printf("realize:  bare %8.2f ms  styled %8.2f ms\n", median(bare_real) * 1e3,
              median(styled_real) * 1e3);
  std::printf("styled blocks / bare blocks: %.2fx (median of %d runs)\n", s / b, runs);
  return 0;
}
