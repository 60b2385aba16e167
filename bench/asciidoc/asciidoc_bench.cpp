// Where the AsciiDoc road spends its time: the parse, the conversion into the tree, and the
// whole render of the preview (parse, conversion, lowering, passes and the HTML writer).
// The road's own share is BM_ParseAsTree (parse, conversion and lowering into parse-tree
// nodes); BM_Render less that share is the stages every format shares (passes, writer,
// sanitiser, finishing pass). The same two figures of the Markdown road on the same bytes
// show what those shared stages cost on a tree of that text: the floor below which no
// AsciiDoc parser can bring the render.

#include <benchmark/benchmark.h>

#include "corpus.hpp"
#include "quarnel/adocdoc/convert.hpp"
#include "quarnel/asciidoc/parser.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/site/dialect_for.hpp"
#include "quarnel/site/render_document.hpp"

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
  for (auto _ : state)
    benchmark::DoNotOptimize(adocdoc::document_blocks(asciidoc::parse(document())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_ParseAndConvert)->Unit(benchmark::kMillisecond);

void BM_Render(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(site::render_document(document(), "bench.adoc"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

void BM_ParseAsTree(benchmark::State& state) {
  const structure::dialect::Dialect dialect = site::dialect_for("bench.adoc");
  for (auto _ : state) {
    markdown::Arena arena;
    benchmark::DoNotOptimize(
        render::parse::parse_as(arena, document(), util::format::Format::AsciiDoc, dialect));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_ParseAsTree)->Unit(benchmark::kMillisecond);

void BM_MarkdownParseAsTree(benchmark::State& state) {
  const structure::dialect::Dialect dialect = site::dialect_for("bench.md");
  for (auto _ : state) {
    markdown::Arena arena;
    benchmark::DoNotOptimize(
        render::parse::parse_as(arena, document(), util::format::Format::Markdown, dialect));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_MarkdownParseAsTree)->Unit(benchmark::kMillisecond);

void BM_MarkdownRender(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(site::render_document(document(), "bench.md"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_MarkdownRender)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
