// The floor of a preview render with transparent huge pages off, against cmark-gfm (table,
// strikethrough, autolink and tasklist extensions) in the same run: the least a render
// must do (quarnel-render-floor-touch: read the text, one 32-byte record for each node of
// the render's tree, the page's bytes written out) as a process of its own. On a machine
// where a fresh page is dear, this is how far below cmark-gfm a render can go at all.
//
// For each file, the runs of the two alternate; the least CPU time (user + system) of
// each counts. Huge pages are switched off for each child by prctl(PR_SET_THP_DISABLE).
//
// Usage: quarnel-render-floor [--runs N] FILE...

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "child_usage.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"

namespace {

using quarnel::bench::Usage;

std::size_t count_nodes(const std::string& text) {
  quarnel::markdown::Arena arena;
  quarnel::markdown::Node* root =
      quarnel::render::parse::parse_as(arena, text, quarnel::util::format::Format::Markdown, {});
  std::size_t n = 0;
  for (quarnel::markdown::Node* c = root; c; c = quarnel::markdown::next_preorder(root, c)) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      files.push_back(a);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: quarnel-render-floor [--runs N] FILE...\n");
    return 2;
  }
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    std::fprintf(stderr, "quarnel-render-floor: cannot find its own folder\n");
    return 1;
  }
  const std::string touch = (self.parent_path() / "quarnel-render-floor-touch").string();
  std::printf("%-28s %9s %9s %7s %7s %9s %9s\n", "file (huge pages off)", "floor s", "cmark s",
              "ratio", "faults", "cmark", "nodes");
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const std::size_t nodes = count_nodes(text);
    const std::size_t bytes = quarnel::render::render(text).html.size();
    const std::vector<std::string> floor = {touch, file, std::to_string(nodes),
                                            std::to_string(bytes)};
    const std::vector<std::string> cmark = {"cmark-gfm",     "-e", "table",    "-e",
                                            "strikethrough", "-e", "autolink", "-e",
                                            "tasklist",      file};
    Usage f, c;
    for (int r = 0; r < runs; ++r) {
      if (!quarnel::bench::run_child(floor, false, f) ||
          !quarnel::bench::run_child(cmark, false, c)) {
        std::fprintf(stderr, "quarnel-render-floor: a run of %s failed\n", file.c_str());
        return 1;
      }
    }
    std::printf("%-28s %9.3f %9.3f %7.2f %7ld %9ld %9zu\n",
                std::filesystem::path(file).filename().string().c_str(), f.cpu, c.cpu,
                f.cpu / c.cpu, f.faults, c.faults, nodes);
  }
  return 0;
}
