// Times the steps of indexing one document, on one thread, over every document of a folder
// held in memory: quarnel-folder-phases FOLDER
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "quarnel/docbuild/build.hpp"
#include "quarnel/folder/scan.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/util/allocator.hpp"
#include "quarnel/util/utf8.hpp"

namespace fs = std::filesystem;
using namespace quarnel;

// Both parts come out in milliseconds as a double: 2 s and 500000 µs give 2000 + 500 = 2500.
double cpu_ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// Wall time of `f`, followed by its user and system CPU time: on a loaded machine the CPU
// times say more, and page faults show as system time.
template <class F>
std::string time_ms(F&& f) {
  // The usage readings sit outside the two clock readings, so their own cost stays out of the wall
  // time. RUSAGE_SELF counts the whole process, so work on another thread during `f` would show in
  // the CPU figures too.
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  f();
  const double wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  getrusage(RUSAGE_SELF, &after);
  char out[96];
  std::snprintf(out, sizeof out, "%7.1f ms (user %6.1f, system %6.1f)", wall,
                cpu_ms(after.ru_utime) - cpu_ms(before.ru_utime),
                cpu_ms(after.ru_stime) - cpu_ms(before.ru_stime));
  return out;
}

// Every row runs over the same texts in `docs`, loaded before the first timing so that disk reads
// stay out of all of them.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  quarnel::util::allocator::tune_for_documents();
  std::vector<std::pair<fs::path, std::string>> docs;
  std::size_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(argv[1])) {
    // The extension must match exactly, so `a.MD` is skipped.
    if (!e.is_regular_file() || e.path().extension() != ".md") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    total += ss.str().size();
    docs.emplace_back(e.path(), ss.str());
  }
  const structure::dialect::Dialect dialect{};
  // Takes something from the result of each computing step and reaches the exit status, so the
  // compiler cannot drop the work as unused.
  std::size_t sink = 0;
  std::printf("%zu documents, %.1f MB\n", docs.size(), total / 1e6);
  // The step runs while printf's arguments are evaluated, so its row appears once it is done. The
  // temporary string behind `c_str()` lives until the call ends.
  std::printf("validate+hash %s\n", time_ms([&] {
                                      for (auto& [p, t] : docs)
                                        sink +=
                                            util::utf8::is_valid(t) + folder::scan::hash_bytes(t);
                                    }).c_str());
  std::printf("parse road    %s\n", time_ms([&] {
                                      for (auto& [p, t] : docs) {
                                        // One arena per document, so setting it up and releasing
                                        // it count towards the row.
                                        markdown::Arena arena;
                                        sink += render::parse::parse_as(
                                                    arena, t, util::format::Format::Markdown,
                                                    dialect) != nullptr;
                                      }
                                    }).c_str());
  // Starts again from the text, not from the parse above, so the row is a total and not an
  // increment.
  std::printf("+ tree        %s\n", time_ms([&] {
                                      for (auto& [p, t] : docs)
                                        sink +=
                                            docbuild::from_source(t, util::format::Format::Markdown,
                                                                  std::nullopt, dialect)
                                                .blocks.size();
                                    }).c_str());
  // Each entry is destroyed within its loop turn, so freeing it is timed here; the next row keeps
  // the entries instead.
  std::printf("+ index       %s\n",
              time_ms([&] {
                for (auto& [p, t] : docs)
                  sink += folder::scan::index(p, "x", "x", {}, t, dialect).lines.size();
              }).c_str());
  // Declared outside the timed step so the entries survive until the drop. Nothing is reserved, so
  // the vector's growth is part of the row.
  std::vector<folder::DocEntry> kept;
  std::printf("+ kept        %s\n",
              time_ms([&] {
                for (auto& [p, t] : docs)
                  kept.push_back(folder::scan::index(p, "x", "x", {}, t, dialect));
              }).c_str());
  std::printf("drop kept     %s\n", time_ms([&] {
                                      kept.clear();
                                      // `clear` destroys the entries but leaves the vector's own
                                      // buffer, which this asks to give back.
                                      kept.shrink_to_fit();
                                    }).c_str());
  return sink == 42;
}
