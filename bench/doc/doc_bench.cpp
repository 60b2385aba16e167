// The tree build costs little beside the parse it reads: compare parse, tree, script and
// change descriptions of the same document.

#include <benchmark/benchmark.h>

#include "quarnel/docbuild/build.hpp"
#include "quarnel/docbuild/describe.hpp"
#include "quarnel/docbuild/speech.hpp"
#include "quarnel/render/parse.hpp"

namespace {

using namespace quarnel;

const dialect::Dialect kDialect{.details = true,
                                .emoji = true,
                                .attr_list = true,
                                .keys = true,
                                .superfences = true,
                                .highlight = true};

const std::string& document() {
  static const std::string text = [] {
    std::string unit =
        "# Heading {: #h }\n\nSome *text* with `code`, a [link](#h), ++ctrl+c++ and $x$.\n"
        "A second line of the paragraph with **strong** words in it.\n\n"
        "- item one\n- [ ] item two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
        "```py\nprint(1)  # (1)\n```\n\n1. note\n\n> quoted\n\n<div>raw</div>\n\n";
    std::string out;
    while (out.size() < 1024 * 1024) out += unit;
    return out;
  }();
  return text;
}

void BM_Parse(benchmark::State& state) {
  for (auto _ : state) {
    markdown::Arena arena;
    benchmark::DoNotOptimize(
        render::parse::parse_as(arena, document(), format::Format::Markdown, kDialect));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_FromSource(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        docbuild::from_source(document(), format::Format::Markdown, std::nullopt, kDialect));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_FromSource)->Unit(benchmark::kMillisecond);

void BM_SpeechScript(benchmark::State& state) {
  docbuild::Options options;
  options.dialect = kDialect;
  for (auto _ : state) benchmark::DoNotOptimize(docbuild::speech_script(document(), options));
}
BENCHMARK(BM_SpeechScript)->Unit(benchmark::kMillisecond);

void BM_DescribeEveryBlock(benchmark::State& state) {
  std::vector<render::BlockChange> changes;
  for (std::uint64_t line = 1; line < 40000; line += 2)
    changes.push_back({render::BlockChangeKind::Modified, line, line});
  for (auto _ : state)
    benchmark::DoNotOptimize(
        docbuild::describe_changes_with(document(), format::Format::Markdown, kDialect, changes));
}
BENCHMARK(BM_DescribeEveryBlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
