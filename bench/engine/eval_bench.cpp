// The evaluator against CPython on the same four scripts, in the same run, and a second
// compile of an unchanged 1 MB file against the first. Prints one line per budget:
//   integer loop (10^6) / CPython: 0.48x (median of 5 runs)
//   second compile of 1 MB / first: 0.000030x (median of 5 runs)
// Both sides time evaluation only: the scripts are parsed (compiled) before the clock
// starts, and CPython runs them at the top level of a module, as a script runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "morvane/library/introspection/introspector.hpp"
#include "eval_world.hpp"

#include "morvane/compile/compile.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/syntax/parser.hpp"

#ifndef QUARNEL_SOURCE_DIR
#define QUARNEL_SOURCE_DIR "."
#endif

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::bench_library;
using bench::BenchWorld;
using bench::file_id;
using bench::median;

struct Script {
  const char* key;    // the peer's name for it
  const char* title;  // what the line says
  const char* code;
};

// Each the same work as its peer in eval_peer.py.
const Script kScripts[] = {
    {"loop", "integer loop (10^6)", "let s = 0\nfor i in range(1000000) { s += i }\ns"},
    {"push", "array push (10^6)", "let a = ()\nfor i in range(1000000) { a.push(i) }\na.len()"},
    {"dict", "dictionary insertion (10^5)",
     "let d = (:)\nfor i in range(100000) { d.insert(str(i), i) }\nd.len()"},
    {"join", "join of 10^5 strings", "let parts = range(100000).map(str)\nparts.join(\",\").len()"},
};

// One script evaluated `runs` times from its parsed tree (not memoised); the median.
double time_script(const BenchWorld& world, const Script& s, int runs) {
  const syntax::FileId id = file_id(std::string("/bench-") + s.key + ".mrv");
  syntax::SyntaxNode tree = syntax::parse_code(s.code);
  (void)tree.numberize(id, library::Span::kNumberLow, library::Span::kNumberHigh);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    library::Sink sink;
    memo::TrackedMut<library::Sink> tracked_sink(sink);
    const auto start = Clock::now();
    auto r = eval::eval_code_tree(memo::Tracked<library::World>(world), bench_library(),
                                  tracked_sink, tree);
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (!r) {
      std::fprintf(stderr, "%s failed: %s\n", s.key,
                   std::string(r.error()[0].message.view()).c_str());
      std::exit(2);
    }
  }
  return median(std::move(times));
}

// The peer's medians by script name, from one Python run.
std::map<std::string, double> run_peer(int runs, std::string& version) {
  const std::string cmd =
      "python3 " QUARNEL_SOURCE_DIR "/bench/engine/eval_peer.py " + std::to_string(runs);
  std::map<std::string, double> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char name[64];
  char value[64];
  while (std::fscanf(p, "%63s %63s", name, value) == 2) {
    if (std::string(name) == "python") {
      version = value;
    } else {
      out[name] = std::strtod(value, nullptr);
    }
  }
  if (pclose(p) != 0) out.clear();
  return out;
}

// About 1 MB of code: functions, loops, conditionals, arrays and dictionaries between
// lines of text, each block with its own names.
std::string megabyte_file() {
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i) {
    const std::string n = std::to_string(i);
    text += "#let f" + n + "(x, y: 2) = if x > " + n + " { x * y } else { x + y }\n";
    text += "#let v" + n + " = (a: f" + n + "(" + n + "), b: (1, 2, 3).map(k => k + " + n + "))\n";
    text +=
        "Paragraph " + n + " with #v" + n + ".a and #for k in v" + n + ".b { str(k) + \" \" }\n\n";
  }
  return text;
}

struct NoLayout {};

}  // namespace

// The compile driver needs an output; layout is not part of what is measured here, so
// the document is made from the content without looking at it.
template <>
struct morvane::library::Output<NoLayout> {
  static constexpr Target target = Target::Paged;
  static SourceResult<NoLayout> create(Engine&, const Content&, const StyleChain&) {
    return NoLayout{};
  }
  static const Introspector& introspector(const NoLayout&) {
    static const library::EmptyIntrospector none;
    return none;
  }
};

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  BenchWorld world;

  std::string version = "?";
  const auto peer = run_peer(runs, version);
  if (peer.size() != std::size(kScripts)) {
    std::fprintf(stderr, "the CPython peer did not run (python3 and bench/engine/eval_peer.py)\n");
    return 2;
  }
  std::printf("CPython %s\n", version.c_str());
  for (const Script& s : kScripts) {
    const double ours = time_script(world, s, runs);
    const double theirs = peer.at(s.key);
    std::printf("%-28s morvane %8.2f ms  CPython %8.2f ms\n", s.title, ours * 1e3, theirs * 1e3);
    std::printf("%s / CPython: %.2fx (median of %d runs)\n", s.title, ours / theirs, runs);
  }

  // A new file each round, so that the first compile of each is a miss.
  std::vector<double> firsts;
  std::vector<double> seconds;
  const std::string text = megabyte_file();
  for (int i = 0; i < runs; ++i) {
    world.sources.insert_or_assign(
        world.main_id.into_raw(),
        syntax::Source(world.main_id, text + "Round " + std::to_string(i) + ".\n"));
    double taken[2];
    for (double& t : taken) {
      const auto start = Clock::now();
      auto r = compile::compile<NoLayout>(world);
      t = std::chrono::duration<double>(Clock::now() - start).count();
      if (!r.output) {
        std::fprintf(stderr, "compile failed: %s\n",
                     std::string(r.output.error()[0].message.view()).c_str());
        return 2;
      }
    }
    firsts.push_back(taken[0]);
    seconds.push_back(taken[1]);
  }
  const double first = median(firsts);
  const double second = median(seconds);
  std::printf("compile of %zu bytes         first %8.2f ms  second %8.3f ms\n", text.size(),
              first * 1e3, second * 1e3);
  std::printf("second compile of 1 MB / first: %.6fx (median of %d runs)\n", second / first, runs);
  return 0;
}
