// Evaluating and realizing a numbered list of 100,000 items (explicit numbers, reversed,
// the pattern "1.a)") with every item's number computed as numbered-list layout does,
// against the same items as a bullet list with its marker resolved, in the same run,
// interleaved. Prints one line per budget:
//   numbered list / bullet list: 1.10x (median of 5 runs)
// and how many numbers one pass computed. Each round evaluates a new file, so the
// evaluation is never a memoised hit.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "evaluation.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/eval/eval.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/model/enum.hpp"
#include "morvane/library/model/list.hpp"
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

constexpr int kItems = 100000;

std::string numbered() {
  std::string text = "#set enum(reversed: true, numbering: \"1.a)\")\n";
  for (int i = 0; i < kItems; ++i) text += std::to_string(kItems - i) + ". item\n";
  return text;
}

std::string bulleted() {
  std::string text;
  for (int i = 0; i < kItems; ++i) text += "- item\n";
  return text;
}

// Seconds to evaluate, realize and resolve the markers or numbers of the text as a new
// file; negative on failure. `computed` receives how many numbers were computed.
double run_once(const std::string& text, const std::string& name, std::size_t& computed) {
  const BenchWorld world;
  const library::Library& lib = bench_library();
  const syntax::Source source(file_id(name), text);
  const auto t0 = Clock::now();
  Evaluation run(world);
  auto module = run.evaluate(source);
  if (!module) return -1;
  const library::Content content = library::module_content(std::move(*module));
  library::Engine engine = run.engine();
  library::SplitLocator locator;
  library::DocumentInfo info;
  const library::StyleChain root;
  library::Arenas arenas;
  auto realized = lib.routines.realize(library::RealizationKind{library::RealizeDocument{&info}},
                                       engine, locator, arenas, content, root);
  if (!realized) return -1;
  bool found = false;
  // The paged rules show a list as a block that lays it out.
  const auto list_in = [](const library::Content& top) -> const library::Content* {
    if (top.is<library::EnumElem>() || top.is<library::ListElem>()) return &top;
    if (!top.is<library::BlockElem>()) return nullptr;
    const auto& b = top.elem_data<library::BlockElem>().body;
    if (!b || !*b) return nullptr;
    if (const auto* multi = std::get_if<library::BlockMultiCallback>(&(*b)->v))
      return &multi->captured;
    if (const auto* single = std::get_if<library::BlockSingleCallback>(&(*b)->v))
      return &single->captured;
    return nullptr;
  };
  for (const auto& pair : *realized) {
    const library::Content* in = list_in(*pair.content);
    if (in == nullptr || !(in->is<library::EnumElem>() || in->is<library::ListElem>())) continue;
    const library::Content& c = *in;
    if (c.is<library::EnumElem>()) {
      auto numbers = library::enum_item_numbers(engine, c.elem_data<library::EnumElem>(),
                                                pair.styles, c.span());
      if (!numbers || numbers->shown.size() != static_cast<std::size_t>(kItems)) return -1;
      computed = numbers->shown.size();
      found = true;
    } else if (c.is<library::ListElem>()) {
      const auto& list = c.elem_data<library::ListElem>();
      if (list.children.size() != static_cast<std::size_t>(kItems)) return -1;
      auto marker = list.get_marker(pair.styles)
                        .resolve(engine, pair.styles, library::ListElem::get_depth(pair.styles).v);
      if (!marker) return -1;
      found = true;
    }
  }
  if (!found) return -1;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string enum_text = numbered();
  const std::string list_text = bulleted();
  std::vector<double> enum_times, list_times;
  std::size_t computed = 0;
  for (int r = 0; r < runs; ++r) {
    std::size_t unused = 0;
    const double l = run_once(list_text, "/list-" + std::to_string(r) + ".mrv", unused);
    const double e = run_once(enum_text, "/enum-" + std::to_string(r) + ".mrv", computed);
    if (l < 0 || e < 0) {
      std::fprintf(stderr, "a list failed to evaluate, realize or number\n");
      return 2;
    }
    list_times.push_back(l);
    enum_times.push_back(e);
  }
  const double e = median(enum_times), l = median(list_times);
  std::printf("numbered %8.2f ms  bullet %8.2f ms\n", e * 1e3, l * 1e3);
  std::printf("numbers computed in one pass: %zu for %d items\n", computed, kItems);
  std::printf("numbered list / bullet list: %.2fx (median of %d runs)\n", e / l, runs);
  return 0;
}
