// Parsing a realistic markup document into its tree, and creating a numbered source
// with its line table.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "morvane/syntax/parser.hpp"
#include "morvane/syntax/source.hpp"

namespace {

std::string document() {
  std::ifstream in(std::string(QUARNEL_SOURCE_DIR) + "/engine/syntax/tests/fixtures/document.mrv", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string one = s.str(), text;
  while (text.size() < (1 << 20)) text += one;  // about 1 MB
  return text;
}

void BM_ParseMarkup(benchmark::State& state) {
  const std::string text = document();
  for (auto _ : state) benchmark::DoNotOptimize(morvane::syntax::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMarkup);

void BM_CreateSource(benchmark::State& state) {
  const std::string text = document();
  for (auto _ : state) benchmark::DoNotOptimize(morvane::syntax::Source(morvane::syntax::FileId::from_raw(1), text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CreateSource);

}  // namespace
