// The last change of a document in a 20,000-commit history, next to `git log -1 -- doc`,
// in a repository without a commit graph and in a copy with one holding changed-path Bloom
// filters (`git commit-graph write --reachable --changed-paths`). The repository is made
// once with git fast-import: 200 files in 10 folders, one of them changed per commit, and
// the document itself changed only in commit 50, so both walks go through almost the whole
// history.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "quarnel/history/git.hpp"
#include "quarnel/history/git_versions.hpp"

namespace fs = std::filesystem;
using namespace quarnel;

namespace {

constexpr int kCommits = 20000;

// Removes the generated repository when the benchmark ends.
struct Scratch {
  fs::path dir;
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const fs::path& repository() {
  static const Scratch scratch{[] {
    const fs::path d =
        fs::temp_directory_path() / ("quarnel-history-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::ofstream out(d / "stream", std::ios::binary);
    for (int i = 1; i <= kCommits; ++i) {
      out << "commit refs/heads/main\nmark :" << i << "\ncommitter Carl <c@example.org> "
          << (1600000000 + i) << " +0000\ndata 7\ncommit\n";
      if (i > 1) out << "from :" << (i - 1) << "\n";
      if (i == 1 || i == 50) {
        const std::string text = "# The document, version " + std::to_string(i) + "\n";
        out << "M 100644 inline doc.md\ndata " << text.size() << "\n" << text << "\n";
      }
      const int file = i % 200;
      const std::string text =
          "file " + std::to_string(file) + " at commit " + std::to_string(i) + "\n";
      out << "M 100644 inline folder" << file % 10 << "/file" << file << ".md\ndata " << text.size()
          << "\n"
          << text << "\n";
    }
    out.close();
    const std::string cd = "cd '" + d.string() + "' && ";
    if (std::system(
            (cd +
             "git init -q -b main && git fast-import --quiet < stream && git checkout -q -f main && "
             "git clone -q --no-local . filtered && cd filtered && "
             "git commit-graph write --reachable --changed-paths")
                .c_str()) != 0)
      std::abort();
    return d;
  }()};
  return scratch.dir;
}

// The plain repository, or its copy with changed-path filters.
fs::path repository(bool filters) { return filters ? repository() / "filtered" : repository(); }

void BM_LastChangeIn(benchmark::State& state) {
  const fs::path dir = repository(state.range(0) != 0);
  for (auto _ : state) {
    auto repo = history::open(dir);
    const auto head = history::head_commit(dir);
    history::ObjectId id{};
    for (std::size_t i = 0; i < id.size(); ++i)
      id[i] = static_cast<std::uint8_t>(std::stoi(head->substr(2 * i, 2), nullptr, 16));
    auto change = history::last_change_in(*repo, id, "doc.md");
    benchmark::DoNotOptimize(change);
  }
}
BENCHMARK(BM_LastChangeIn)->ArgName("filters")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LastChange(benchmark::State& state) {
  const fs::path doc = repository(state.range(0) != 0) / "doc.md";
  for (auto _ : state) {
    auto change = history::last_change(doc);
    if (!change) state.SkipWithError("no last change");
    benchmark::DoNotOptimize(change);
  }
}
BENCHMARK(BM_LastChange)->ArgName("filters")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GitLog(benchmark::State& state) {
  const std::string command = "git -C '" + repository(state.range(0) != 0).string() +
                              "' log -1 --format=%H -- doc.md > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("git failed");
}
BENCHMARK(BM_GitLog)->ArgName("filters")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
