// A megabyte of one error token against a megabyte of prose (the engine benchmarks'
// markup fixture), in the same run: each is parsed and compiled, and every diagnostic is
// placed at its line and column, as a person reads them. Text with a diagnostic at every
// other byte must cost about what prose costs.
// Prints one line per token and the worst:
//   1 MB of "#" / 1 MB of prose: 1.40x
//   worst error token / prose: 1.40x (median of 3 runs)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document.hpp"
#include "eval_world.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/layout/layout.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::BenchWorld;
using bench::file_id;
using bench::median;

constexpr std::size_t kSize = 1 << 20;

// Compiles `text` and writes every diagnostic's place; the number of diagnostics.
std::size_t compile_and_place(const std::string& name, const std::string& text, double& seconds) {
  BenchWorld world;
  world.main_id = file_id("/" + name + ".mrv");
  const auto t0 = Clock::now();
  world.sources.emplace(world.main_id.into_raw(), syntax::Source(world.main_id, text));
  auto result = compile::compile<layout::PagedDocument>(world);
  const syntax::Source& source = world.sources.at(world.main_id.into_raw());
  std::string out;
  std::size_t count = 0;
  const auto place = [&](const library::Diagnostics& list) {
    for (const auto& d : list) {
      ++count;
      if (const auto r = source.span_range(d.span.span())) {
        if (const auto lc = source.lines().byte_to_line_column(r->start))
          out += std::to_string(lc->first + 1) + ":" + std::to_string(lc->second + 1) + ": ";
      }
      out += d.message.view();
      out += '\n';
    }
  };
  if (!result.output) place(result.output.error());
  place(result.warnings);
  seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (out.size() == 1) std::printf(" ");  // keeps the placing from being optimised away
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string tokens[] = {"*", "#", "\"", "[", "$", "<"};
  const std::string base = bench::document();
  std::vector<std::vector<double>> ratios(std::size(tokens));
  std::vector<std::size_t> counts(std::size(tokens));
  for (int r = 0; r < runs; ++r) {
    for (std::size_t t = 0; t < std::size(tokens); ++t) {
      // The run goes into the text, so no compile of an earlier run is reused.
      const std::string tag = "// " + std::to_string(r) + "\n";
      double prose_s = 0, token_s = 0;
      compile_and_place("prose-" + std::to_string(r) + "-" + std::to_string(t), tag + base,
                        prose_s);
      std::string text(kSize, tokens[t][0]);
      counts[t] = compile_and_place("token-" + std::to_string(r) + "-" + std::to_string(t),
                                    tag + text, token_s);
      ratios[t].push_back(token_s / prose_s);
      if (std::getenv("ERROR_TOKEN_BENCH_VERBOSE"))
        std::printf("%s: %.3fs, prose %.3fs\n", tokens[t].c_str(), token_s, prose_s);
    }
  }
  double worst = 0;
  for (std::size_t t = 0; t < std::size(tokens); ++t) {
    const double m = median(ratios[t]);
    worst = std::max(worst, m);
    std::printf("1 MB of \"%s\" / 1 MB of prose: %.2fx (%zu diagnostics)\n", tokens[t].c_str(), m,
                counts[t]);
  }
  std::printf("worst error token / prose: %.2fx (median of %d runs)\n", worst, runs);
  return 0;
}
