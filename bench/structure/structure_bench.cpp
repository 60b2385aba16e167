// The per-render costs of the structure layer: the dialect lookup of an unchanged site
// document (no configuration read), and the anchor and attribute-list passes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quarnel/markdown/parser.hpp"
#include "quarnel/structure/attrs.hpp"
#include "quarnel/structure/outline.hpp"
#include "quarnel/site/dialect_for.hpp"
#include "quarnel/site/site.hpp"

namespace {

namespace fs = std::filesystem;

// A throwaway site on disk: the constructor writes the configuration and one page, and the
// destructor deletes the folder, so each benchmark function works on its own copy.
struct Site {
  fs::path root, page;
  Site() {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable string.
    std::string pattern = (fs::temp_directory_path() / "qnv-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    // Puts the page four folders below the one that holds mkdocs.yml.
    fs::create_directories(root / "docs/a/b/c");
    std::ofstream(root / "mkdocs.yml") << "site_name: Bench\nmarkdown_extensions:\n"
                                          "  - attr_list\n  - pymdownx.tabbed:\n"
                                          "      alternate_style: true\n  - pymdownx.emoji\n";
    page = root / "docs/a/b/c/page.md";
    std::ofstream(page) << "# Page\n";
  }
  ~Site() { fs::remove_all(root); }
};

void DialectForUnchangedSite(benchmark::State& state) {
  Site site;
  // This untimed call does the first lookup, and the load count is taken after it, so any load it
  // causes is not held against the loop.
  quarnel::site::dialect_for(site.page);
  const std::uint64_t loads = quarnel::site::cache::loads();
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::site::dialect_for(site.page));
  // A changed count means the loop measured configuration reads, so the result is reported as an
  // error instead of a time.
  if (quarnel::site::cache::loads() != loads) state.SkipWithError("configuration re-read");
}
BENCHMARK(DialectForUnchangedSite);

void SiteLoad(benchmark::State& state) {
  Site site;
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::site::load(site.root / "mkdocs.yml"));
}
BENCHMARK(SiteLoad);

std::string document() {
  std::string doc;
  for (int i = 0; i < 2000; ++i) {
    // Titles repeat every 50 sections, so each occurs 40 times, while the explicit ids run from s0
    // to s1999 without repeats.
    doc += "## Section " + std::to_string(i % 50) + " {: #s" + std::to_string(i) + " .center }\n\n";
    doc += "Some *text* with [a link](x.md){.md-button} and more words.\n{: .annotate }\n\n";
  }
  return doc;
}

void PlaceListsAndHeadings(benchmark::State& state) {
  const std::string doc = document();
  for (auto _ : state) {
    // Each iteration parses into a new arena, so the passes never meet a tree they have already
    // worked on. Parsing is therefore part of the time; subtract ParseOnly, which reads the same
    // text, to get the cost of the passes.
    quarnel::markdown::Arena arena;
    auto* root = quarnel::markdown::parse(arena, doc, quarnel::markdown::Options{});
    std::vector<quarnel::structure::dialect::Problem> problems;
    quarnel::structure::attrs::place_lists(arena, root, doc, problems);
    benchmark::DoNotOptimize(
        quarnel::structure::outline::headings(root, quarnel::structure::outline::SlugStyle::Site));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(PlaceListsAndHeadings);

void ParseOnly(benchmark::State& state) {
  const std::string doc = document();
  for (auto _ : state) {
    quarnel::markdown::Arena arena;
    benchmark::DoNotOptimize(quarnel::markdown::parse(arena, doc, quarnel::markdown::Options{}));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(ParseOnly);

}  // namespace

BENCHMARK_MAIN();
