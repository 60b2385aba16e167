// The tree build costs little beside the parse it reads: compare parse, tree, script and
// change descriptions of the same document.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "quarnel/docbuild/build.hpp"
#include "quarnel/docbuild/describe.hpp"
#include "quarnel/docbuild/speech.hpp"
#include "quarnel/render/parse.hpp"

namespace {

using namespace quarnel;

// Shared by all four benchmarks, so their times compare work on the same syntax. The document text
// uses it too: `{: #h }` needs attr_list and `++ctrl+c++` needs keys.
const structure::dialect::Dialect kDialect{.details = true,
                                           .emoji = true,
                                           .attr_list = true,
                                           .keys = true,
                                           .superfences = true,
                                           .highlight = true};

// The same mix of blocks repeated to `mib` MiB: 1 for the ordinary case, 20 for a document
// far past what readers open, where anything worse than linear shows.
const std::string& document(std::int64_t mib) {
  // Kept for the whole run, so each size is built once. A std::map never moves its values, so
  // references returned earlier stay valid when another size is added.
  static std::map<std::int64_t, std::string> texts;
  std::string& out = texts[mib];
  if (out.empty()) {
    // Whole units are appended, so the text ends at or less than one unit past the size asked for.
    const std::string unit =
        "# Heading {: #h }\n\nSome *text* with `code`, a [link](#h), ++ctrl+c++ and $x$.\n"
        "A second line of the paragraph with **strong** words in it.\n\n"
        "- item one\n- [ ] item two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
        "```py\nprint(1)  # (1)\n```\n\n1. note\n\n> quoted\n\n<div>raw</div>\n\n";
    while (out.size() < static_cast<std::size_t>(mib) * 1024 * 1024) out += unit;
  }
  return out;
}

void BM_Parse(benchmark::State& state) {
  const std::string& text = document(state.range(0));
  for (auto _ : state) {
    // A new arena for each parse keeps memory from piling up over the iterations; setting it up
    // and freeing it is part of the time.
    markdown::Arena arena;
    benchmark::DoNotOptimize(
        render::parse::parse_as(arena, text, util::format::Format::Markdown, kDialect));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// With linear cost, the bytes per second at 20 MiB stay close to those at 1 MiB.
BENCHMARK(BM_Parse)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// Starts from the text, not from a finished parse, so set it against BM_Parse to see what the tree
// adds.
void BM_FromSource(benchmark::State& state) {
  const std::string& text = document(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        docbuild::from_source(text, util::format::Format::Markdown, std::nullopt, kDialect));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FromSource)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_SpeechScript(benchmark::State& state) {
  const std::string& text = document(state.range(0));
  docbuild::Options options;
  options.dialect = kDialect;
  for (auto _ : state) benchmark::DoNotOptimize(docbuild::speech_script(text, options));
}
BENCHMARK(BM_SpeechScript)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_DescribeEveryBlock(benchmark::State& state) {
  std::vector<render::BlockChange> changes;
  for (std::uint64_t line = 1; line < 40000; line += 2)
    changes.push_back({render::BlockChangeKind::Modified, line, line});
  for (auto _ : state)
    benchmark::DoNotOptimize(docbuild::describe_changes_with(
        document(1), util::format::Format::Markdown, kDialect, changes));
}
BENCHMARK(BM_DescribeEveryBlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
