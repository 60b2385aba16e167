// A document that asks about itself against the same document without the questions,
// in the same run. 10,000 counter steps and metadata pairs, each followed by a context
// body that shows the counter's value and the number of metadata elements, compile in
// two layouts; the same pairs without the bodies are realized once. Prints:
//   compile with contexts / without: 2.10x (median of 5 runs)
//   index scans per layout: 2 (distinct selectors asked: 2)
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

constexpr int kPairs = 10000;

enum class Variant { Without, With, Floor };

// The floor shows the same values the context bodies show, written out: the content
// the document ends with, laid out once, without asking the document anything.
std::string document(Variant variant, int round) {
  // The round goes into the text, so no evaluation of an earlier round is reused.
  std::string text = "// round " + std::to_string(round) + "\n";
  for (int i = 0; i < kPairs; ++i) {
    text += "#counter(\"c\").step() #metadata(" + std::to_string(i) + ")\n";
    if (variant == Variant::With)
      text += "#context [#counter(\"c\").get() #query(metadata).len()]\n";
    if (variant == Variant::Floor)
      text += "#[#(" + std::to_string(i + 1) + ",) #" + std::to_string(kPairs) + "]\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // "with", "without" or "floor" as a second argument compiles only that document, for
  // profiling.
  const std::string only = argc > 2 ? argv[2] : "";
  std::vector<double> ratios, floors;
  std::size_t scans = 0;
  std::size_t attempts = 0;
  for (int r = 0; r < runs; ++r) {
    double seconds[3] = {0, 0, 0};
    for (int with = 0; with < 3; ++with) {
      const char* const names[] = {"without", "with", "floor"};
      if (!only.empty() && only != names[with]) continue;
      BenchWorld world;
      world.main_id = file_id("/introspection-bench-" + std::to_string(r) + "-" +
                              std::to_string(with) + ".mrv");
      world.sources.emplace(world.main_id.into_raw(),
                            syntax::Source(world.main_id, document(static_cast<Variant>(with), r)));
      const auto t0 = Clock::now();
      auto result = compile::compile<layout::PagedDocument>(world);
      const auto t1 = Clock::now();
      if (!result.output) {
        std::fprintf(stderr, "compile failed: %s\n",
                     std::string(result.output.error()[0].message.view()).c_str());
        return 2;
      }
      seconds[with] = std::chrono::duration<double>(t1 - t0).count();
      if (with == 1) {
        scans = result.output->introspector->index().scans();
        attempts = result.attempts;
        // The world has no fonts, so the pages hold no text to check; the index holds
        // every counter update and metadata element.
        if (result.output->introspector->index().size() < 2 * static_cast<std::size_t>(kPairs)) {
          std::fprintf(stderr, "the document indexed too few elements\n");
          return 2;
        }
      }
    }
    if (only.empty()) {
      ratios.push_back(seconds[1] / seconds[0]);
      floors.push_back(seconds[2] / seconds[0]);
    }
  }
  if (!only.empty()) return 0;
  std::printf("compile with contexts / without: %.2fx (median of %d runs, %zu layouts)\n",
              median(ratios), runs, attempts);
  std::printf("floor (the same content written out, nothing asked) / without: %.2fx\n",
              median(floors));
  std::printf("index scans in the final layout: %zu\n", scans);
  return 0;
}
