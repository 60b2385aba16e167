// Where the AsciiDoc road spends its time: the parse, the conversion into the tree, and the
// whole render of the preview (parse, conversion, lowering, passes and the HTML writer).

#include <benchmark/benchmark.h>

#include "corpus.hpp"
#include "quarnel/asciidoc/convert.hpp"
#include "quarnel/asciidoc/parser.hpp"
#include "quarnel/render/render.hpp"

namespace {

using namespace quarnel;

const std::string& document() {
  static const std::string text = bench::asciidoc_corpus();
  return text;
}

void BM_Parse(benchmark::State& state) {
  (void)document();  // built before the clock runs
  for (auto _ : state) benchmark::DoNotOptimize(asciidoc::parse(document()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_ParseAndConvert(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(asciidoc::document_blocks(asciidoc::parse(document())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_ParseAndConvert)->Unit(benchmark::kMillisecond);

void BM_Render(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(render::render_document(document(), "bench.adoc"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
