// Gradients against their floors, in the same run. Prints one line per budget:
//   gradient.linear calls (10^4) / rgb calls: 1.40x (median of 5 runs)
//   gradient sampling (10^6) / two-colour mix: 1.05x (median of 5 runs)
//   PDF page of 100 HSL gradients / 100 sRGB gradients: 7.50x (median of 5 runs)
// Equal constructor calls find their processed stops in the cache, so a loop of them
// costs little more than making the stop colours; sampling is a binary search and one
// two-colour mix. An HSL gradient is written with the extra stops that keep the PDF's
// RGB interpolation on its colours, an sRGB one with its two stops alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/library/visualize/gradient.hpp"
#include "morvane/library/visualize/mix.hpp"
#include "morvane/pdf/pdf.hpp"
#include "morvane/syntax/parser.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::bench_library;
using bench::BenchWorld;
using bench::file_id;
using bench::median;

double time_script(const BenchWorld& world, const char* key, const char* code, int runs) {
  const syntax::FileId id = file_id(std::string("/bench-") + key + ".mrv");
  syntax::SyntaxNode tree = syntax::parse_code(code);
  (void)tree.numberize(id, library::Span::kNumberLow, library::Span::kNumberHigh);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    library::Sink sink;
    memo::TrackedMut<library::Sink> tracked_sink(sink);
    const auto start = Clock::now();
    auto r = eval::eval_code_tree(memo::Tracked<library::World>(world), bench_library(),
                                  tracked_sink, tree);
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (!r) {
      std::fprintf(stderr, "%s failed: %s\n", key,
                   std::string(r.error()[0].message.view()).c_str());
      std::exit(2);
    }
  }
  return median(std::move(times));
}

template <class F>
double time_native(F&& f, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return median(std::move(times));
}

volatile float g_sink = 0;

// A page of 100 rectangles, each filled with its own gradient mixed in `space`.
std::string gradient_page(const char* space) {
  std::string out = "#set page(width: 500pt, height: 500pt, margin: 0pt)\n";
  for (int i = 0; i < 100; ++i) {
    out += "#place(dx: " + std::to_string(i % 10 * 50) + "pt, dy: " + std::to_string(i / 10 * 50) +
           "pt, rect(width: 50pt, height: 50pt, fill: gradient.linear(rgb(" +
           std::to_string(2 * i) + ", 40, " + std::to_string(255 - 2 * i) + "), rgb(250, " +
           std::to_string(200 - i) + ", 30), space: " + space + ")))\n";
  }
  return out;
}

// The median time of writing the compiled page as PDF.
double time_page_export(const std::string& name, const char* space, int runs) {
  BenchWorld world;
  world.main_id = file_id(name);
  world.sources.emplace(world.main_id.into_raw(),
                        syntax::Source(world.main_id, gradient_page(space)));
  auto doc = compile::compile<layout::PagedDocument>(world);
  if (!doc.output) {
    std::fprintf(stderr, "%s failed: %s\n", name.c_str(),
                 std::string(doc.output.error()[0].message.view()).c_str());
    std::exit(2);
  }
  const auto options = pdf::PdfOptions::defaults();
  return time_native(
      [&] {
        auto bytes = pdf::pdf(*doc.output, options);
        if (!bytes) std::exit(2);
        g_sink = g_sink + static_cast<float>(bytes->size());
      },
      runs);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  BenchWorld world;

  const double calls = time_script(
      world, "linear",
      "for i in range(10000) { let g = gradient.linear(rgb(\"#ff4136\"), rgb(\"#0074d9\")) }",
      runs);
  const double floor_calls = time_script(
      world, "rgb", "for i in range(10000) { let a = rgb(\"#ff4136\"); let b = rgb(\"#0074d9\") }",
      runs);
  std::printf("gradient.linear calls (10^4) / rgb calls: %.2fx (median of %d runs)\n",
              calls / floor_calls, runs);

  using namespace morvane::library;
  const Color a = make_color(ProcessColor::of(ColorVariant::Rgb, 1, 0.25f, 0.2f, 1));
  const Color b = make_color(ProcessColor::of(ColorVariant::Rgb, 0, 0.45f, 0.85f, 1));
  const ColorSpace oklab{ProcessColorSpace::Oklab, nullptr};
  const std::vector<Spanned<GradientStop>> stops{{GradientStop{a, std::nullopt}, Span()},
                                                 {GradientStop{b, std::nullopt}, Span()}};
  auto processed = process_stops(stops, {Smart<ColorSpace>::custom(oklab), Span()});
  if (!processed) return 2;
  const Gradient g = make_gradient(
      LinearGradient{processed->stops, Angle{0}, processed->space, Smart<RelativeTo>(), true});
  constexpr int kSamples = 1000000;
  const double sampling = time_native(
      [&] {
        for (int i = 0; i < kSamples; ++i) {
          const Color c = gradient_sample(g, RatioOrAngle{Ratio{i / double(kSamples)}});
          g_sink = g_sink + c.components[0];
        }
      },
      runs);
  const Color sa = processed->stops[0].color, sb = processed->stops[1].color;
  const double mixing = time_native(
      [&] {
        for (int i = 0; i < kSamples; ++i) {
          const double u = i / double(kSamples);
          const WeightedColor pair[2] = {{sa, 1 - u}, {sb, u}};
          auto c = color_mix(pair, oklab);
          g_sink = g_sink + c->components[0];
        }
      },
      runs);
  std::printf("gradient sampling (10^6) / two-colour mix: %.2fx (median of %d runs)\n",
              sampling / mixing, runs);

  (void)compile::routines();
  const double hsl = time_page_export("/hsl-page.mrv", "color.hsl", runs);
  const double srgb = time_page_export("/srgb-page.mrv", "rgb", runs);
  std::printf("PDF page of 100 HSL gradients / 100 sRGB gradients: %.2fx (median of %d runs)\n",
              hsl / srgb, runs);
  return 0;
}
