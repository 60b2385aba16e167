// Ordinary mode against picomatch, a peer matcher run by Node.js, on random patterns over
// the syntax both share. Left out on purpose, because the two differ there by design:
// alternatives that could both match at one place (the farthest one wins here), empty
// alternatives and braces without a comma, a "**" that is not a whole inner segment, sets
// facing a "/" (picomatch never lets a set match one), and "[!…]", which picomatch 4 reads
// as a set holding "!" (negated sets are written "[^…]" here; the table tests cover "[!…]").

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kelvex/glob/glob.hpp"

namespace kelvex::glob {
namespace {

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  // A pattern for paths without "/"; negated sets only here.
  std::string segment(bool allow_negated) {
    std::string out;
    const int items = pick(1, 4);
    for (int i = 0; i < items; ++i) {
      switch (pick(0, 6)) {
        case 0:
        case 1:
          out += letter();
          break;
        case 2:
          out += '?';
          break;
        case 3:
          if (out.empty() || out.back() != '*') out += '*';
          break;
        case 4:
          out += pick(0, 1) ? "[ab]" : "[a-b]";
          break;
        case 5:
          out += allow_negated ? (pick(0, 1) ? "[^a]" : "[^bc]") : "[bc]";
          break;
        default: {
          // Literal alternatives with distinct first letters: at most one can match at a place.
          std::string firsts = "abc";
          std::shuffle(firsts.begin(), firsts.end(), rng_);
          const int n = pick(2, 3);
          out += '{';
          for (int a = 0; a < n; ++a) {
            if (a > 0) out += ',';
            out += firsts[static_cast<std::size_t>(a)];
            for (int k = pick(0, 1); k > 0; --k) out += letter();
          }
          out += '}';
        }
      }
    }
    return out;
  }

  std::string flat_path() {
    std::string out;
    for (int i = pick(1, 5); i > 0; --i) out += letter();
    return out;
  }

  std::string segmented_pattern() {
    std::string out;
    const int segments = pick(2, 4);
    for (int s = 0; s < segments; ++s) {
      if (s > 0) out += '/';
      out += (s + 1 < segments && pick(0, 3) == 0) ? "**" : segment(false);
    }
    return out;
  }

  std::string segmented_path() {
    std::string out;
    for (int s = pick(1, 4); s > 0; --s) {
      if (!out.empty()) out += '/';
      out += flat_path();
    }
    return out;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  char letter() { return "abc"[pick(0, 2)]; }
  std::mt19937 rng_;
};

std::string json_string(const std::string& s) { return "\"" + s + "\""; }

TEST(GlobOracle, OrdinaryModeAgreesWithPicomatch) {
  const std::filesystem::path oracle =
      std::filesystem::path(QUARNEL_SOURCE_DIR) / "latex-math/glob/tests/oracle";
  if (!std::filesystem::exists(oracle / "node_modules/picomatch"))
    GTEST_SKIP() << "picomatch is not installed";
  Generator gen(57);
  std::vector<std::pair<std::string, std::string>> cases;
  for (int i = 0; i < 600; ++i) {
    const std::string flat = gen.segment(true);
    const std::string deep = gen.segmented_pattern();
    for (int j = 0; j < 4; ++j) {
      cases.emplace_back(flat, gen.flat_path());
      cases.emplace_back(deep, gen.segmented_path());
    }
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kelvex-glob-oracle-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream in(dir / "cases.jsonl");
    for (const auto& [pattern, path] : cases)
      in << "[" << json_string(pattern) << "," << json_string(path) << "]\n";
  }
  const std::string command = "node " + (oracle / "oracle.mjs").string() + " < " +
                              (dir / "cases.jsonl").string() + " > " +
                              (dir / "answers.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream answers(dir / "answers.txt");
  std::string line;
  std::size_t i = 0;
  int matches = 0;
  while (std::getline(answers, line) && i < cases.size()) {
    const bool expected = line == "1";
    EXPECT_EQ(glob_match(cases[i].first, cases[i].second), expected)
        << cases[i].first << " / " << cases[i].second;
    matches += expected ? 1 : 0;
    ++i;
  }
  EXPECT_EQ(i, cases.size());
  EXPECT_GT(matches, 200);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelvex::glob
