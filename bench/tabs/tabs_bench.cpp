// A megabyte of documentation written with tab groups: the line pass alone, and the parse
// road with tabs on against the same text read without them.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quarnel/markdown/parser.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/tabs/tabs.hpp"

namespace {

using namespace quarnel;

// The same documentation with each tab header written as a paragraph of its own and the
// content not indented: what the parse costs for the same blocks without tabs.
std::string make(bool tabbed) {
  auto header = [&](std::string_view mark, std::string_view title) {
    return tabbed ? std::string(mark) + " \"" + std::string(title) + "\"\n\n"
                  : "**" + std::string(title) + "**\n\n";
  };
  const std::string in = tabbed ? "    " : "";
  std::string s;
  for (int i = 0; s.size() < (1u << 20); ++i) {
    s += "## Install " + std::to_string(i) + "\n\nPick your system.\n\n";
    s += header("===", "Linux") + in + "Run the *package* manager:\n\n" + in + "```sh\n" + in +
         "apt install tool\n" + in + "```\n\n";
    s += header("===+", "macOS") + in + "- brew install tool\n" + in + "- or the installer\n\n";
    s += header("===", "Windows") + in + "!!! note\n" + in +
         "    Use the `msi` file.\n\nThen read on.\n\n";
  }
  return s;
}

const std::string& text() {
  static const std::string t = make(true);
  return t;
}

const std::string& plain_text() {
  static const std::string t = make(false);
  return t;
}

std::vector<std::string_view> cut(std::string_view s) {
  std::vector<std::string_view> lines;
  while (!s.empty()) {
    std::size_t nl = s.find('\n');
    std::size_t n = nl == std::string_view::npos ? s.size() : nl + 1;
    lines.push_back(s.substr(0, n));
    s.remove_prefix(n);
  }
  return lines;
}

void BM_LinePass(benchmark::State& state) {
  std::vector<std::string_view> lines = cut(text());
  for (auto _ : state) {
    tabs::Scan scan;
    benchmark::DoNotOptimize(tabs::rewrite_lines(lines, 1, 1, 0, scan));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_LinePass)->Unit(benchmark::kMillisecond);

void parse(benchmark::State& state, const std::string& t, bool tabbed) {
  structure::dialect::Dialect d;
  d.tabbed = tabbed;
  for (auto _ : state) {
    markdown::Arena arena;
    std::vector<structure::dialect::Problem> problems;
    benchmark::DoNotOptimize(render::parse::parse_reporting(arena, t, d, problems));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

void BM_ParseWithTabs(benchmark::State& state) { parse(state, text(), true); }
void BM_ParseWithoutTabs(benchmark::State& state) { parse(state, plain_text(), false); }
BENCHMARK(BM_ParseWithTabs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseWithoutTabs)->Unit(benchmark::kMillisecond);

// The same text as the parser sees it after the line pass, and the tree pass on top.
void parse_rewritten(benchmark::State& state, bool build) {
  std::vector<std::string_view> lines = cut(text());
  tabs::Scan scan;
  std::string rewritten;
  for (const std::string& l : tabs::rewrite_lines(lines, 1, 1, 0, scan)) rewritten += l;
  for (auto _ : state) {
    markdown::Arena arena;
    markdown::Node* root = markdown::parse(arena, rewritten, render::parse::options());
    std::vector<structure::dialect::Problem> problems;
    if (build) tabs::build(arena, root, scan.groups, problems, render::parse::options());
    benchmark::DoNotOptimize(root);
  }
}
void BM_ParseRewritten(benchmark::State& state) { parse_rewritten(state, false); }
void BM_ParseRewrittenAndBuild(benchmark::State& state) { parse_rewritten(state, true); }
BENCHMARK(BM_ParseRewritten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRewrittenAndBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
