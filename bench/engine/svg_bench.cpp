// Building SVG trees, against libxml2 alone reading the same bytes into its own tree:
// the scalable icons of the installed icon themes and 20 generated flowcharts of 500
// boxes joined by arrows with markers, a class style sheet and labels.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "morvane/svg/svg.hpp"

namespace {

// The seed only shifts the boxes sideways, by 11 units each, so the 20 charts differ in text but
// keep the same shape. The drawing stays inside the 2000 by 5000 view box: x is at most 1839, and
// the last arrow ends at y 4611.
std::string flowchart(int seed) {
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 2000 5000\">"
      "<style>.box{fill:#eef;stroke:#224;stroke-width:2} .arrow{stroke:black;fill:none}</style>"
      "<defs><marker id=\"head\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" orient=\"auto\">"
      "<path d=\"M0 0L10 5L0 10z\"/></marker></defs>";
  for (int i = 0; i < 500; ++i) {
    // The remainder wraps the boxes back to the left edge. With seed 2, box 50 gets 1850 + 22 =
    // 1872, which wraps to 72, so x is 112 and y is 490.
    const int x = 40 + (i * 37 + seed * 11) % 1800, y = 40 + i * 9;
    s += "<g transform=\"translate(" + std::to_string(x) + " " + std::to_string(y) + ")\">";
    s += "<rect class=\"box\" width=\"120\" height=\"40\" rx=\"6\"/>";
    s += "<text x=\"60\" y=\"25\" text-anchor=\"middle\" font-size=\"14\">Step " +
         std::to_string(i) + "</text></g>";
    // The arrow starts at the middle of the box's bottom edge, 60 across and 40 down, because the
    // box is 120 by 40.
    s += "<path class=\"arrow\" marker-end=\"url(#head)\" d=\"M" + std::to_string(x + 60) + " " +
         std::to_string(y + 40) + " C" + std::to_string(x + 60) + " " + std::to_string(y + 60) +
         " " + std::to_string(x + 90) + " " + std::to_string(y + 60) + " " +
         std::to_string(x + 100) + " " + std::to_string(y + 80) + "\"/>";
  }
  return s + "</svg>";
}

// Built on the first call and kept, so both benchmarks parse the same bytes. Each calls it before
// its timing loop, which keeps disk reads out of the measurement.
const std::vector<std::string>& corpus() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    std::error_code ec;
    for (const char* root :
         {"/usr/share/icons/Adwaita/scalable", "/usr/share/icons/hicolor/scalable"}) {
      // A theme that is not installed sets the error code instead of throwing, and the loop is
      // skipped for that root.
      for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".svg") continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        out.push_back(s.str());
      }
    }
    // These keep the corpus from being empty on a machine without icon themes.
    for (int i = 0; i < 20; ++i) out.push_back(flowchart(i));
    return out;
  }();
  return files;
}

void BM_SvgTrees(benchmark::State& state) {
  const auto& files = corpus();
  const morvane::svg::Options options;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& f : files) {
      // The tree dies at the end of each pass, so freeing it is timed, as xmlFreeDoc is on the
      // libxml2 side.
      auto tree = morvane::svg::Tree::from_data(f, options);
      benchmark::DoNotOptimize(tree);
      bytes += f.size();
    }
  }
  // The sum already covers all iterations, so it is not multiplied by their number.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_SvgTrees)->Unit(benchmark::kMillisecond);

void BM_Libxml2Trees(benchmark::State& state) {
  const auto& files = corpus();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& f : files) {
      xmlDocPtr doc = xmlReadMemory(f.data(), static_cast<int>(f.size()), nullptr, "UTF-8",
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
      benchmark::DoNotOptimize(doc);
      xmlFreeDoc(doc);
      bytes += f.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_Libxml2Trees)->Unit(benchmark::kMillisecond);

}  // namespace
