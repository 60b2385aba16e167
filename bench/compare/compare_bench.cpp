// Comparing two versions of a 1 MB document with a tenth of its blocks changed, next to
// `git diff --no-index --word-diff` of the same two files in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "quarnel/history/compare.hpp"
#include "quarnel/render/render.hpp"

namespace fs = std::filesystem;
using namespace quarnel;

namespace {

struct Versions {
  fs::path dir;
  std::string old_text, new_text;
  ~Versions() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Headings, paragraphs, lists and code in turn, about 1 MB; every tenth block differs.
std::string document(bool changed) {
  std::string out;
  for (int i = 0; out.size() < 1'000'000; ++i) {
    const std::string n = std::to_string(i);
    const std::string edit = changed && i % 10 == 3 ? " (revised in this version)" : "";
    switch (i % 4) {
      case 0:
        out += "## Section " + n + edit + "\n\n";
        break;
      case 1:
        out += "Paragraph " + n + " says *something* about the [topic](https://example.org/" + n +
               ") at some length, so that the line wraps" + edit +
               ".\nA second line follows it.\n\n";
        break;
      case 2:
        out += "- item one of " + n + "\n- item two" + edit + "\n- item three\n\n";
        break;
      default:
        out += "```\ncode block " + n + edit + "\nint x = " + n + ";\n```\n\n";
        break;
    }
  }
  return out;
}

const Versions& versions() {
  static const Versions v = [] {
    Versions out;
    out.dir = fs::temp_directory_path() / ("quarnel-compare-bench-" + std::to_string(::getpid()));
    fs::create_directories(out.dir);
    out.old_text = document(false);
    out.new_text = document(true);
    std::ofstream(out.dir / "old.md", std::ios::binary) << out.old_text;
    std::ofstream(out.dir / "new.md", std::ios::binary) << out.new_text;
    return out;
  }();
  return v;
}

void BM_CompareVersions(benchmark::State& state) {
  const Versions& v = versions();
  for (auto _ : state) {
    auto c = history::compare_versions(v.old_text, v.new_text, std::nullopt);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * (v.old_text.size() + v.new_text.size())));
}
BENCHMARK(BM_CompareVersions)->Unit(benchmark::kMillisecond)->UseRealTime();

// One of the two renders, to show where the comparison's time goes.
void BM_RenderOne(benchmark::State& state) {
  const Versions& v = versions();
  for (auto _ : state) {
    auto r = render::render(v.new_text);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RenderOne)->Unit(benchmark::kMillisecond)->UseRealTime();

// The block comparison alone, on the two renders' blocks.
void BM_CompareBlocks(benchmark::State& state) {
  const Versions& v = versions();
  const auto a = render::render(v.old_text).blocks;
  const auto b = render::render(v.new_text).blocks;
  for (auto _ : state) {
    auto c = history::compare_blocks(a, b);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_CompareBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GitWordDiff(benchmark::State& state) {
  const Versions& v = versions();
  const std::string command = "git diff --no-index --word-diff '" + (v.dir / "old.md").string() +
                              "' '" + (v.dir / "new.md").string() + "' > /dev/null";
  for (auto _ : state) {
    // Exit status 1 means the files differ, which they do.
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) state.SkipWithError("git failed");
  }
}
BENCHMARK(BM_GitWordDiff)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
