// Resolving a long table into its cell grid against evaluating the markup that builds its
// children, in the same run; then the same with twice the rows. The table has 100
// columns, a two-row cell at the start of every second row, a line after each pair of
// rows and a fill function called for every cell. Prints:
//   resolve 1000 x 100 table / evaluate its children: 1.20x (median of 5 runs)
//   resolve 2000 rows / 1000 rows: 2.01x (median of 5 runs)
//   floor: fill function once per cell / evaluate its children: 2.05x (median of 5 runs)
// The floor is the least the resolver must do over the children: call the fill function
// for every cell it places (each call evaluated, without a cache entry, as in the
// resolution), nothing else.
// Each round evaluates a new file, so the evaluation is never a memoised hit, and starts
// with empty caches.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "evaluation.hpp"
#include "morvane/eval/eval.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/generated/table.hpp"
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/layout/grid_resolve.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/syntax/source.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::BenchWorld;
using bench::Evaluation;
using bench::file_id;
using bench::median;

std::string table_markup(int rows, int round) {
  return "// round " + std::to_string(round) + "\n" +
         "#let kids = ()\n"
         "#for r in range(" +
         std::to_string(rows / 2) +
         ") {\n"
         "  kids.push(table.cell(rowspan: 2)[#r])\n"
         "  for c in range(198) { kids.push([#c]) }\n"
         "  kids.push(table.hline())\n"
         "}\n"
         "#let t = table(columns: 100, fill: (x, y) => if calc.rem(x + y, 2) == 0 { silver } "
         "else { none }, ..kids)\n";
}

struct Times {
  double evaluate = 0;
  double resolve = 0;
  double floor = 0;
};

// Calls the table's fill function at every cell of its grid, as the resolver must.
bool call_fill(const library::TableElem& table, const library::CellGrid& grid,
               library::Engine& engine, const library::StyleChain& styles) {
  const auto fill = table.get_fill(styles);
  const library::Func* f = fill.as_func();
  if (f == nullptr) return false;
  const std::uint64_t columns = grid.columns_without_gutter();
  for (std::size_t i = 0; i < grid.entries.size(); ++i) {
    if (grid.entries[i].cell() == nullptr) continue;
    std::vector<library::Arg> items;
    items.push_back(
        {f->span, std::nullopt, library::Cast<std::uint64_t>::into(i % columns), f->span});
    items.push_back(
        {f->span, std::nullopt, library::Cast<std::uint64_t>::into(i / columns), f->span});
    if (!library::call_uncached(engine, library::empty_context(), *f,
                                library::Args(f->span, std::move(items))))
      return false;
  }
  return true;
}

// Evaluates the markup, then resolves the table it binds, then (`with_floor`) calls its
// fill function alone; false on failure.
bool measure(const BenchWorld& world, int rows, int round, bool with_floor, Times& out) {
  // A host empties the caches between compilations; the rounds do the same, untimed.
  memo::evict(0);
  const syntax::FileId id =
      file_id("/grid-bench-" + std::to_string(rows) + "-" + std::to_string(round) + ".mrv");
  const syntax::Source source(id, table_markup(rows, round));
  Evaluation run(world);
  const auto t0 = Clock::now();
  auto module = run.evaluate(source);
  const auto t1 = Clock::now();
  if (!module) {
    std::fprintf(stderr, "evaluation failed: %s\n",
                 std::string(module.error()[0].message.view()).c_str());
    return false;
  }
  const library::Binding* b = library::module_scope(*module).get("t");
  const library::Content* table = b != nullptr ? b->value.get_if<library::Content>() : nullptr;
  if (table == nullptr || !table->is<library::TableElem>()) {
    std::fprintf(stderr, "the markup bound no table\n");
    return false;
  }
  library::Engine engine = run.engine();
  const library::StyleChain root;
  const auto t2 = Clock::now();
  auto grid = library::table_to_cellgrid(table->elem_data<library::TableElem>(), table->span(),
                                         engine, root);
  const auto t3 = Clock::now();
  if (!grid) {
    std::fprintf(stderr, "resolution failed: %s\n",
                 std::string(grid.error()[0].message.view()).c_str());
    return false;
  }
  if (round == 0)
    std::printf("%d rows: %zu entries, %zu row borders with lines\n", rows, grid->entries.size(),
                grid->hlines.size());
  out.evaluate = std::chrono::duration<double>(t1 - t0).count();
  out.resolve = std::chrono::duration<double>(t3 - t2).count();
  if (!with_floor) return true;
  // The floor runs on empty caches too, as the resolver did.
  memo::evict(0);
  const auto t4 = Clock::now();
  if (!call_fill(table->elem_data<library::TableElem>(), *grid, engine, root)) {
    std::fprintf(stderr, "the fill function failed\n");
    return false;
  }
  const auto t5 = Clock::now();
  out.floor = std::chrono::duration<double>(t5 - t4).count();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const BenchWorld world;
  std::vector<double> over_eval, doubling, floor;
  std::vector<double> evals, resolves, resolves_double;
  for (int r = 0; r < runs; ++r) {
    Times one, two;
    if (!measure(world, 1000, r, true, one) || !measure(world, 2000, r, false, two)) return 2;
    over_eval.push_back(one.resolve / one.evaluate);
    doubling.push_back(two.resolve / one.resolve);
    floor.push_back(one.floor / one.evaluate);
    evals.push_back(one.evaluate);
    resolves.push_back(one.resolve);
    resolves_double.push_back(two.resolve);
  }
  std::printf("evaluate %8.2f ms  resolve %8.2f ms  resolve twice the rows %8.2f ms\n",
              median(evals) * 1e3, median(resolves) * 1e3, median(resolves_double) * 1e3);
  std::printf("resolve 1000 x 100 table / evaluate its children: %.2fx (median of %d runs)\n",
              median(over_eval), runs);
  std::printf("resolve 2000 rows / 1000 rows: %.2fx (median of %d runs)\n", median(doubling), runs);
  std::printf(
      "floor: fill function once per cell / evaluate its children: %.2fx (median of %d runs)\n",
      median(floor), runs);
  return 0;
}
