// The bibliography's own figures, which bibliography_compare.py sets against its peers.
// From the folder the script wrote (refs.bib, cited.mrv and plain.mrv, the same document
// with each citation written out as text and no bibliography):
//   decode: reading refs.bib into entries, warm, the median of the runs;
//   works: a compile of cited.mrv minus one of plain.mrv, each round with its own files,
//     so nothing is a memoised hit from an earlier round (the .bib's text carries the round);
//   recompile: both documents again after the same edit to a paragraph without citations,
//     the same difference, and how many generations of the works the edit caused.
// Prints seconds; fails (exit 3) when an edit elsewhere regenerated the works.
//   morvane_bibliography_bench DIR RUNS

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/csl/biblatex.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/library/model/bibliography/works.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::file_id;
using bench::median;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A host's world: sources parsed beforehand, and the bibliography file beside them.
class BibWorld final : public library::World {
 public:
  syntax::FileId main_id = file_id("/main.mrv");
  std::map<std::uint16_t, syntax::Source> sources;
  syntax::FileId bib_id = file_id("/refs.bib");
  library::Bytes bib = library::Bytes::from("");

  const library::Library& library() const override { return bench::bench_library(); }
  syntax::FileId main() const override { return main_id; }
  library::FileResult<syntax::Source> source(syntax::FileId id) const override {
    auto it = sources.find(id.into_raw());
    if (it == sources.end())
      return std::unexpected(library::FileError{library::FileError::NotFound{}});
    return it->second;
  }
  library::FileResult<library::Bytes> file(syntax::FileId id) const override {
    if (id.into_raw() == bib_id.into_raw()) return bib;
    return std::unexpected(library::FileError{library::FileError::NotFound{}});
  }
};

// The words of the paragraph the edit changes, which the generator leaves without citations.
constexpr const char* kEditFrom = "An untouched paragraph stands here.";
constexpr const char* kEditTo = "An edited paragraph stands here now.";

struct Compiled {
  double seconds = 0;
  bool ok = false;
};

Compiled compile_once(BibWorld& world) {
  const auto t0 = Clock::now();
  auto result = compile::compile<layout::PagedDocument>(world);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!result.output) {
    std::fprintf(stderr, "compile failed: %s\n",
                 std::string(result.output.error()[0].message.view()).c_str());
    return {s, false};
  }
  return {s, true};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: morvane_bibliography_bench DIR [RUNS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string bib = read(dir + "/refs.bib");
  const std::string docs[2] = {read(dir + "/plain.mrv"), read(dir + "/cited.mrv")};
  if (bib.empty() || docs[0].empty() || docs[1].empty()) {
    std::fprintf(stderr, "missing refs.bib, plain.mrv or cited.mrv in %s\n", dir.c_str());
    return 2;
  }
  for (const auto& d : docs) {
    if (d.find(kEditFrom) == std::string::npos) {
      std::fprintf(stderr, "the documents lack the paragraph the edit changes\n");
      return 2;
    }
  }

  std::vector<double> decodes;
  std::size_t entries = 0;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    auto read_back = csl::read_biblatex(bib);
    decodes.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    if (!read_back) {
      std::fprintf(stderr, "refs.bib failed to decode: %s\n",
                   read_back.error().front().display().c_str());
      return 2;
    }
    entries = read_back->size();
  }

  std::vector<double> firsts, agains;
  std::size_t regenerated = 0;
  for (int r = 0; r < runs; ++r) {
    double first[2] = {0, 0}, again[2] = {0, 0};
    for (int cited = 0; cited < 2; ++cited) {
      BibWorld world;
      world.main_id = file_id("/bibliography-bench-" + std::to_string(r) + "-" +
                              std::to_string(cited) + ".mrv");
      world.bib = library::Bytes::from(bib + "\n% round " + std::to_string(r) + "\n");
      const std::string round = "// round " + std::to_string(r) + "\n";
      syntax::Source source(world.main_id, round + docs[cited]);
      world.sources.insert_or_assign(world.main_id.into_raw(), source);
      const auto a = compile_once(world);
      if (!a.ok) return 2;
      first[cited] = a.seconds;

      std::string edited = round + docs[cited];
      const std::size_t at = edited.find(kEditFrom);
      edited.replace(at, std::string(kEditFrom).size(), kEditTo);
      world.sources.insert_or_assign(world.main_id.into_raw(), source.edited(edited));
      const std::size_t before = library::Works::generations();
      const auto b = compile_once(world);
      if (!b.ok) return 2;
      if (cited) regenerated += library::Works::generations() - before;
      again[cited] = b.seconds;
    }
    std::printf("round %d: first %.3f s cited, %.3f s plain; after the edit %.3f s, %.3f s\n", r,
                first[1], first[0], again[1], again[0]);
    firsts.push_back(std::max(0.0, first[1] - first[0]));
    agains.push_back(std::max(0.0, again[1] - again[0]));
  }
  const double works = median(firsts), recompile = median(agains);
  std::printf("decode: %.6f s (%zu entries, median of %d runs)\n", median(decodes), entries, runs);
  std::printf("works: %.6f s (compile with citations minus without, median of %d runs)\n", works,
              runs);
  std::printf("recompile works: %.6f s (after an edit elsewhere, the same difference)\n",
              recompile);
  std::printf("works regenerated by the edits: %zu\n", regenerated);
  std::printf("recompile / first generation: %.4f\n", works > 0 ? recompile / works : 0.0);
  if (regenerated != 0) {
    std::fprintf(stderr, "an edit elsewhere regenerated the works %zu times\n", regenerated);
    return 3;
  }
  return 0;
}
