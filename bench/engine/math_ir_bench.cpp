// Resolving the equations of a document into math items against realizing their bodies,
// and rows and tables of 2n against n, all in the same run. Prints one line per budget:
//   resolve equations / realize their bodies: 1.20x (median of 5 runs)
//   row of 2n items / n items: 2.00x (median of 5 runs)
//   table of 2n cells / n cells: 2.00x (median of 5 runs)
// The document holds 10,000 inline equations and a display equation of 2,000 aligned rows.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "eval_world.hpp"
#include "evaluation.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/math/ir/resolve.hpp"
#include "morvane/library/realization.hpp"
#include "morvane/syntax/source.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::bench_library;
using bench::BenchWorld;
using bench::Evaluation;
using bench::file_id;
using bench::median;

// The bodies are timed about fourteen times an equation, so the clock read is a visible
// part of what is measured: steady_clock costs about 30 ns a read here, the time-stamp
// counter about 10. Ticks are turned into seconds by the resolve loop's own span.
std::uint64_t ticks() {
#if defined(__x86_64__)
  return __rdtsc();
#else
  return static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
#endif
}

std::string document() {
  std::string text;
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(i);
    text += "Value $x_" + n + "^2 + (a + b)/c - sqrt(y') <= lr(|z|) + sum_(k=0)^n k$ seen.\n\n";
  }
  text += "$ ";
  for (int i = 0; i < 2000; ++i) text += "f(x) & = a x^2 + b x + c, quad x in RR \\\n";
  text += "$\n";
  return text;
}

std::string row(int items) {
  std::string text = "$";
  for (int i = 0; i < items; i += 2) text += "x + ";
  return text + "$\n";
}

std::string table(int cells) {
  std::string text = "$mat(";
  for (int i = 0; i < cells; i += 4) text += "1, 2, 3, 4; ";
  return text + ")$\n";
}

struct Found {
  const library::Content* equation;
  library::StyleChain styles;
};

// Equations with the chains they stand under; paragraphs hold theirs in styled content.
void find(const library::Content& c, const library::StyleChain& styles,
          std::deque<library::StyleChain>& chains, std::vector<Found>& out) {
  if (c.is<library::TagElem>()) return;
  if (c.is<library::EquationElem>()) {
    out.push_back(Found{&c, styles});
    return;
  }
  if (c.is<library::StyledElem>()) {
    const auto& st = c.elem_data<library::StyledElem>();
    chains.push_back(styles);
    find(st.child, chains.back().chain(st.styles), chains, out);
    return;
  }
  struct Ctx {
    const library::StyleChain& styles;
    std::deque<library::StyleChain>& chains;
    std::vector<Found>& out;
  } ctx{styles, chains, out};
  c.elem().table().children(c, &ctx, [](void* p, const library::Content& child) {
    auto* x = static_cast<Ctx*>(p);
    find(child, x->styles, x->chains, x->out);
  });
}

// Realization as the routines table has it, timed: what resolving spends realizing the
// bodies of the equation and of every construct inside it.
decltype(library::Routines::realize) g_realize = nullptr;
std::uint64_t g_realize_ticks = 0;
library::SourceResult<std::vector<library::RealizedPair>> timed_realize(
    library::RealizationKind kind, library::Engine& engine, library::SplitLocator& locator,
    library::Arenas& arenas, const library::Content& content, const library::StyleChain& styles) {
  const std::uint64_t t0 = ticks();
  auto r = g_realize(kind, engine, locator, arenas, content, styles);
  g_realize_ticks += ticks() - t0;
  return r;
}

const library::Library& timed_library() {
  static const library::Library lib = [] {
    library::Library l = bench_library();
    g_realize = l.routines.realize;
    l.routines.realize = timed_realize;
    return l;
  }();
  return lib;
}

struct Timing {
  double realize = 0;
  double resolve = 0;
  std::size_t equations = 0;
};

