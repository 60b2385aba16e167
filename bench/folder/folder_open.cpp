// Opens a folder as the workspace does and prints what it found and how long it took:
//   quarnel-folder-open FOLDER [--repeat N]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quarnel/folder/workspace.hpp"
#include "quarnel/util/allocator.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [--repeat N]\n", argv[0]);
    return 2;
  }
  // As the programs that open folders set it.
  quarnel::util::allocator::tune_for_documents();
  int repeat = 1;
  if (argc >= 4 && std::strcmp(argv[2], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[3]));
  for (int k = 0; k < repeat; ++k) {
    const auto start = std::chrono::steady_clock::now();
    auto ws = quarnel::folder::Workspace::open(argv[1]);
    const auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!ws) {
      std::fprintf(stderr, "%s\n", ws.error().message().c_str());
      return 1;
    }
    std::size_t lines = 0, headings = 0, notes = 0;
    for (const auto& [path, entry] : ws->docs) {
      lines += entry.lines.size();
      headings += entry.headings.size();
      notes += entry.note.has_value();
    }
    std::printf(
        "%s: %zu documents, %zu headings, %zu lines, %zu with notes, %zu stamps%s, %.1f ms\n",
        ws->scan_root.c_str(), ws->docs.size(), headings, lines, notes, ws->stamps.size(),
        ws->truncated ? ", truncated" : "", ms);
    // The last workspace is left to the exit, as a program that opens one folder and quits
    // would; closing is timed on the repeats before it.
    if (k + 1 == repeat) std::exit(0);
    const auto drop = std::chrono::steady_clock::now();
    ws = std::unexpected(quarnel::folder::WorkspaceError{});
    std::printf(
        "closed in %.1f ms\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - drop).count());
  }
  return 0;
}
