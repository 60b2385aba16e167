// Drawing a filter-free SVG diagram into a PDF page against building its tree, in one
// process: the best of several runs of each, and their ratio.
//
// usage: morvane-svg-draw-bench [--runs N] [--boxes N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "morvane/svg/svg.hpp"
#include "morvane/svgpdf/svgpdf.hpp"

namespace {

using namespace morvane;

// A flowchart: rows of rounded, stroked boxes joined by dashed arrows with markers, a
// gradient title band and a clipped group.
std::string diagram(int boxes) {
  std::string s =
      "<svg xmlns='http://www.w3.org/2000/svg' width='1200' height='" +
      std::to_string(60 + boxes / 10 * 60) +
      "'><defs><marker id='a' viewBox='0 0 10 10' refX='10' refY='5' markerWidth='6' "
      "markerHeight='6' orient='auto'><path d='M0 0L10 5L0 10z' fill='#333'/></marker>"
      "<linearGradient id='g'><stop offset='0' stop-color='#fff'/><stop offset='1' "
      "stop-color='#9cf'/></linearGradient><clipPath id='c'><rect width='1200' "
      "height='40' rx='8'/></clipPath></defs><rect width='1200' height='40' fill='url(#g)' "
      "clip-path='url(#c)'/>";
  for (int i = 0; i < boxes; ++i) {
    const int x = 20 + (i % 10) * 118, y = 60 + (i / 10) * 60;
    s += "<g transform='translate(" + std::to_string(x) + " " + std::to_string(y) +
         ")'><rect width='80' height='30' rx='5' fill='#def' stroke='navy'/>";
    if (i % 10 != 9)
      s += "<path d='M80 15H116' stroke='#333' stroke-dasharray='4 2' marker-end='url(#a)'/>";
    s += "</g>";
  }
  return s + "</svg>";
}

template <class F>
double best_seconds(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5, boxes = 2000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view a = argv[i];
    if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--boxes") boxes = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::string text = diagram(boxes);
  auto tree = svg::Tree::from_data(text, svg::Options{});
  if (!tree) {
    std::fprintf(stderr, "the diagram did not build\n");
    return 1;
  }
  const double build =
      best_seconds(runs, [&] { (void)svg::Tree::from_data(text, svg::Options{}); });
  // The drawing alone: the page's compression when it ends is the writer's.
  std::size_t paths = 0;
  double draw = 1e300;
  for (int i = 0; i < runs; ++i) {
    pdfw::Document doc;
    const auto w = static_cast<float>(tree->width * 0.75);
    const auto h = static_cast<float>(tree->height * 0.75);
    if (!doc.start_page({w, h})) return 1;
    svgpdf::Options options;
    options.document = &doc;
    draw = std::min(draw, best_seconds(1, [&] {
                      paths = svgpdf::draw(*tree, doc.surface(), {w, h}, options).paths;
                    }));
    doc.end_page();
  }
  std::printf("diagram: %d boxes, %zu paths drawn\n", boxes, paths);
  std::printf("tree building: %.3f ms\ndrawing: %.3f ms\n", build * 1e3, draw * 1e3);
  std::printf("drawing / tree building = %.3f\n", draw / build);
  return 0;
}