// Realizes the document, then resolves every equation, timing the whole against the
// realization of the bodies inside it; false when anything failed.
bool measure(const BenchWorld& world, const std::string& text, const std::string& name, Timing& t) {
  const library::Library& lib = bench_library();
  const syntax::Source source(file_id(name), text);
  Evaluation run(world);
  auto module = run.evaluate(source);
  if (!module) return false;
  const library::Content content = library::module_content(std::move(*module));
  library::Engine engine = run.engine();
  library::SplitLocator locator;
  library::DocumentInfo info;
  const library::StyleChain root;
  library::Arenas arenas;
  auto pairs = lib.routines.realize(library::RealizationKind{library::RealizeDocument{&info}},
                                    engine, locator, arenas, content, root);
  if (!pairs) return false;
  std::deque<library::StyleChain> chains;
  std::vector<Found> found;
  for (const auto& p : *pairs) find(*p.content, p.styles, chains, found);
  t.equations = found.size();
  library::Engine timed(memo::Tracked<library::World>(run.world), &timed_library(),
                        memo::Tracked<library::Introspector>(run.none),
                        memo::Tracked<library::Traced>(run.traced), run.tracked_sink,
                        library::Route());
  g_realize_ticks = 0;
  const auto t0 = Clock::now();
  const std::uint64_t k0 = ticks();
  for (const Found& f : found) {
    library::Arenas a;
    auto item = library::math::ir::resolve_equation(*f.equation, timed, library::Locator::root(), a,
                                                    f.styles);
    if (!item) return false;
  }
  const std::uint64_t k1 = ticks();
  const auto t1 = Clock::now();
  t.resolve = std::chrono::duration<double>(t1 - t0).count();
  t.realize =
      k1 > k0 ? t.resolve * static_cast<double>(g_realize_ticks) / static_cast<double>(k1 - k0) : 0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string doc = document();
  const std::string row_n = row(20000), row_2n = row(40000);
  const std::string table_n = table(20000), table_2n = table(40000);
  const BenchWorld world;
  std::vector<double> ratios, rows, tables;
  for (int r = 0; r < runs; ++r) {
    const std::string tag = std::to_string(r);
    Timing d, rn, r2n, tn, t2n;
    // Each row and table is resolved once untimed just before: otherwise whichever case
    // first grows the heap past what the allocator kept pays the fresh pages alone, and
    // the ratio measures the order of the cases rather than how resolving scales.
    const auto warmed = [&](const std::string& text, const std::string& name, Timing& t) {
      Timing warm;
      return measure(world, text, name + "-warm.mrv", warm) &&
             measure(world, text, name + ".mrv", t);
    };
    if (!measure(world, doc, "/math-ir-doc-" + tag + ".mrv", d) ||
        !warmed(row_n, "/math-ir-row-n-" + tag, rn) ||
        !warmed(row_2n, "/math-ir-row-2n-" + tag, r2n) ||
        !warmed(table_n, "/math-ir-table-n-" + tag, tn) ||
        !warmed(table_2n, "/math-ir-table-2n-" + tag, t2n)) {
      std::fprintf(stderr, "a document failed to evaluate, realize or resolve\n");
      return 2;
    }
    if (r == 0) {
      std::printf("%zu equations; realize bodies %.2f ms, resolve %.2f ms\n", d.equations,
                  d.realize * 1e3, d.resolve * 1e3);
    }
    ratios.push_back(d.resolve / d.realize);
    rows.push_back(r2n.resolve / rn.resolve);
    tables.push_back(t2n.resolve / tn.resolve);
  }
  std::printf("resolve equations / realize their bodies: %.2fx (median of %d runs)\n",
              median(ratios), runs);
  std::printf("row of 2n items / n items: %.2fx (median of %d runs)\n", median(rows), runs);
  std::printf("table of 2n cells / n cells: %.2fx (median of %d runs)\n", median(tables), runs);
  return 0;
}
