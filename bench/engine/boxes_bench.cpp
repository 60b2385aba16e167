// Blocks and shapes against their floors, in the same run. Prints:
//   layout of 10,000 rect blocks with bodies / building their frames directly: 15.5x
//   ... the same as a whole compile (evaluation and realization too): 44.1x
//   layout of rounded rectangles stroked per side / of uniformly stroked ones: 2.6x
//   ... their background and border alone: 13.9x
//   body layouts when an unchanged breakable block is laid out again: 0
// Layout is timed on realized content: the flow of the page body over A4 regions.
// Each round compiles a new file (the round is in the text), so nothing is a memoised hit
// from an earlier round. With BOXES_ONLY_RECTS set only the rect blocks' flow runs, for a
// profiler; BOXES_ONLY_SHAPES=uniform or =sides runs only that flow of the shapes' pair.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../engine/layout/src/flow/flow_internal.hpp"
#include "eval_world.hpp"
#include "timed_flow.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/layout/shapes.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/realization.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/visualize/color.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::BenchWorld;
using bench::file_id;
using bench::median;
using library::Abs;
using library::Frame;
using library::Size;

constexpr int kRects = 10000;
constexpr int kShapes = 200000;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

template <class Out>
compile::CompileResult<Out> compile_text(const std::string& name, const std::string& text) {
  BenchWorld world;
  world.main_id = file_id(name);
  world.sources.emplace(world.main_id.into_raw(), syntax::Source(world.main_id, text));
  auto r = compile::compile<Out>(world);
  if (!r.output) {
    std::fprintf(stderr, "compile failed: %s\n",
                 std::string(r.output.error()[0].message.view()).c_str());
    std::exit(2);
  }
  return r;
}

// The floor: the same frames, each rect's 50pt by 20pt frame with its default stroke,
// placed on A4 bodies with the default block spacing. The empty body flows into nothing,
// so the rect's frame holds its shape alone.
double rect_floor() {
  const auto t0 = Clock::now();
  std::vector<Frame> pages;
  Frame page = Frame::hard(Size{Abs::mm(210), Abs::mm(297)});
  Abs y;
  const Size size{Abs::pt(50), Abs::pt(20)};
  for (int i = 0; i < kRects; ++i) {
    if (y + size.y > Abs::mm(247)) {
      pages.push_back(std::move(page));
      page = Frame::hard(Size{Abs::mm(210), Abs::mm(297)});
      y = Abs::zero();
    }
    Frame rect = Frame::soft(size);
    rect.prepend({},
                 library::FrameItem{library::ShapeItem{
                     library::Shape{library::Geometry::rect(size), std::nullopt,
                                    library::FillRule::NonZero, library::default_fixed_stroke()},
                     library::Span::detached()}});
    page.push_frame({Abs::mm(25), Abs::mm(25) + y}, std::move(rect));
    y += size.y + Abs::pt(13.2);
  }
  pages.push_back(std::move(page));
  const double s = seconds_since(t0);
  if (pages.size() < 2) std::exit(2);
  return s;
}

double shapes_ratio() {
  using library::FixedStroke;
  using library::RelAbs;
  using library::Sides;
  const Size size{Abs::pt(100), Abs::pt(50)};
  const auto paint = [](float r, float b) {
    return library::Paint::solid(
        library::make_color(library::ProcessColor::of(library::ColorVariant::Rgb, r, 0, b, 1)));
  };
  FixedStroke red = library::default_fixed_stroke(), blue = red;
  red.paint = paint(1, 0);
  blue.paint = paint(0, 1);
  blue.thickness = Abs::pt(2);
  const Sides<std::optional<FixedStroke>> per_side{red, blue, red, blue};
  const Sides<std::optional<FixedStroke>> uniform =
      Sides<std::optional<FixedStroke>>::splat(library::default_fixed_stroke());
  const auto rounded = library::Corners<RelAbs>::splat(RelAbs{{}, Abs::pt(6)});
  const std::optional<library::Paint> fill = paint(0.5, 0.5);
  std::size_t sink = 0;
  const auto t0 = Clock::now();
  for (int i = 0; i < kShapes; ++i) {
    Frame f = Frame::soft(size);
    layout::shapes::fill_and_stroke(f, fill, per_side, {}, rounded, library::Span::detached());
    sink += f.item_count();
  }
  const double styled = seconds_since(t0);
  const auto t1 = Clock::now();
  for (int i = 0; i < kShapes; ++i) {
    Frame f = Frame::soft(size);
    layout::shapes::fill_and_stroke(f, fill, uniform, {}, {}, library::Span::detached());
    sink += f.item_count();
  }
  const double plain = seconds_since(t1);
  if (sink == 0) std::exit(2);
  return styled / plain;
}

// Lays a breakable block out over three regions, then asks again for each region as a
// relayout of the composer would, and counts the layouts of its body.
std::size_t g_relayout_layouts = 0;

