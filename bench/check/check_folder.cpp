// Opens a folder, then checks all its documents as `quarnel check FOLDER` does, and prints
// both times and their ratio:
//   quarnel-check-folder FOLDER

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "quarnel/folder/check.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/util/allocator.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  quarnel::util::allocator::tune_for_documents();
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  auto ws = quarnel::folder::Workspace::open(argv[1]);
  const auto opened = clock::now();
  if (!ws) {
    std::fprintf(stderr, "%s\n", ws.error().message().c_str());
    return 1;
  }
  const auto files = quarnel::folder::check_files(ws->checkable());
  const auto checked = clock::now();
  std::size_t issues = 0;
  for (const auto& f : files) issues += f.issues.size();
  const double open_ms = std::chrono::duration<double, std::milli>(opened - start).count();
  const double check_ms = std::chrono::duration<double, std::milli>(checked - opened).count();
  std::printf("%zu documents, %zu with issues, %zu issues\nopen %.1f ms, checks %.1f ms\n",
              ws->docs.size(), files.size(), issues, open_ms, check_ms);
  std::printf("open + checks / open: %.2fx\n", (open_ms + check_ms) / open_ms);
  std::exit(0);  // the workspace is left to the exit, as the command does
}
