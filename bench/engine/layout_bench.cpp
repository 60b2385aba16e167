// Page and flow layout against their floors, in the same run. Lines of paragraphs are
// prebuilt frames handed out by a stand-in paragraph layout, so the flow is measured
// and not the line breaking. Prints:
//   flow of 20,000 lines / copying them into pages: 2.25x (median of 5)
//   500 page runs, 8 workers / 1 worker: 0.583
//   second compile of 200 pages / first: 0.017
//   page runs laid out again after editing one of 200: 1
// Each round compiles new files (the round is in the text), so nothing is a memoised hit
// from an earlier round, except where the reuse itself is measured.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/parallel/pool.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::BenchWorld;
using bench::file_id;
using bench::median;
using library::Abs;
using library::Frame;
using library::Size;

constexpr std::size_t kLines = 20000;
constexpr int kRuns = 500;
constexpr int kPages = 200;

// Lines 12 pt high, one item each, as shaped text would give them.
std::vector<Frame> make_lines(std::size_t n) {
  std::vector<Frame> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Frame f = Frame::soft(Size{Abs::pt(400), Abs::pt(12)});
    f.push({}, library::FrameItem{
                   library::LinkItem{library::Destination{library::Location{}}, Size{}}});
    out.push_back(std::move(f));
  }
  return out;
}

std::vector<Frame>& prebuilt() {
  static std::vector<Frame> lines = make_lines(kLines);
  return lines;
}

std::size_t g_lines_per_par = kLines;
// Whether each paragraph gets lines of its own, as a paragraph layout makes them. Copies
// of one set of prebuilt lines share their items, so parallel page runs would all count
// references on the same few objects, which no real document does.
bool g_fresh_lines = false;

library::SourceResult<std::vector<Frame>> prebuilt_lines(library::Engine&, const library::Content&,
                                                         const library::Locator&,
                                                         const library::StyleChain&, library::Size,
                                                         bool, layout::ParagraphPlace) {
  if (g_fresh_lines) return make_lines(g_lines_per_par);
  const auto& all = prebuilt();
  return std::vector<Frame>(all.begin(),
                            all.begin() + static_cast<std::ptrdiff_t>(g_lines_per_par));
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Compiled {
  double seconds = 0;
  std::size_t pages = 0;
};

Compiled compile_text(const std::string& name, const std::string& text) {
  BenchWorld world;
  world.main_id = file_id(name);
  world.sources.emplace(world.main_id.into_raw(), syntax::Source(world.main_id, text));
  const auto t0 = Clock::now();
  auto r = compile::compile<layout::PagedDocument>(world);
  Compiled out{seconds_since(t0), 0};
  if (!r.output) {
    std::fprintf(stderr, "compile failed: %s\n",
                 std::string(r.output.error()[0].message.view()).c_str());
    std::exit(2);
  }
  out.pages = r.output->pages->size();
  return out;
}

// The floor of the flow: the same frames copied into A4 bodies, 47 to a page.
double copy_floor() {
  const auto t0 = Clock::now();
  std::vector<Frame> pages;
  const auto& lines = prebuilt();
  Frame page = Frame::hard(Size{Abs::mm(210), Abs::mm(297)});
  Abs y;
  for (const Frame& line : lines) {
    if (y + line.height() > Abs::mm(247)) {
      pages.push_back(std::move(page));
      page = Frame::hard(Size{Abs::mm(210), Abs::mm(297)});
      y = Abs::zero();
    }
    page.push_frame({Abs::mm(25), Abs::mm(25) + y}, line);
    y += line.height() + Abs::pt(7.15);
  }
  pages.push_back(std::move(page));
  const double s = seconds_since(t0);
  if (pages.size() < 2) std::exit(2);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  (void)compile::routines();
  layout::set_paragraph_layouter(prebuilt_lines);
  (void)prebuilt();

  // The pools live through every round, as the programs' shared pool does: workers made
  // afresh each round would start on empty heaps and fault in their memory again.
  parallel::Pool one(1), eight(8);
  std::vector<double> flow, workers, reuse;
  std::size_t relaid = 0;
  for (int r = 0; r < rounds; ++r) {
    const std::string round = "// round " + std::to_string(r) + "\n";

    g_lines_per_par = kLines;
    const Compiled lines = compile_text("/flow-" + std::to_string(r) + ".mrv", round + "Text\n");
    flow.push_back(lines.seconds / copy_floor());

    // 500 runs of 400 lines each, on one worker (the calling thread alone) and on eight.
    g_lines_per_par = 400;
    g_fresh_lines = true;
    std::string runs = round;
    for (int i = 0; i < kRuns; ++i) runs += "Run " + std::to_string(i) + "\n#pagebreak()\n";
    double t[2];
    for (int k = 0; k < 2; ++k) {
      memo::evict(0);  // both counts lay every run out
      layout::set_page_run_pool(k == 0 ? &one : &eight);
      t[k] = compile_text("/runs-" + std::to_string(r) + "-" + std::to_string(k) + ".mrv", runs)
                 .seconds;
      layout::set_page_run_pool(nullptr);
    }
    g_fresh_lines = false;
    workers.push_back(t[1] / t[0]);
    if (std::getenv("LAYOUT_BENCH_VERBOSE"))
      std::printf("page runs: %.3fs on 1 worker, %.3fs on 8\n", t[0], t[1]);

    // 200 pages, compiled twice unchanged, then with one run edited.
    g_lines_per_par = 40;
    std::string doc = round, edited = round;
    for (int i = 0; i < kPages; ++i) {
      const std::string page = "Page " + std::to_string(i) + "\n#pagebreak()\n";
      doc += page;
      edited += i == kPages / 2 ? "Edited page\n#pagebreak()\n" : page;
    }
    const std::string name = "/pages-" + std::to_string(r) + ".mrv";
    const double first = compile_text(name, doc).seconds;
    const double second = compile_text(name, doc).seconds;
    reuse.push_back(second / first);
    const std::size_t before = layout::page_runs_laid_out();
    (void)compile_text(name, edited);
    relaid = layout::page_runs_laid_out() - before;
  }
  std::printf("flow of 20,000 lines / copying them into pages: %.2fx (median of %d)\n",
              median(flow), rounds);
  std::printf("500 page runs, 8 workers / 1 worker: %.3f\n", median(workers));
  std::printf("second compile of 200 pages / first: %.3f\n", median(reuse));
  std::printf("page runs laid out again after editing one of 200: %zu\n", relaid);
  return 0;
}
