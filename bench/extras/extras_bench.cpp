// The shortcode, key and annotation passes on a 1 MB document of the site dialect, against
// the parse they follow; and the icon and emoji lookups one shortcode costs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quarnel/extras/annotate.hpp"
#include "quarnel/extras/icons.hpp"
#include "quarnel/extras/keys.hpp"
#include "quarnel/markdown/parser.hpp"

namespace {

using quarnel::markdown::Node;

// The text is built once, on the first call, and lives until the program ends, so the views that
// lines_of cuts from it stay valid. Size is checked only before a section is added, so it ends
// with a whole section, a little past 1,000,000 bytes.
const std::string& document() {
  static const std::string text = [] {
    std::string s;
    for (int i = 0; s.size() < 1'000'000; ++i) {
      s += "## Section " + std::to_string(i) + "\n\n";
      s += "Press ++ctrl+alt+del++ or ++cmd+\"Any key\"++ to go :material-home: home, then :smile: "
           "and :+1: for the release; plain prose: with colons, a + b ++ c and (1) as well.\n\n";
      // "(1)" stands in the code both as a call's argument and inside a comment, and a two-item
      // ordered list follows the fence directly.
      s +=
          "```py\nx = compute(1)  # explained (1)\ny = x + 2  # and (2)\n```\n\n1. First.\n2. Second.\n\n";
      s += "- a list item with text\n- another, and :unknown-code: left alone\n\n";
    }
    return s;
  }();
  return text;
}

// The views point into the caller's text, which must outlive them. Line ends are left out and
// blank lines kept: "a\n\nb" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  // Only a last line without a newline is left here: after "a\nb" start is 2 of 3, while after
  // "a\n" it equals the size and no empty line is added.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

quarnel::markdown::Options options() {
  quarnel::markdown::Options o;
  o.strikethrough = o.tables = o.autolinks = o.task_lists = o.footnotes = o.alerts = true;
  return o;
}

void BM_ParseOnly(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    quarnel::markdown::Arena arena;
    benchmark::DoNotOptimize(quarnel::markdown::parse(arena, text, options()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Every iteration parses anew, so the passes get a fresh tree; their own cost is this time less
// that of BM_ParseOnly, which uses the same text and options. Splitting the lines stays outside
// the timing.
void BM_ParseAndPasses(benchmark::State& state) {
  const std::string& text = document();
  std::vector<std::string_view> lines = lines_of(text);
  (void)quarnel::extras::is_icon("material-home");  // the archive index and emoji map, once
  (void)quarnel::extras::emoji("smile");
  for (auto _ : state) {
    quarnel::markdown::Arena arena;
    Node* root = quarnel::markdown::parse(arena, text, options());
    quarnel::extras::replace_shortcodes(arena, root, {.icons = true, .emoji = true});
    quarnel::extras::replace(arena, root, lines);
    quarnel::extras::wrap_annotated(arena, root, lines, {.highlight = true});
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_IconSvg(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::extras::icon_svg("material-home"));
}

void BM_Emoji(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::extras::emoji("+1_tone3"));
}

}  // namespace

BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndPasses)->Unit(benchmark::kMillisecond);
// With no unit set, the lookups report in the library's default, nanoseconds.
BENCHMARK(BM_IconSvg);
BENCHMARK(BM_Emoji);
BENCHMARK_MAIN();
