// Shapes of input that once took time growing faster than their size, through the whole
// render: each is timed at about n and 2n bytes (n >= 1 MB) and the ratio printed. A
// linear road gives about 2; the target is at most 2.5.
//
// Usage: quarnel-render-pathological-bench [MEGABYTES [SHAPE]]
//   n in megabytes (default 1); SHAPE times only the shapes whose name holds it.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "quarnel/render/render.hpp"

namespace {

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A table of `columns` columns, filled with `cell` until the text reaches `bytes`.
std::string table(std::size_t columns, std::string_view cell, std::size_t bytes) {
  std::string t = repeat("|h", columns) + "|\n" + repeat("|-", columns) + "|\n";
  const std::string row = repeat(std::string("|") + std::string(cell), columns) + "|\n";
  while (t.size() < bytes) t += row;
  return t;
}

struct Shape {
  const char* name;
  std::function<std::string(std::size_t bytes)> make;
};

const Shape kShapes[] = {
    // Openers on one line each, closed in reverse order far below: the positions of the
    // emphasis nodes are asked for going back over many lines.
    {"nested emphasis over lines",
     [](std::size_t b) {
       const std::size_t k = b / 6;
       return repeat("*a\n", k) + repeat("a*\n", k);
     }},
    {"emphasis closed at the end", [](std::size_t b) { return repeat("*a \n", b / 4) + "a*\n"; }},
    // Lines that end in CR alone: no LF to find ahead, nor a line to reach by counting LFs.
    {"paragraphs ending in CR", [](std::size_t b) { return repeat("para\r\r", b / 6); }},
    {"yes/no cells, 8000 columns", [](std::size_t b) { return table(8000, "yes", b); }},
    {"yes/no cells, 2 columns", [](std::size_t b) { return table(2, "no", b); }},
    {"plain cells, 8000 columns", [](std::size_t b) { return table(8000, "x", b); }},
    {"multi-line paragraph",
     [](std::size_t b) { return repeat("word *and* `code` [l](u)\n", b / 26); }},
    {"links reaching back",
     [](std::size_t b) { return repeat("[a\n", b / 6) + repeat("](u)\n", b / 6); }},
    // Each marker opens a list inside the last one's item, all on one line that no marker
    // makes a thematic break of.
    {"'- ' markers on one line", [](std::size_t b) { return repeat("- ", b / 2) + "x\n"; }},
    {"'1. ' markers on one line", [](std::size_t b) { return repeat("1. ", b / 3) + "x\n"; }},
    // Rows leave out the cells the header names; the table stops where it would hold more
    // cells than bytes.
    // One unit repeated on one line (or one line repeated): openers that never close, or
    // close far away, which a careless inline pass matches by rescanning.
    {"nested quotes", [](std::size_t b) { return repeat(">", b) + " a\n"; }},
    {"open brackets", [](std::size_t b) { return repeat("[", b) + "a\n"; }},
    {"closed brackets",
     [](std::size_t b) { return repeat("[", b / 2) + "a" + repeat("]", b / 2) + "\n"; }},
    {"emphasis alternation", [](std::size_t b) { return repeat("*a**a*", b / 6) + "\n"; }},
    {"unclosed emphasis", [](std::size_t b) { return repeat("a *", b / 3) + "\n"; }},
    {"underscores", [](std::size_t b) { return repeat("_a ", b / 3) + "\n"; }},
    {"deep emphasis",
     [](std::size_t b) { return repeat("*a ", b / 5) + repeat("a*", b / 5) + "\n"; }},
    {"nested footnote openers", [](std::size_t b) { return repeat("[^", b / 2) + "\n"; }},
    {"quotes and items", [](std::size_t b) { return repeat("> - ", b / 4) + "a\n"; }},
    {"nested angle brackets", [](std::size_t b) { return repeat("<", b) + "a\n"; }},
    {"unclosed comments", [](std::size_t b) { return repeat("<!-- ", b / 5) + "\n"; }},
    {"unclosed attributes", [](std::size_t b) { return repeat("<a b=\"", b / 6) + "\n"; }},
    {"link openers with parens", [](std::size_t b) { return repeat("[a](", b / 4) + "\n"; }},
    {"unclosed titles", [](std::size_t b) { return repeat("[a](b \"", b / 7) + "\n"; }},
    {"image openers", [](std::size_t b) { return repeat("![", b / 2) + "\n"; }},
    {"dollar signs", [](std::size_t b) { return repeat("$a ", b / 3) + "\n"; }},
    {"tildes", [](std::size_t b) { return repeat("~a ", b / 3) + "\n"; }},
    {"reference definitions", [](std::size_t b) { return repeat("[a]: /u\n", b / 8) + "[a]\n"; }},
    {"table rows", [](std::size_t b) { return "|a|b|\n|-|-|\n" + repeat("|x|y|\n", b / 6); }},
    {"5000-column header, short rows",
     [](std::size_t b) {
       return repeat("|h", 5000) + "|\n" + repeat("|-", 5000) + "|\n" + repeat("|a|\n", b / 4);
     }},
};

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Best of at least three runs and a second of work, so that a busy machine blurs the
// figure less.
double time_render(const std::string& text) {
  double best = 1e300, spent = 0;
  for (int i = 0; i < 3 || (spent < 1.0 && i < 50); ++i) {
    const double t0 = cpu_seconds();
    auto r = quarnel::render::render(text);
    const double t1 = cpu_seconds();
    if (r.html.empty()) std::fprintf(stderr, "empty render\n");
    best = std::min(best, t1 - t0);
    spent += t1 - t0;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const double mb = argc > 1 ? std::atof(argv[1]) : 1.0;
  const std::size_t n = static_cast<std::size_t>(std::max(mb, 1.0) * 1024 * 1024);
  std::printf("%-30s %10s %10s %10s %7s\n", "shape", "bytes", "t(n) s", "t(2n) s", "2n/n");
  bool all_linear = true;
  const std::string only = argc > 2 ? argv[2] : "";
  for (const Shape& s : kShapes) {
    if (!only.empty() && std::string(s.name).find(only) == std::string::npos) continue;
    const std::string one = s.make(n), two = s.make(2 * n);
    const double a = time_render(one), b = time_render(two);
    const double ratio = b / std::max(a, 1e-9);
    all_linear = all_linear && ratio <= 2.5;
    std::printf("%-30s %10zu %10.3f %10.3f %7.2f\n", s.name, one.size(), a, b, ratio);
  }
  std::printf("%s\n", all_linear ? "every ratio <= 2.5" : "some ratio > 2.5");
  return all_linear ? 0 : 1;
}
