// Trees of an index at the document cap (5,000 documents in eight levels of folders):
// automatic with and without a site, and a navigation with the full glob budget.

#include <benchmark/benchmark.h>

#include <string>

#include "quarnel/folder/book.hpp"
#include "quarnel/folder/tree.hpp"
#include "quarnel/folder/workspace.hpp"

namespace {

using quarnel::folder::DocEntry;
using quarnel::folder::Workspace;
namespace site = quarnel::site;

// 5,000 documents: ten per folder, folders eight levels deep with a fan-out of about three.
Workspace full_index() {
  Workspace ws;
  ws.root = ws.scan_root = "/srv/docs";
  for (int i = 0; i < 5000; ++i) {
    std::string rel;
    int folder = i / 10;
    for (int level = 0; level < 8 && folder > 0; ++level, folder /= 3) {
      rel += "part-" + std::to_string(folder % 3) + "/";
    }
    rel += (i % 10 == 0 ? "index" : "page-" + std::to_string(i)) + std::string(".md");
    DocEntry e;
    e.path = ws.scan_root / rel;
    e.rel = rel;
    e.title = "Page number " + std::to_string((i * 7919) % 5000);
    ws.docs.emplace(e.path, std::move(e));
  }
  return ws;
}

void Automatic(benchmark::State& state) {
  Workspace ws = full_index();
  if (state.range(0) != 0) ws.site = site::Site{};
  for (auto _ : state) benchmark::DoNotOptimize(ws.tree());
}
BENCHMARK(Automatic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void NavigationWithGlobs(benchmark::State& state) {
  Workspace ws = full_index();
  site::Site s;
  s.docs_dir = ws.scan_root;
  s.nav.emplace();
  for (int i = 0; i < 200; ++i) {
    s.nav->push_back({site::NavItem::Kind::Glob,
                      std::nullopt,
                      "part-" + std::to_string(i % 3) + "/**/page-" + std::to_string(i) + "*.md",
                      {}});
  }
  s.nav->push_back({site::NavItem::Kind::Page, "Home", "index.md", {}});
  ws.site = std::move(s);
  for (auto _ : state) benchmark::DoNotOptimize(ws.tree());
}
BENCHMARK(NavigationWithGlobs)->Unit(benchmark::kMillisecond);

void ReadingOrderAndBook(benchmark::State& state) {
  Workspace ws = full_index();
  for (auto _ : state) {
    ws.refresh_order();
    benchmark::DoNotOptimize(ws.book_sources());
  }
}
BENCHMARK(ReadingOrderAndBook)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
