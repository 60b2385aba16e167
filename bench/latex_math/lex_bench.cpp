// Lexing with macro expansion should cost at most twice the recogniser alone: run both on
// the same snippets in one process and compare the two rates.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelvex/lexer/lexer.hpp"
#include "kelvex/lexer/macro_engine.hpp"

namespace {

// Snippets are separated by lines holding "%%".
const std::vector<std::string>& corpus() {
  static const std::vector<std::string> snippets = [] {
    std::ifstream in(std::string(QUARNEL_SOURCE_DIR) + "/bench/latex_math/snippets.tex");
    // Starts with one empty snippet so that back() is valid before any separator; a file that
    // can't be opened leaves just that one.
    std::vector<std::string> out(1);
    std::string line;
    while (std::getline(in, line)) {
      // Only a line of exactly "%%" separates: the lines a, %%, b give the snippets "a\n" and
      // "b\n".
      if (line == "%%") {
        out.emplace_back();
      } else {
        out.back() += line + "\n";
      }
    }
    return out;
  }();
  return snippets;
}

std::size_t corpus_bytes() {
  std::size_t n = 0;
  for (const auto& s : corpus()) n += s.size();
  return n;
}

template <bool kExpand>
void BM_Lex(benchmark::State& state) {
  const auto command_table = kelvex::commands::CommandTable::default_table();
  std::size_t tokens = 0;
  for (auto _ : state) {
    for (const std::string& s : corpus()) {
      // A new lexer for each snippet, so its construction is timed in both variants, while the
      // command table is built once beforehand.
      kelvex::lexer::Lexer lexer =
          kExpand ? kelvex::lexer::make_lexer(s, command_table)
                  : kelvex::lexer::Lexer(s, command_table,
                                         std::make_unique<kelvex::lexer::RawStream>());
      while (auto t = lexer.eat()) {
        benchmark::DoNotOptimize(t->text.data());
        ++tokens;
      }
    }
  }
  // Both variants count the same source bytes, so these rates compare directly; expansion can
  // change the number of tokens.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
  // The tokens add up over all iterations, and kIsRate divides the sum by the measured time,
  // giving tokens per second.
  state.counters["tokens"] =
      benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}

BENCHMARK_TEMPLATE(BM_Lex, false)->Name("lex/raw");
BENCHMARK_TEMPLATE(BM_Lex, true)->Name("lex/expanded");

}  // namespace
