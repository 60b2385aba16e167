// Reading a large site configuration, ordering paths, hashing contents and taking stamps.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "quarnel/util/paths.hpp"
#include "quarnel/util/siphash.hpp"
#include "quarnel/site/site.hpp"
#include "quarnel/site/stamps.hpp"

namespace {

namespace fs = std::filesystem;

// A navigation of nested sections close to the 256 KiB the loader reads at most.
std::string big_config() {
  std::string yaml =
      "site_name: Handbook\nmarkdown_extensions:\n  - toc:\n      permalink: true\n"
      "  - pymdownx.superfences\nnav:\n";
  // The size is tested only before a part is added, so the text can end past 240 * 1024 = 245,760
  // bytes by up to one part. A part is under 700 bytes, which leaves the result well below 256
  // KiB.
  for (int part = 0; yaml.size() < 240 * 1024; ++part) {
    yaml += "  - Part " + std::to_string(part) + ":\n";
    for (int page = 0; page < 20; ++page) {
      yaml += "    - Page " + std::to_string(page) + ": part" + std::to_string(part) + "/page" +
              std::to_string(page) + ".md\n";
    }
    yaml += "    - part" + std::to_string(part) + "/extra/*.md\n";
  }
  return yaml;
}

void ParseLargeYamlConfig(benchmark::State& state) {
  const std::string yaml = big_config();
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::site::parse_yaml(yaml));
  // Counts the whole text once per iteration, so the report gives bytes per second as well as
  // time.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * yaml.size()));
}
BENCHMARK(ParseLargeYamlConfig);

std::vector<fs::path> index_paths() {
  std::vector<fs::path> out;
  // The fixed seed gives the same list on every call, so both sort benchmarks order identical
  // input.
  std::mt19937 rng(7);
  for (int i = 0; i < 5000; ++i) {
    // The 40 sections and 30 chapters make up to 1,200 folders, about four pages in each. Every
    // path shares a long prefix, so comparisons are decided late, and the running page number
    // keeps all keys distinct.
    out.push_back("/home/reader/projects/handbook/docs/section-" + std::to_string(rng() % 40) +
                  "/chapter-" + std::to_string(rng() % 30) + "/page-" + std::to_string(i) + ".md");
  }
  return out;
}

// Sorting the index's 5,000 keys in the workspace's order, against std::filesystem's own.
void SortPathsComponentWise(benchmark::State& state) {
  const std::vector<fs::path> paths = index_paths();
  for (auto _ : state) {
    // Sorting works in place, so each iteration needs a fresh unsorted copy; otherwise every pass
    // after the first would sort sorted input. The copy is timed too, equally in both sort
    // benchmarks.
    std::vector<fs::path> copy = paths;
    std::sort(copy.begin(), copy.end(), quarnel::util::paths::Less{});
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(SortPathsComponentWise);

void SortPathsStdFilesystem(benchmark::State& state) {
  const std::vector<fs::path> paths = index_paths();
  for (auto _ : state) {
    std::vector<fs::path> copy = paths;
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(SortPathsStdFilesystem);

void SipHash13(benchmark::State& state) {
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::util::siphash::hash13(0, 0, bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
// Each Arg becomes state.range(0), the input length: 64 bytes, 64 KiB and 2 MiB.
BENCHMARK(SipHash13)->Arg(64)->Arg(64 * 1024)->Arg(2 * 1024 * 1024);

void StampOfAFile(benchmark::State& state) {
  // The process id in the name keeps benchmark processes running at the same time off each other's
  // file.
  const fs::path file =
      fs::temp_directory_path() / ("qnv-stamp-bench-" + std::to_string(::getpid()));
  // The temporary stream closes at the end of this statement, so the byte is written before the
  // first stamp is taken.
  std::ofstream(file) << "x";
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::site::FileStamp::of(file));
  fs::remove(file);
}
BENCHMARK(StampOfAFile);

}  // namespace

BENCHMARK_MAIN();
