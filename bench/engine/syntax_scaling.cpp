// How parsing and whole-tree highlighting scale on the engine's pathological inputs:
// each generator runs at n and at 4n and the time ratio is printed (4 means linear,
// 16 quadratic). `morvane_syntax_scaling [n] [name]`, n defaulting to 25,000
// repetitions; a name runs only the generators whose names contain it.
//
// Times are the thread's CPU time, so other work on the machine does not count, and
// freed memory stays with the allocator: otherwise the small run reuses pages an
// earlier generator left while the large one takes fresh ones from the kernel, and
// the page faults alone make a linear parse look quadratic.

#include <algorithm>
#include <malloc.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/syntax/highlight.hpp"
#include "morvane/syntax/linked.hpp"
#include "morvane/syntax/parser.hpp"

namespace {

using morvane::syntax::SyntaxNode;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

enum class Mode { Markup, Code, Math };

struct Generator {
  const char* name;
  Mode mode;
  std::function<std::string(std::size_t)> make;
};

SyntaxNode parse_in(Mode mode, std::string_view text) {
  switch (mode) {
    case Mode::Markup:
      return morvane::syntax::parse(text);
    case Mode::Code:
      return morvane::syntax::parse_code(text);
    case Mode::Math:
      return morvane::syntax::parse_math(text);
  }
  return {};
}

std::size_t highlight_all(const SyntaxNode& root) {
  morvane::syntax::Highlighter highlight;
  std::size_t tagged = 0;
  std::vector<morvane::syntax::LinkedNode> stack{morvane::syntax::LinkedNode(root)};
  while (!stack.empty()) {
    auto n = std::move(stack.back());
    stack.pop_back();
    tagged += highlight(n).has_value() ? 1 : 0;
    auto kids = n.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(std::move(*it));
  }
  return tagged;
}

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The best of five runs, in seconds of CPU time.
double best_of_five(const std::function<void()>& run) {
  double best = 1e300;
  for (int i = 0; i < 5; ++i) {
    const double start = thread_seconds();
    run();
    best = std::min(best, thread_seconds() - start);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 25'000;
  const std::string_view only = argc > 2 ? argv[2] : "";
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  const std::string filler = "Some text with *strong* words and #f(x) calls.\n";
  const std::vector<Generator> generators = {
      {"code (", Mode::Code, [](std::size_t k) { return repeat("(", k); }},
      {"code [", Mode::Code, [](std::size_t k) { return repeat("[", k); }},
      {"code {", Mode::Code, [](std::size_t k) { return repeat("{", k); }},
      {"markup #( )", Mode::Markup,
       [](std::size_t k) { return "#" + repeat("(", k) + repeat(")", k); }},
      {"math (", Mode::Math, [](std::size_t k) { return repeat("(", k); }},
      {"markup [", Mode::Markup, [](std::size_t k) { return repeat("[", k); }},
      {"code unary -", Mode::Code, [](std::size_t k) { return repeat("-", k) + "x"; }},
      {"code a = ", Mode::Code, [](std::size_t k) { return repeat("a = ", k) + "x"; }},
      {"code else if", Mode::Code, [](std::size_t k) { return repeat("if a {} else ", k) + "{}"; }},
      {"math 1/(", Mode::Markup,
       [](std::size_t k) { return "$" + repeat("1/(", k) + repeat(")", k) + "$"; }},
      {"math a_", Mode::Markup, [](std::size_t k) { return "$" + repeat("a_", k) + "b$"; }},
      {"unterminated string", Mode::Markup,
       [&](std::size_t k) { return repeat(filler, k / 8) + "#\"open"; }},
      {"unclosed raw", Mode::Markup,
       [&](std::size_t k) { return repeat(filler, k / 8) + "```raw"; }},
      {"markers in blocks", Mode::Markup, [](std::size_t k) { return repeat("#[- a]", k); }},
      {"field chain", Mode::Markup, [](std::size_t k) { return "#a" + repeat(".b", k); }},
      {"infix chain", Mode::Markup, [](std::size_t k) { return "#(a" + repeat("+a", k) + ")"; }},
      {"call chain", Mode::Markup, [](std::size_t k) { return "#f" + repeat("()", k); }},
      {"code field chain", Mode::Markup,
       [](std::size_t k) { return "#{x" + repeat(".y", k) + "}"; }},
      {"math field chain", Mode::Markup,
       [](std::size_t k) { return "$ab" + repeat(".c", k) + "$"; }},
      {"math one-letter chain", Mode::Markup,
       [](std::size_t k) { return "$a" + repeat(".c", k) + "$"; }},
      {"stars", Mode::Markup, [](std::size_t k) { return repeat("*", 4 * k); }},
      {"brackets", Mode::Markup, [](std::size_t k) { return repeat("]", 4 * k); }},
  };
  std::printf("%-24s %10s %10s %10s %8s %10s %8s\n", "generator", "bytes", "parse n", "parse 4n",
              "ratio", "light 4n", "ratio");
  for (const auto& g : generators) {
    if (std::string_view(g.name).find(only) == std::string_view::npos) continue;
    const std::string small = g.make(n), large = g.make(4 * n);
    SyntaxNode a, b;
    const double ps = best_of_five([&] { a = parse_in(g.mode, small); });
    const double pl = best_of_five([&] { b = parse_in(g.mode, large); });
    const double hs = best_of_five([&] { (void)highlight_all(a); });
    const double hl = best_of_five([&] { (void)highlight_all(b); });
    std::printf("%-24s %10zu %9.4fs %9.4fs %8.2f %9.4fs %8.2f\n", g.name, large.size(), ps, pl,
                pl / ps, hl, hl / hs);
  }
  return 0;
}
