// Laying out inline equations against the same characters as plain paragraph text, and
// a second compile of the unchanged document against the first, all in the same run.
// Both documents are set in Latin Modern Math. Prints:
//   10,000 inline equations / their characters as text: 1.40x (median of 5)
//   second compile of the equations / first: 0.0200x (median of 5)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/devworld/dev_world.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/memo/evict.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::median;

constexpr const char* kFonts = "/usr/share/texmf/fonts/opentype/public/lm-math";

std::string document(bool math) {
  std::string text =
      "#set text(font: \"Latin Modern Math\")\n"
      "#show math.equation: set text(font: \"Latin Modern Math\")\n";
  for (int i = 0; i < 10000; ++i) {
    text += math ? "$a + b = c$ " : "a + b = c ";
    if (i % 50 == 49) text += "\n\n";
  }
  return text;
}

std::unique_ptr<devworld::DevWorld> world_of(const std::string& source, const std::string& name) {
  // The documents' folder goes when the benchmark ends.
  struct Folder {
    std::filesystem::path path;
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder{std::filesystem::temp_directory_path() /
                             ("morvane_math_layout_bench_" + std::to_string(::getpid()))};
  const auto& dir = folder.path;
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name) << source;
  devworld::DevWorldOptions options;
  options.root = dir;
  options.main = "/" + name;
  options.fonts = {kFonts};
  auto w = devworld::DevWorld::create(std::move(options));
  if (!w) {
    std::fprintf(stderr, "no world\n");
    std::exit(1);
  }
  return std::move(*w);
}

double seconds_of(devworld::DevWorld& world) {
  const auto t0 = Clock::now();
  auto r = compile::compile<layout::PagedDocument>(world);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!r.output) {
    std::fprintf(stderr, "compile failed\n");
    std::exit(1);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (!std::filesystem::exists(kFonts)) {
    std::printf("skipped: %s is missing (fonts-lmodern)\n", kFonts);
    return 0;
  }
  (void)compile::routines();
  auto math = world_of(document(true), "math.mrv");
  auto text = world_of(document(false), "text.mrv");
  std::vector<double> layout, again;
  for (int i = 0; i < rounds; ++i) {
    memo::evict(0);
    const double t = seconds_of(*text);
    memo::evict(0);
    const double m = seconds_of(*math);
    const double second = seconds_of(*math);
    layout.push_back(m / t);
    again.push_back(second / m);
  }
  std::printf("10,000 inline equations / their characters as text: %.2fx (median of %d)\n",
              median(layout), rounds);
  // A second compile hits the caches and costs a few hundredths of a per cent of the first;
  // two decimals would print it as zero.
  std::printf("second compile of the equations / first: %.4fx (median of %d)\n", median(again),
              rounds);
  return 0;
}
