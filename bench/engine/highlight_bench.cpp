// Highlighting raw text, in the same run as its floors. Prints one line per figure:
//   highlight 10,000 lines of markup / parse: 1.40x (median of 5 runs)
//   highlight 10,000 lines of cpp: 0.210 s (median of 5 runs)
//   highlight 10,000 lines of js: 0.180 s (median of 5 runs)
//   unchanged raw elements again: 0 highlighting runs for 500 elements
// Each round highlights a new element, so no round is a memoised hit; the last line
// highlights 500 elements twice and counts the second round's runs.
// With `--write DIR` it writes the C++ and JavaScript samples there, for the peer
// (bench/engine/highlight_peer/peer.mjs, run by highlight_compare.py) to tokenize the
// same text; `--code` times only those two, after a first untimed round as the peer has.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "morvane/highlight/highlight.hpp"
#include "morvane/library/generated/raw.hpp"
#include "morvane/library/text/raw/elem.hpp"
#include "morvane/syntax/parser.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string markup_lines(int n) {
  std::string text;
  for (int i = 0; i < n; i += 5) {
    const std::string k = std::to_string(i);
    text += "= Heading " + k + "\n";
    text +=
        "Some *strong* and _emphasized_ text, a `raw` bit and a link https://x.org/" + k + ".\n";
    text += "#let value" + k + " = (1, 2, \"three\") // a comment\n";
    text += "- an item with $x^2 + y_" + k + "$ math\n";
    text += "#set text(size: 11pt) <label" + k + ">\n";
  }
  return text;
}

std::string cpp_lines(int n) {
  std::string text;
  for (int i = 0; i < n; i += 5) {
    const std::string k = std::to_string(i);
    text += "template <class T> struct Box" + k + " { T value; int n = " + k + "; };\n";
    text += "// The sum of the values, or zero when there are none.\n";
    text += "static int sum" + k +
            "(const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0); }\n";
    text += "#define LIMIT" + k + " (1 << 10)\n";
    text += "const char* name" + k + " = \"box\\n\"; /* note */\n";
  }
  return text;
}

std::string js_lines(int n) {
  std::string text;
  for (int i = 0; i < n; i += 5) {
    const std::string k = std::to_string(i);
    text += "export function add" + k + "(a, b = " + k + ") { return a + b; }\n";
    text += "// Sums the list, skipping what is not a number.\n";
    text += "const total" + k +
            " = list.filter((x) => typeof x === 'number').reduce((s, x) => s + x, 0);\n";
    text += "class Item" + k + " extends Base { constructor() { super(); this.n = `n${" + k +
            "}`; } }\n";
    text += "let re" + k + " = /a+b/g; /* done */\n";
  }
  return text;
}

library::Content raw_of(std::string text, std::string_view lang) {
  library::RawElem e{library::RawContent{library::Str{utils::SharedString(text)}}};
  e.lang = std::optional<library::Str>(library::Str{utils::SharedString(lang)});
  e.block = true;
  return library::Content::make(std::move(e));
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  const char* write_dir = nullptr;
  bool code_only = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--write" && i + 1 < argc)
      write_dir = argv[++i];
    else if (std::string_view(argv[i]) == "--code")
      code_only = true;
    else
      runs = std::max(1, std::atoi(argv[i]));
  }
  const std::string cpp = cpp_lines(10000), js = js_lines(10000);
  if (write_dir != nullptr) {
    std::ofstream(std::string(write_dir) + "/sample.cpp") << cpp;
    std::ofstream(std::string(write_dir) + "/sample.js") << js;
    return 0;
  }
  const std::string markup = markup_lines(10000);
  std::vector<double> parses, marks;
  for (int r = 0; r < (code_only ? 0 : runs); ++r) {
    const std::string text = markup + "// round " + std::to_string(r) + "\n";
    auto t0 = Clock::now();
    const syntax::SyntaxNode tree = syntax::parse(text);
    parses.push_back(seconds_since(t0));
    t0 = Clock::now();
    const auto lines = library::raw::highlight_lines(raw_of(text, "mrv"), library::StyleChain());
    marks.push_back(seconds_since(t0));
    if (lines.size() < 10000 || tree.len() != text.size()) return 1;
  }
  if (!code_only)
    std::printf("highlight 10,000 lines of markup / parse: %.2fx (median of %d runs)\n",
                median(marks) / median(parses), runs);

  for (const auto& [lang, text] : {std::pair<std::string, const std::string*>{"cpp", &cpp},
                                   std::pair<std::string, const std::string*>{"js", &js}}) {
    std::vector<double> times;
    for (int r = 0; r <= runs; ++r) {
      const std::string round = *text + "// round " + std::to_string(r) + "\n";
      const auto t0 = Clock::now();
      const auto lines = library::raw::highlight_lines(raw_of(round, lang), library::StyleChain());
      if (r > 0) times.push_back(seconds_since(t0));  // the first compiles the syntax
      if (lines.size() < 10000) return 1;
    }
    std::printf("highlight 10,000 lines of %s: %.3f s (median of %d runs)\n", lang.c_str(),
                median(times), runs);
  }

  if (code_only) return 0;
  std::vector<library::Content> blocks;
  for (int i = 0; i < 500; ++i)
    blocks.push_back(raw_of("int x" + std::to_string(i) + " = 1; // block", "c"));
  for (const auto& b : blocks) (void)library::raw::highlight_lines(b, library::StyleChain());
  const std::size_t before = library::raw::highlight_runs();
  for (const auto& b : blocks) (void)library::raw::highlight_lines(b, library::StyleChain());
  std::printf("unchanged raw elements again: %zu highlighting runs for 500 elements\n",
              library::raw::highlight_runs() - before);
  return 0;
}
