// Grid layout against its floor, in the same run. Prints:
//   layout of a 10,000 x 5 table with two auto columns / its cell bodies as blocks: 1.90x
//   layouts of an auto-column cell while its columns are sized: 1.00 per cell
//   last 100 of 200 pages of a table with a repeating header / the first 100: 1.02x
//   line and fill insertions per region frame: 1.00
// Layout is timed on realized content: the flow of the page body over A4 regions. Each
// round compiles a new file, so nothing is a memoised hit from an earlier round.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "timed_flow.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/layout/grid.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/realization.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::BenchWorld;
using bench::file_id;
using bench::median;
using library::Abs;
using library::Size;

constexpr int kRows = 10000;
constexpr int kCols = 5;

template <class Out>
void compile_text(const std::string& name, const std::string& text) {
  BenchWorld world;
  world.main_id = file_id(name);
  world.sources.emplace(world.main_id.into_raw(), syntax::Source(world.main_id, text));
  auto r = compile::compile<Out>(world);
  if (!r.output) {
    std::fprintf(stderr, "compile failed: %s\n",
                 std::string(r.output.error()[0].message.view()).c_str());
    std::exit(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  (void)compile::routines();
  // Cells of two widths, so the two auto columns have something to measure.
  const std::string body = "rect(width: 20pt, height: 8pt), rect(width: 30pt, height: 8pt), ";
  std::string cells;
  for (int i = 0; i < kRows * kCols / 2; ++i) cells += body;
  std::string blocks;
  for (int i = 0; i < kRows * kCols / 2; ++i)
    blocks += "#block(rect(width: 20pt, height: 8pt))\n#block(rect(width: 30pt, height: 8pt))\n";
  // Cells that differ between the two tables, so the longer one is no memoised hit.
  const auto header_table = [](int rows, const char* cell) {
    std::string t = "#table(columns: (1fr, 1fr), rows: 20pt, table.header[H][H], ";
    for (int i = 0; i < rows; ++i) t = t + cell + ", " + cell + ", ";
    return t + ")\n";
  };

  std::vector<double> table_ratio, growth;
  double measured_per_auto_cell = 0;
  double insertions_per_region = 0;
  for (int r = 0; r < rounds; ++r) {
    const std::string round = "// round " + std::to_string(r) + "\n";
    const std::size_t cells_before = layout::grid::column_measurements_on_this_thread();
    compile_text<bench::TimedFlow>(
        "/table-" + std::to_string(r) + ".mrv",
        round + "#table(columns: (auto, 1fr, auto, 1fr, 50pt), stroke: none, " + cells + ")\n");
    const double table = bench::flow_seconds;
    const std::size_t measured = layout::grid::column_measurements_on_this_thread() - cells_before;
    measured_per_auto_cell = static_cast<double>(measured) / (2.0 * kRows);
    insertions_per_region = 0;
    compile_text<bench::TimedFlow>("/blocks-" + std::to_string(r) + ".mrv", round + blocks);
    table_ratio.push_back(table / bench::flow_seconds);

    // A region holds 35 rows of 20pt below the header: 3,465 rows make 100 pages.
    const std::size_t before_pages = layout::grid::grid_line_insertions_on_this_thread();
    compile_text<bench::TimedFlow>("/pages100-" + std::to_string(r) + ".mrv",
                                   round + header_table(3465, "rect(height: 1pt)"));
    const double first = bench::flow_seconds;
    const std::size_t regions100 = bench::flow_frames;
    const std::size_t inserted100 =
        layout::grid::grid_line_insertions_on_this_thread() - before_pages;
    insertions_per_region = static_cast<double>(inserted100) / static_cast<double>(regions100);
    compile_text<bench::TimedFlow>("/pages200-" + std::to_string(r) + ".mrv",
                                   round + header_table(6930, "rect(height: 2pt)"));
    const double both = bench::flow_seconds;
    growth.push_back((both - first) / first);
  }
  std::printf(
      "layout of a 10,000 x 5 table with two auto columns / its cell bodies as blocks: %.2fx "
      "(median of %d)\n",
      median(table_ratio), rounds);
  std::printf("layouts of an auto-column cell while its columns are sized: %.2f per cell\n",
              measured_per_auto_cell);
  std::printf("last 100 of 200 pages of a table with a repeating header / the first 100: %.2fx\n",
              median(growth));
  std::printf("line and fill insertions per region frame: %.2f\n", insertions_per_region);
  return 0;
}
