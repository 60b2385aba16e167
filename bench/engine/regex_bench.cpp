// Regex searches over 10 MB of multilingual text against Python's re and RE2 (a
// linear-time floor, linked here only), and realizing 1 MB of markup under one text show
// rule against the same markup without it, all in the same run. Prints one line per
// comparison:
//   matches word / python re: 0.40x
//   replace class / re2: 1.10x
//   realize with a text rule / without: 1.05x
// `matches` is the walk the method makes (every successive match with its groups),
// `replace` the output string it builds.

#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "evaluation.hpp"
#include "morvane/eval/eval.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/foundations/selector_regex.hpp"
#include "morvane/library/realization.hpp"
#include "morvane/syntax/source.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::bench_library;
using bench::BenchWorld;
using bench::Evaluation;
using bench::file_id;
using bench::median;

// Words of one to three bytes per character; three of the fifteen are plain digits, the only ones
// that `[0-9]+` can match.
const char* const kWords[] = {"état",  "de",     "Quarnel", "2026", "Ωμέγα",
                              "слово", "日本語", "naïve",   "12",   "text",
                              "und",   "Straße", "947",     "ça",   "كلمة"};

// Stops only after a whole word and its separator, so the text may pass `bytes` slightly but never
// ends inside a UTF-8 sequence.
std::string text_of(std::size_t bytes) {
  std::string t;
  for (std::size_t i = 0; t.size() < bytes; ++i) {
    // 7 shares no factor with 15, so the step reaches every word, and `i / 13` shifts the cycle so
    // that it does not simply repeat: i = 12 gives 84 % 15 = 9, i = 13 gives 92 % 15 = 2 instead
    // of 1.
    t += kWords[(i * 7 + i / 13) % std::size(kWords)];
    // The full stop is tested first, so it wins where both conditions hold, as at i = 54.
    t += (i % 11 == 10) ? ".\n" : (i % 5 == 4) ? ", " : " ";
  }
  return t;
}

template <class F>
double timed(int runs, F&& f) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    f();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return median(std::move(times));
}

// Counts successive matches, with slot 0 of `g` holding the whole match and the rest its groups.
// Any result other than Match ends the walk.
std::size_t walk(const library::Regex& re, std::string_view text) {
  const library::RegexMatcher& m = re.matcher();
  std::vector<library::RegexGroup> g(m.groups() + 1);
  std::size_t from = 0, n = 0;
  // `<=` lets a pattern that can match nothing still be tried at the very end of the text.
  while (from <= text.size() && m.search(text, from, g) == library::RegexFound::Match) {
    ++n;
    // An empty match must move on by one, or the same position would be found forever. In "ab 12",
    // `[0-9]+` matches 3 to 5, the next search starts at 5 and fails, and the count is 1.
    from = g[0].end > g[0].start ? g[0].end : g[0].end + 1;
  }
  return n;
}

// Copies the gaps between matches and puts '#' for each match: "a12b" under `[0-9]+` becomes
// "a#b".
std::string replace(const library::Regex& re, std::string_view text) {
  const library::RegexMatcher& m = re.matcher();
  std::vector<library::RegexGroup> g(m.groups() + 1);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0, last = 0;
  while (from <= text.size() && m.search(text, from, g) == library::RegexFound::Match) {
    out.append(text.substr(last, g[0].start - last));
    out += '#';
    last = g[0].end;
    // `from` runs ahead of `last` only after an empty match; the byte stepped over is then copied
    // with the next gap or the tail.
    from = g[0].end > g[0].start ? g[0].end : g[0].end + 1;
  }
  out.append(text.substr(last));
  return out;
}

// The same walk for RE2, asking for the whole match only. `m` points into `text`, so its end
// offset comes from the pointer difference.
std::size_t re2_walk(const RE2& re, std::string_view text) {
  re2::StringPiece m;
  std::size_t from = 0, n = 0;
  while (from <= text.size() && re.Match(text, from, text.size(), RE2::UNANCHORED, &m, 1)) {
    ++n;
    const std::size_t end = static_cast<std::size_t>(m.data() - text.data()) + m.size();
    from = m.empty() ? end + 1 : end;
  }
  return n;
}

// Reads "name seconds" pairs from the peer's standard output until one does not parse. A peer that
// cannot start yields an empty or short map, which the caller must check.
std::map<std::string, double> run_peer(const std::string& path, int runs) {
  std::map<std::string, double> out;
  const std::string cmd = "python3 " QUARNEL_SOURCE_DIR "/bench/engine/regex_peer.py " + path +
                          " " + std::to_string(runs);
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  // 63 characters and the terminator, matching the `%63s` below; the two must change together.
  char name[64];
  double seconds = 0;
  while (std::fscanf(p, "%63s %lf", name, &seconds) == 2) out[name] = seconds;
  pclose(p);
  return out;
}

