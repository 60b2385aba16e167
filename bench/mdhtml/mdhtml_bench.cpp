// The parse road with and without Markdown inside HTML: the CommonMark spec text (about
// 200 KB, full of raw div blocks and the word "Markdown") five times over, and a megabyte
// of regions holding lists, plain and swallowed by a raw block above them.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "quarnel/render/parse.hpp"

namespace {

std::string spec_text() {
  std::ifstream in(QUARNEL_SOURCE_DIR "/core/markdown/tests/data/commonmark-spec-0.31.2.txt",
                   std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string one = s.str(), all;
  for (int i = 0; i < 5; ++i) all += one;
  return all;
}

std::string regions(bool swallowed) {
  std::string text;
  while (text.size() < 1'000'000) {
    if (swallowed) text += "<div class=\"outer\">\n";
    text += "<div class=\"grid cards\" markdown>\n- **one** and [a link][r]\n- two\n</div>\n";
    if (swallowed) text += "</div>\n";
    text += "\nSome *text* between.\n\n";
  }
  return text + "[r]: https://example.com\n";
}

void parse(benchmark::State& state, const std::string& text, bool on) {
  quarnel::structure::dialect::Dialect d;
  d.md_in_html = on;
  for (auto _ : state) {
    quarnel::markdown::Arena arena;
    std::vector<quarnel::structure::dialect::Problem> problems;
    benchmark::DoNotOptimize(quarnel::render::parse::parse_reporting(arena, text, d, problems));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void spec_off(benchmark::State& s) {
  static const std::string t = spec_text();
  parse(s, t, false);
}
void spec_on(benchmark::State& s) {
  static const std::string t = spec_text();
  parse(s, t, true);
}
void regions_off(benchmark::State& s) {
  static const std::string t = regions(false);
  parse(s, t, false);
}
void regions_on(benchmark::State& s) {
  static const std::string t = regions(false);
  parse(s, t, true);
}
void swallowed_on(benchmark::State& s) {
  static const std::string t = regions(true);
  parse(s, t, true);
}

}  // namespace

BENCHMARK(spec_off)->Unit(benchmark::kMillisecond);
BENCHMARK(spec_on)->Unit(benchmark::kMillisecond);
BENCHMARK(regions_off)->Unit(benchmark::kMillisecond);
BENCHMARK(regions_on)->Unit(benchmark::kMillisecond);
BENCHMARK(swallowed_on)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
