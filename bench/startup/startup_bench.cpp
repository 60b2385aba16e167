// What a run of `quarnel render` costs before it has anything to do: the CPU time (user +
// system, spawn included) of rendering an empty document, against cmark-gfm on the same
// empty file and /bin/true, with transparent huge pages on and off (prctl in the child,
// inherited across exec). The runs of the three alternate and the least of each counts,
// since other work on the machine only ever adds time.
//
// Usage: quarnel-startup-bench [--runs N] [QUARNEL]
//   QUARNEL defaults to the quarnel beside this program.

#include "child_usage.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

using quarnel::bench::Usage;

int main(int argc, char** argv) {
  int runs = 20;
  std::string quarnel;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      quarnel = a;
  }
  if (quarnel.empty()) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
      std::fprintf(stderr, "quarnel-startup-bench: cannot find its own folder\n");
      return 1;
    }
    quarnel = (self.parent_path() / "quarnel").string();
  }
  char folder[] = "/tmp/quarnel-startup-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    std::fprintf(stderr, "quarnel-startup-bench: cannot make a temporary folder\n");
    return 1;
  }
  const std::string empty = std::string(folder) + "/empty.md";
  std::ofstream(empty).close();

  struct Program {
    const char* name;
    std::vector<std::string> cmd;
  };
  const std::vector<Program> programs = {
      {"quarnel render", {quarnel, "render", empty}},
      {"cmark-gfm",
       {"cmark-gfm", "-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tasklist",
        empty}},
      {"/bin/true", {"/bin/true"}},
  };
  int failed = 0;
  std::printf("empty document, best of %d, CPU ms (user + system, spawn included)\n", runs);
  std::printf("%-16s %12s %8s %12s %8s\n", "", "huge pages on", "faults", "huge pages off",
              "faults");
  std::vector<Usage> on(programs.size()), off(programs.size());
  for (int r = 0; r < runs && failed == 0; ++r) {
    for (std::size_t p = 0; p < programs.size(); ++p) {
      if (!quarnel::bench::run_child(programs[p].cmd, true, on[p]) ||
          !quarnel::bench::run_child(programs[p].cmd, false, off[p])) {
        std::fprintf(stderr, "quarnel-startup-bench: a run of %s failed\n", programs[p].name);
        failed = 1;
        break;
      }
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (failed != 0) return 1;
  for (std::size_t p = 0; p < programs.size(); ++p)
    std::printf("%-16s %12.1f %8ld %12.1f %8ld\n", programs[p].name, on[p].cpu * 1e3, on[p].faults,
                off[p].cpu * 1e3, off[p].faults);
  std::printf("ratio quarnel/cmark-gfm: huge pages on %.2fx, off %.2fx\n", on[0].cpu / on[1].cpu,
              off[0].cpu / off[1].cpu);
  return 0;
}