std::string markup(bool rule) {
  // The backslashes are unescaped twice, by C++ and then by the markup string, so the regex
  // receives `\bQuarnel\b`. The word occurs once per section, so the rule has one match in each.
  std::string text = rule ? "#show regex(\"\\\\bQuarnel\\\\b\"): strong\n\n" : "\n\n";
  for (int i = 0; text.size() < (1u << 20); ++i) {
    text += "= Section " + std::to_string(i) + "\n";
    text += "L'état de Quarnel et du texte, with *strong* and _emphasised_ words, \"quoted\"\n";
    text += "and a line of Ωμέγα and слово that runs on to its end.\n\n";
  }
  return text;
}

// The median seconds of realizing `text`, each round a new file.
double realize_time(const std::string& text, int runs, const char* tag) {
  const BenchWorld world;
  const library::Library& lib = bench_library();
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    // The tag keeps the two variants' files apart, as in "plain0" and "rule0", so neither can be
    // served an evaluation memoised for the other.
    const syntax::FileId id =
        file_id("/regex-bench-" + std::string(tag) + std::to_string(r) + ".mrv");
    const syntax::Source source(id, text);
    Evaluation run(world);
    auto module = run.evaluate(source);
    // Failure is reported as -1, which no measured time can be.
    if (!module) return -1;
    const library::Content content = library::module_content(std::move(*module));
    library::Engine engine = run.engine();
    library::SplitLocator locator;
    library::DocumentInfo info;
    const library::StyleChain root;
    // The clock starts after parsing and evaluation, so only the arenas' set-up and the
    // realization count; the arenas are torn down after the time is taken.
    const auto start = Clock::now();
    library::Arenas arenas;
    auto realized = lib.routines.realize(library::RealizationKind{library::RealizeDocument{&info}},
                                         engine, locator, arenas, content, root);
    if (!realized) return -1;
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return median(std::move(times));
}

}  // namespace

int main(int argc, char** argv) {
  // A count that is not a number reads as 0 and is raised to 1, so a median always has a sample.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string text = text_of(10u << 20);
  // The process id keeps simultaneous runs from overwriting each other's text.
  const std::string path = "/tmp/morvane-regex-bench-" + std::to_string(getpid()) + ".txt";
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the peer opens the file.
  std::ofstream(path, std::ios::binary) << text;
  auto word = library::Regex::make("\\w+");
  auto digits = library::Regex::make("[0-9]+");
  if (!word || !digits) return 2;
  RE2::Options o;
  o.set_log_errors(false);
  // RE2's `\w` covers ASCII only and would find just "tat" in "état", so the word class is spelled
  // out with Unicode letters, marks, decimal digits and connectors.
  const RE2 re2_word("[\\pL\\pM\\p{Nd}\\p{Pc}]+", o), re2_digits("[0-9]+", o);

  std::size_t n = 0;
  const double ours_mw = timed(runs, [&] { n = walk(*word, text); });
  const double ours_mc = timed(runs, [&] { walk(*digits, text); });
  const double ours_rw = timed(runs, [&] { replace(*word, text); });
  const double ours_rc = timed(runs, [&] { replace(*digits, text); });
  const double re2_mw = timed(runs, [&] { re2_walk(re2_word, text); });
  const double re2_mc = timed(runs, [&] { re2_walk(re2_digits, text); });
  // GlobalReplace edits in place, so every round needs a fresh copy, and that copy is part of the
  // time.
  const double re2_rw = timed(runs, [&] {
    std::string s = text;
    RE2::GlobalReplace(&s, re2_word, "#");
  });
  const double re2_rc = timed(runs, [&] {
    std::string s = text;
    RE2::GlobalReplace(&s, re2_digits, "#");
  });
  auto py = run_peer(path, runs);
  std::remove(path.c_str());
  // Four results are needed, since a name absent from the map would read as 0 below and become the
  // divisor.
  if (py.size() != 4) {
    std::fprintf(stderr, "the Python peer did not run (python3 and bench/engine/regex_peer.py)\n");
    return 2;
  }
  std::printf("%zu bytes of text, %zu word matches\n", text.size(), n);
  // A ratio under 1 means this engine was faster: 40 ms against 100 ms prints 0.400x. The "class"
  // lines are the `[0-9]+` pattern.
  const auto line = [](const char* what, double ours, double peer, const char* name) {
    std::printf("%s / %s: %.3fx (%.1f ms against %.1f ms)\n", what, name, ours / peer, ours * 1e3,
                peer * 1e3);
  };
  line("matches word", ours_mw, py["matches-word"], "python re");
  line("matches class", ours_mc, py["matches-class"], "python re");
  line("replace word", ours_rw, py["replace-word"], "python re");
  line("replace class", ours_rc, py["replace-class"], "python re");
  line("matches word", ours_mw, re2_mw, "re2");
  line("matches class", ours_mc, re2_mc, "re2");
  line("replace word", ours_rw, re2_rw, "re2");
  line("replace class", ours_rc, re2_rc, "re2");

  const double without = realize_time(markup(false), runs, "plain");
  const double with = realize_time(markup(true), runs, "rule");
  // Catches the -1 of either run before it can turn into a ratio.
  if (without <= 0 || with <= 0) {
    std::fprintf(stderr, "realization failed\n");
    return 2;
  }
  std::printf("realize with a text rule / without: %.3fx (%.1f ms against %.1f ms)\n",
              with / without, with * 1e3, without * 1e3);
  return 0;
}
