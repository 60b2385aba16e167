// The PDF export of a document in one process: a cold compile and export, the share of
// the export in it, and a compile and export again after one paragraph changed.
//
// usage: morvane-pdf-recompile-bench FOLDER MAIN FONT_DIR PARAGRAPH NEW_PARAGRAPH
//            [--again N] [OUT.pdf]
// FOLDER/MAIN must contain PARAGRAPH once; it is restored afterwards. OUT.pdf, when
// given, gets the recompiled file, to compare with a fresh compile of the edited text.
// --again N makes N more edits after the first, each a new word in the paragraph, and
// prints the time of each recompile: a process that keeps editing should not slow down.
// Between those edits the caches drop what the last compiles left unused.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "morvane/compile/compile.hpp"
#include "morvane/devworld/dev_world.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/pdf/pdf.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// How many compiles an unused cache entry outlives between repeated edits.
constexpr std::size_t kKeptCompiles = 3;
double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
void write(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Compile and export; false on failure.
bool once(morvane::devworld::DevWorld& world, double& compile_s, double& pdf_s, std::size_t& pages,
          std::size_t& size, const char* out = nullptr) {
  namespace pdf = morvane::pdf;
  const auto t0 = Clock::now();
  auto result = morvane::compile::compile<morvane::layout::PagedDocument>(world);
  const auto t1 = Clock::now();
  if (!result.output) {
    for (const auto& e : result.output.error())
      std::fprintf(stderr, "error: %s\n", std::string(e.message.view()).c_str());
    return false;
  }
  auto options = pdf::PdfOptions::defaults();
  options.tagging = false;
  auto bytes = pdf::pdf(*result.output, options);
  const auto t2 = Clock::now();
  compile_s = seconds(t0, t1);
  pdf_s = seconds(t1, t2);
  pages = result.output->pages ? result.output->pages->size() : 0;
  size = bytes ? bytes->size() : 0;
  if (bytes && out != nullptr)
    write(out, std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!bytes)
    for (const auto& e : bytes.error())
      std::fprintf(stderr, "error: %s\n", std::string(e.message.view()).c_str());
  return bytes.has_value();
}

}  // namespace

int main(int argc, char** argv) {
  int again = 0;
  const char* out = nullptr;
  bool usage = argc < 6;
  for (int i = 6; i < argc && !usage; ++i) {
    const std::string arg = argv[i];
    if (arg == "--again" && i + 1 < argc) {
      again = std::atoi(argv[++i]);
      usage = again < 0;
    } else if (out == nullptr && arg.rfind("--", 0) != 0) {
      out = argv[i];
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr,
                 "usage: %s FOLDER MAIN FONT_DIR PARAGRAPH NEW_PARAGRAPH [--again N] [OUT.pdf]\n",
                 argv[0]);
    return 2;
  }
  // The process's routines, as a compile has them.
  (void)morvane::compile::routines();
  const std::filesystem::path folder = argv[1];
  const std::string main = argv[2], paragraph = argv[4], replacement = argv[5];
  morvane::devworld::DevWorldOptions options;
  options.root = folder;
  options.main = main;
  options.fonts = {argv[3]};
  auto world = morvane::devworld::DevWorld::create(std::move(options));
  if (!world) {
    std::fprintf(stderr, "%s\n", world.error().c_str());
    return 1;
  }
  const auto path = folder / main;
  const std::string original = read(path);
  const auto at = original.find(paragraph);
  if (at == std::string::npos) {
    std::fprintf(stderr, "the paragraph is not in %s\n", path.c_str());
    return 1;
  }
  double cold_compile = 0, cold_pdf = 0, warm_compile = 0, warm_pdf = 0;
  std::size_t pages = 0, size = 0;
  if (!once(**world, cold_compile, cold_pdf, pages, size)) return 1;
  std::string edited = original;
  edited.replace(at, paragraph.size(), replacement);
  write(path, edited);
  bool ok = once(**world, warm_compile, warm_pdf, pages, size, out);
  // Each further edit puts another word into the paragraph, so that every recompile
  // meets a text it has not seen.
  for (int k = 1; ok && k <= again; ++k) {
    std::string text = edited;
    text.replace(at, replacement.size(), replacement + " again" + std::to_string(k));
    write(path, text);
    double c = 0, p = 0;
    ok = once(**world, c, p, pages, size);
    // As a host that keeps compiling must: what the last few compiles did not use is
    // dropped. Kept, every compile's pages stay in the caches, the process grows by
    // megabytes an edit and each recompile gets slower than the one before.
    morvane::memo::evict(kKeptCompiles);
    std::printf("edit %d: compile %.1f ms, export %.1f ms\n", k + 1, c * 1e3, p * 1e3);
  }
  write(path, original);
  if (!ok) return 1;
  const double cold = cold_compile + cold_pdf, warm = warm_compile + warm_pdf;
  std::printf("%zu pages, %zu bytes\n", pages, size);
  std::printf("cold: compile %.1f ms, export %.1f ms\n", cold_compile * 1e3, cold_pdf * 1e3);
  std::printf("after one edit: compile %.1f ms, export %.1f ms\n", warm_compile * 1e3,
              warm_pdf * 1e3);
  std::printf("recompile / cold = %.3f\n", warm / cold);
  std::printf("export / cold = %.3f\n", cold_pdf / cold);
  return 0;
}