struct Relayout {
  std::shared_ptr<library::EmptyIntrospector> introspector =
      std::make_shared<library::EmptyIntrospector>();
};

}  // namespace

namespace morvane::library {
template <>
struct Output<Relayout> {
  static constexpr Target target = Target::Paged;
  static SourceResult<Relayout> create(Engine& engine, const Content& content,
                                       const StyleChain& styles) {
    const Content* block = nullptr;
    if (content.is<BlockElem>()) block = &content;
    (void)traverse(content, [&](const Content& c) {
      if (block == nullptr && c.is<BlockElem>()) block = &c;
      return false;
    });
    if (block == nullptr) std::exit(2);
    const layout::MultiChild child{block, styles, {}, {}, false, false, {}};
    Regions regions;
    regions.size = Size{Abs::pt(200), Abs::pt(200)};
    regions.full_height = Abs::pt(200);
    regions.final_height = Abs::pt(200);
    auto first = child.layout(engine, regions);
    if (!first || !first->second) std::exit(2);
    const std::size_t before = layout::child_layouts();
    for (int again = 0; again < 3; ++again) {
      auto same = child.layout(engine, regions);
      if (!same || !same->second) std::exit(2);
      layout::MultiRemainder rest = *same->second;
      while (true) {
        auto next = std::move(rest).layout(engine, regions);
        if (!next) std::exit(2);
        if (!next->second) break;
        rest = std::move(*next->second);
      }
    }
    g_relayout_layouts = layout::child_layouts() - before;
    return Relayout{};
  }
  static const Introspector& introspector(const Relayout& r) { return *r.introspector; }
};
}  // namespace morvane::library

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  (void)compile::routines();

  const auto many = [](const std::string& round, const std::string& line) {
    std::string doc = round;
    for (int i = 0; i < kRects; ++i) doc += line;
    return doc;
  };
  std::vector<double> rects, whole, styled_layout, shapes;
  const bool only_rects = std::getenv("BOXES_ONLY_RECTS") != nullptr;
  const char* only_shapes = std::getenv("BOXES_ONLY_SHAPES");
  const std::string uniform_line = "#rect(fill: gray, stroke: 1pt)\n";
  const std::string sides_line =
      "#rect(fill: gray, radius: 6pt, stroke: (left: red, top: 2pt + blue, "
      "right: red, bottom: 2pt + blue))\n";
  for (int r = 0; r < rounds; ++r) {
    const std::string round = "// round " + std::to_string(r) + "\n";
    if (only_shapes != nullptr) {
      const bool sides = std::string(only_shapes) == "sides";
      (void)compile_text<bench::TimedFlow>("/shapes-" + std::to_string(r) + ".mrv",
                                           many(round, sides ? sides_line : uniform_line));
      continue;
    }
    const std::string plain_rects = many(round, "#rect(width: 50pt, height: 20pt)[]\n");
    (void)compile_text<bench::TimedFlow>("/rects-" + std::to_string(r) + ".mrv", plain_rects);
    const double laid = bench::flow_seconds;
    const double floor = rect_floor();
    rects.push_back(laid / floor);
    // Under a profiler the rect blocks' flow alone is wanted.
    if (only_rects) continue;
    const auto t0 = Clock::now();
    auto out =
        compile_text<layout::PagedDocument>("/whole-" + std::to_string(r) + ".mrv", plain_rects);
    whole.push_back(seconds_since(t0) / floor);
    if (out.output->pages->size() < 2) std::exit(2);

    (void)compile_text<bench::TimedFlow>("/uniform-" + std::to_string(r) + ".mrv",
                                         many(round, uniform_line));
    const double uniform = bench::flow_seconds;
    (void)compile_text<bench::TimedFlow>("/sides-" + std::to_string(r) + ".mrv",
                                         many(round, sides_line));
    styled_layout.push_back(bench::flow_seconds / uniform);
    shapes.push_back(shapes_ratio());
  }
  if (only_shapes != nullptr) return 0;
  if (only_rects) {
    std::printf(
        "layout of 10,000 rect blocks with bodies / building their frames directly: %.2fx "
        "(median of %d)\n",
        median(rects), rounds);
    return 0;
  }
  (void)compile_text<Relayout>(
      "/relayout.mrv", "#block[#rect(height: 150pt) #rect(height: 150pt) #rect(height: 150pt)]");

  std::printf(
      "layout of 10,000 rect blocks with bodies / building their frames directly: %.2fx "
      "(median of %d)\n",
      median(rects), rounds);
  std::printf("... the same as a whole compile (evaluation and realization too): %.2fx\n",
              median(whole));
  std::printf("layout of rounded rectangles stroked per side / of uniformly stroked ones: %.2fx\n",
              median(styled_layout));
  std::printf("... their background and border alone: %.2fx\n", median(shapes));
  std::printf("body layouts when an unchanged breakable block is laid out again: %zu\n",
              g_relayout_layouts);
  return 0;
}
