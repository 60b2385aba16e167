// Evaluating a 1 MB markup document against parsing it, and realizing the result against
// evaluating it, all in the same run. Prints one line per budget:
//   evaluate 1 MB markup / parse: 1.40x (median of 5 runs)
//   realize / evaluate: 0.80x (median of 5 runs)
// Each round evaluates a new file, so the evaluation is never a memoised hit.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "morvane/library/introspection/introspector.hpp"
#include "eval_world.hpp"
#include "evaluation.hpp"

#include "morvane/compile/compile.hpp"
#include "morvane/eval/eval.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/realization.hpp"
#include "morvane/syntax/source.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::bench_library;
using bench::BenchWorld;
using bench::Evaluation;
using bench::file_id;
using bench::median;

// About 1 MB of markup: a few top-level rules, then sections of headings, paragraphs
// with strong and emphasised words, quotes, breaks, labels and citations, lists of the
// three kinds and scoped set rules.
std::string megabyte_markup() {
  std::string text =
      "#set text(lang: \"en\")\n#show heading: set text(lang: \"en\")\n#show <note>: it => [Note: #it]\n\n";
  for (int i = 0; text.size() < (1u << 20); ++i) {
    const std::string n = std::to_string(i);
    text += "= Section " + n + " <sec" + n + ">\n";
    text += "Some words of paragraph " + n +
            " with *strong* and _emphasised_ text, \"quoted\" and 'single'\n";
    text += "quotes, a line \\\nbreak and two citations #cite(<a" + n + ">) #cite(<b" + n +
            ">) at its end.\n\n";
    text += "- first item of list " + n +
            "\n- second item\n\n+ numbered\n+ again\n/ Term: its description\n\n";
    text +=
        "#[#set text(lang: \"de\")\nEin Absatz mit ein paar Worten und #h(1fr) Abstand.] <note>\n\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string text = megabyte_markup();
  const BenchWorld world;
  const library::Library& lib = bench_library();
  std::vector<double> parses, evals, realizes;
  for (int r = 0; r < runs; ++r) {
    const syntax::FileId id = file_id("/realize-bench-" + std::to_string(r) + ".mrv");
    auto t0 = Clock::now();
    const syntax::Source source(id, text);
    auto t1 = Clock::now();
    Evaluation run(world);
    auto module = run.evaluate(source);
    auto t2 = Clock::now();
    if (!module) {
      std::fprintf(stderr, "evaluation failed: %s\n",
                   std::string(module.error()[0].message.view()).c_str());
      return 2;
    }
    const library::Content content = library::module_content(std::move(*module));
    library::Engine engine = run.engine();
    library::SplitLocator locator;
    library::DocumentInfo info;
    const library::StyleChain root;
    std::size_t pairs = 0;
    auto t3 = Clock::now();
    {
      library::Arenas arenas;
      auto realized =
          lib.routines.realize(library::RealizationKind{library::RealizeDocument{&info}}, engine,
                               locator, arenas, content, root);
      if (!realized) {
        std::fprintf(stderr, "realization failed: %s\n",
                     std::string(realized.error()[0].message.view()).c_str());
        return 2;
      }
      pairs = realized->size();
    }
    auto t4 = Clock::now();
    parses.push_back(std::chrono::duration<double>(t1 - t0).count());
    evals.push_back(std::chrono::duration<double>(t2 - t1).count());
    realizes.push_back(std::chrono::duration<double>(t4 - t3).count());
    if (r == 0) std::printf("%zu bytes of markup, %zu realized pairs\n", text.size(), pairs);
  }
  const double parse = median(parses), evaluate = median(evals), realize = median(realizes);
  std::printf("parse %8.2f ms  evaluate %8.2f ms  realize %8.2f ms\n", parse * 1e3, evaluate * 1e3,
              realize * 1e3);
  std::printf("evaluate 1 MB markup / parse: %.2fx (median of %d runs)\n", evaluate / parse, runs);
  std::printf("realize / evaluate: %.2fx (median of %d runs)\n", realize / evaluate, runs);
  return 0;
}
