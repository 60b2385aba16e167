// Converting snippets should cost at most three times lexing them with macro expansion:
// both run on the corpus repeated to 10,000 snippets, in one process.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "kelvex/convert/convert.hpp"
#include "kelvex/lexer/lexer.hpp"

namespace {

constexpr std::size_t kSnippets = 10'000;

// The corpus (snippets separated by lines holding "%%"), repeated to kSnippets.
const std::vector<std::string>& snippets() {
  static const std::vector<std::string> all = [] {
    std::ifstream in(std::string(QUARNEL_SOURCE_DIR) + "/bench/latex_math/snippets.tex");
    std::vector<std::string> corpus(1);
    std::string line;
    while (std::getline(in, line)) {
      if (line == "%%") {
        corpus.emplace_back();
      } else {
        corpus.back() += line + "\n";
      }
    }
    std::vector<std::string> out;
    out.reserve(kSnippets);
    for (std::size_t i = 0; out.size() < kSnippets; ++i) out.push_back(corpus[i % corpus.size()]);
    return out;
  }();
  return all;
}

void BM_LexExpanded(benchmark::State& state) {
  const auto table = kelvex::commands::CommandTable::default_table();
  for (auto _ : state) {
    for (const std::string& s : snippets()) {
      kelvex::lexer::Lexer lexer = kelvex::lexer::make_lexer(s, table);
      while (auto t = lexer.eat()) benchmark::DoNotOptimize(t->text.data());
    }
  }
}

void BM_Convert(benchmark::State& state) {
  std::size_t failed = 0;
  for (auto _ : state) {
    for (const std::string& s : snippets()) {
      auto out = kelvex::convert::convert_math(s);
      if (!out) ++failed;
      benchmark::DoNotOptimize(out);
    }
  }
  state.counters["failed"] = static_cast<double>(failed) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_LexExpanded)->Name("convert_corpus/lex_expanded")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert)->Name("convert_corpus/convert")->Unit(benchmark::kMillisecond);

}  // namespace
