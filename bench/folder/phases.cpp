// Times the steps of indexing one document, on one thread, over every document of a folder
// held in memory: quarnel-folder-phases FOLDER
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quarnel/doc/build.hpp"
#include "quarnel/folder/scan.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/util/utf8.hpp"

namespace fs = std::filesystem;
using namespace quarnel;

template <class F>
double time_ms(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::vector<std::pair<fs::path, std::string>> docs;
  std::size_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(argv[1])) {
    if (!e.is_regular_file() || e.path().extension() != ".md") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    total += ss.str().size();
    docs.emplace_back(e.path(), ss.str());
  }
  const dialect::Dialect dialect{};
  std::size_t sink = 0;
  std::printf("%zu documents, %.1f MB\n", docs.size(), total / 1e6);
  std::printf("validate+hash %.1f ms\n", time_ms([&] {
                for (auto& [p, t] : docs) sink += utf8::is_valid(t) + workspace::scan::hash_bytes(t);
              }));
  std::printf("parse road    %.1f ms\n", time_ms([&] {
                for (auto& [p, t] : docs) {
                  markdown::Arena arena;
                  sink += render::parse::parse_as(arena, t, format::Format::Markdown, dialect) != nullptr;
                }
              }));
  std::printf("+ tree        %.1f ms\n", time_ms([&] {
                for (auto& [p, t] : docs)
                  sink += doc::build::from_source(t, format::Format::Markdown, std::nullopt, dialect).blocks.size();
              }));
  std::printf("+ index       %.1f ms\n", time_ms([&] {
                for (auto& [p, t] : docs)
                  sink += workspace::scan::index(p, "x", "x", {}, t, dialect).lines.size();
              }));
  std::vector<workspace::DocEntry> kept;
  std::printf("+ kept        %.1f ms\n", time_ms([&] {
                for (auto& [p, t] : docs) kept.push_back(workspace::scan::index(p, "x", "x", {}, t, dialect));
              }));
  std::printf("drop kept     %.1f ms\n", time_ms([&] { kept.clear(); kept.shrink_to_fit(); }));
  return sink == 42;
}
