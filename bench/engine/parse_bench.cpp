// Parsing a realistic markup document into its tree, and creating a numbered source
// with its line table.

#include <benchmark/benchmark.h>

#include <string>

#include "document.hpp"

#include "morvane/syntax/parser.hpp"
#include "morvane/syntax/source.hpp"

namespace {

using bench::document;

void BM_ParseMarkup(benchmark::State& state) {
  const std::string text = document();
  for (auto _ : state) benchmark::DoNotOptimize(morvane::syntax::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMarkup);

void BM_CreateSource(benchmark::State& state) {
  const std::string text = document();
  for (auto _ : state)
    benchmark::DoNotOptimize(morvane::syntax::Source(morvane::syntax::FileId::from_raw(1), text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CreateSource);

}  // namespace
