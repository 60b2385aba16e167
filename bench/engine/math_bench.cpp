// Evaluating a megabyte of math markup against parsing it, and a math call of 2n cells in
// rows against one of n, all in the same run. Prints one line per budget:
//   evaluate 1 MB math / parse: 1.10x (median of 5 runs)
//   rows of 2n cells / n cells: 2.00x (median of 5 runs)
// Each round evaluates a new file, so the evaluation is never a memoised hit.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "evaluation.hpp"
#include "morvane/syntax/source.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::BenchWorld;
using bench::Evaluation;
using bench::file_id;
using bench::median;

// About 1 MB of math: 10,000 and more equations with scripts, primes, fractions, roots,
// delimited groups, operators and calls with rows.
std::string megabyte_math() {
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i) {
    const std::string n = std::to_string(i);
    text += "Line " + n + ": $x_" + n + "^2 + (a+b)/c - sqrt(y') + abs(z_(i+1))$ and\n";
    text += "$ sum_(k=0)^n binom(n, k) = lim_(x -> 0) (sin x)/x + mat(1, 2; 3, 4) + floor(x) + √" +
            n + " $\n\n";
  }
  return text;
}

std::string rows_markup(int cells) {
  std::string text = "#let cells(..a) = none\n$cells(";
  for (int i = 0; i < cells; i += 2) text += "1, 2; ";
  text += ")$\n";
  return text;
}

double evaluate_seconds(const BenchWorld& world, const std::string& text, const std::string& name,
                        bool& ok) {
  const syntax::Source source(file_id(name), text);
  const auto t0 = Clock::now();
  Evaluation run(world);
  auto module = run.evaluate(source);
  const auto t1 = Clock::now();
  if (!module) {
    std::fprintf(stderr, "evaluation failed: %s\n",
                 std::string(module.error()[0].message.view()).c_str());
    ok = false;
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string text = megabyte_math();
  const std::string small = rows_markup(100000), large = rows_markup(200000);
  const BenchWorld world;
  std::vector<double> parses, evals, smalls, larges;
  bool ok = true;
  for (int r = 0; r < runs && ok; ++r) {
    const std::string tag = std::to_string(r);
    const auto t0 = Clock::now();
    const syntax::Source source(file_id("/math-bench-" + tag + ".mrv"), text);
    const auto t1 = Clock::now();
    Evaluation run(world);
    auto module = run.evaluate(source);
    const auto t2 = Clock::now();
    if (!module) {
      std::fprintf(stderr, "evaluation failed: %s\n",
                   std::string(module.error()[0].message.view()).c_str());
      return 2;
    }
    parses.push_back(std::chrono::duration<double>(t1 - t0).count());
    evals.push_back(std::chrono::duration<double>(t2 - t1).count());
    smalls.push_back(evaluate_seconds(world, small, "/rows-n-" + tag + ".mrv", ok));
    larges.push_back(evaluate_seconds(world, large, "/rows-2n-" + tag + ".mrv", ok));
    if (r == 0) std::printf("%zu bytes of math markup\n", text.size());
  }
  if (!ok) return 2;
  const double parse = median(parses), evaluate = median(evals);
  std::printf("parse %8.2f ms  evaluate %8.2f ms\n", parse * 1e3, evaluate * 1e3);
  std::printf("evaluate 1 MB math / parse: %.2fx (median of %d runs)\n", evaluate / parse, runs);
  std::printf("rows of 2n cells / n cells: %.2fx (median of %d runs)\n",
              median(larges) / median(smalls), runs);
  return 0;
}
