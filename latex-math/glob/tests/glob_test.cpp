/*
 * Tests whole and prefix matching of globs, first against fixed tables and then against each
 * other. The table tests compare a matcher's answer for a pattern and path with a stored flag. The
 * last test draws patterns and paths from a seeded generator and finds the expected prefix answer
 * by running the whole matcher on ever longer paths. A mismatch there may therefore come from
 * either matcher.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kelvex/glob/glob.hpp"

namespace kelvex::glob {
namespace {

struct Case {
  const char* pattern;
  const char* path;
  bool accepted;
};

TEST(GlobPrefix, ArgumentPatterns) {
  // A path is accepted if it can still grow into a match. "{,b}t" matches "t" and "bt", so "",
  // "b", "t" and "bt" pass, while "bb" begins neither.
  const Case cases[] = {
      {"{,b}t", "", true},    {"{,b}t", "b", true},   {"{,b}t", "t", true},
      {"{,b}t", "bt", true},  {"{,b}t", "bb", false}, {"{,b}t", "tt", false},
      {"{,b}t", "tb", false}, {"{,b}t", "p", false},  {"{,b}", "", true},
      {"{,b}", "b", true},    {"{,b}", "t", false},   {"{,b}", "bb", false},
      {"t", "", true},        {"t", "t", true},       {"t", "tt", false},
      {"{ab,cd}", "a", true}, {"{ab,cd}", "c", true}, {"{ab,cd}", "b", false},
      {"!t", "tt", true},     {"!!t", "t", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_match_prefix(c.pattern, c.path), c.accepted) << c.pattern << " / " << c.path;
  }
}

TEST(GlobPrefix, InvalidPatternsRejectEverything) {
  // Negated forms are listed because a pattern that fails to parse must not have its failure
  // turned into a match by the "!".
  for (const char* pattern : {"a[", "[a", "a\\", "!a[", "!a\\", "!!!a\\", "{a", "!{a,b", "[\\"}) {
    for (const char* path : {"", "a", "ab", "zz"}) {
      EXPECT_FALSE(glob_match_prefix(pattern, path)) << pattern << " / " << path;
      EXPECT_FALSE(glob_match(pattern, path)) << pattern << " / " << path;
    }
  }
}

TEST(GlobPrefix, ElevenNestedGroupsReject) {
  const std::string ten = std::string(10, '{') + "a" + std::string(10, '}');
  const std::string eleven = std::string(11, '{') + "a" + std::string(11, '}');
  EXPECT_TRUE(glob_match(ten, "a"));
  EXPECT_TRUE(glob_match_prefix(ten, "a"));
  for (const char* path : {"", "a", "b"}) {
    EXPECT_FALSE(glob_match(eleven, path)) << path;
    EXPECT_FALSE(glob_match_prefix(eleven, path)) << path;
    EXPECT_FALSE(glob_match_prefix("!" + eleven, path)) << path;
  }
}

// Stars in five nested groups before a byte the path lacks: every star retries every other,
// which never finishes unless the work is bounded. Past its steps the pattern matches
// nothing, even a path it would have matched in the end.
TEST(GlobWhole, NestedStarsGiveUpWithinTheirSteps) {
  const std::string pattern = "*{*{*{*{*{a,b}c,d}e,f}g,h}i,j}k";
  const std::string path(300, 'x');
  EXPECT_FALSE(glob_match(pattern, path));
  // Here the groups resolve quickly: the outermost takes its first alternative, the next one takes
  // "h", the stars stay empty, and "i" and "k" follow.
  EXPECT_TRUE(glob_match(pattern, "hik"));
  EXPECT_TRUE(glob_match(pattern, "xxjk"));
  EXPECT_FALSE(glob_match(pattern, path + "jk"));
}

TEST(GlobWhole, Cases) {
  const Case cases[] = {
      {"*", "a/b", false},     {"**", "a/b", true},        {"[!a]", "b", true},
      {"[!a]", "a", false},    {"[^a]", "a", false},       {"[a-c]", "b", true},
      {"[a-c]", "d", false},   {"[a-]", "-", true},        {"*.c", "x.c", true},
      {"*.c", "d/x.c", false}, {"**/x.c", "x.c", true},    {"**/x.c", "d/e/x.c", true},
      {"**/b", "ab", false},   {"a/**/b", "a/b", true},    {"a/**/b", "a/x/y/b", true},
      {"?", "/", false},       {"?", "a", true},           {"??", "a", false},
      {"{a,b}c", "bc", true},  {"{a,ab}c", "abc", true},   {"x{a,b,}", "x", true},
      {"a,b", "a,b", true},    {"a}", "a}", true},         {"\\*", "*", true},
      {"\\*", "a", false},     {"\\t", "\t", true},        {"[\\t]", "\t", true},
      {"!*.c", "x.c", false},  {"!*.c", "x.h", true},      {"", "", true},
      {"", "a", false},        {"!", "", false},           {"a*b*c", "aXbYc", true},
      {"a*b", "a/b", false},   {"{a*,b}x", "aqqx", false}, {"*{a,b}", "zzb", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.path), c.accepted) << c.pattern << " / " << c.path;
  }
}

// A path is a prefix of a match exactly when some completion of it over the argument
// letters matches whole; with no "/" and no negation in play the two definitions agree.
class RandomPatterns {
 public:
  explicit RandomPatterns(unsigned seed) : rng_(seed) {}

  // At depth 3 the draw ends at 4, which leaves out the group case and stops the recursion, so
  // groups nest at most three deep.
  std::string pattern(int budget = 4, int depth = 0) {
    std::string out;
    const int items = pick(1, budget);
    for (int i = 0; i < items; ++i) {
      switch (pick(0, depth < 3 ? 6 : 4)) {
        case 0:
        case 1:
          out += letter();
          break;
        case 2:
          out += '?';
          break;
        case 3:
          out += pick(0, 1) == 0 ? "[tb]" : "[b-p]";
          break;
        case 4:
          out += '*';
          break;
        default: {
          out += '{';
          const int alternatives = pick(1, 3);
          for (int a = 0; a < alternatives; ++a) {
            if (a > 0) out += ',';
            if (pick(0, 3) > 0) out += pattern(2, depth + 1);
          }
          out += '}';
        }
      }
    }
    return out;
  }

  std::string path(int max_len) {
    std::string out;
    const int len = pick(0, max_len);
    for (int i = 0; i < len; ++i) out += letter();
    return out;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // The search in some_completion_matches appends these same three letters, so the two lists have
  // to change together.
  char letter() { return "tbp"[pick(0, 2)]; }
  std::mt19937 rng_;
};

// Tries the path itself, then each one-letter extension in turn, depth first. With extra at 6 a
// failing search makes 1 + 3 + 9 + ... + 729 = 1093 whole matches. A match needing more than extra
// added letters is reported as false.
bool some_completion_matches(const std::string& pattern, const std::string& path, int extra) {
  if (glob_match(pattern, path)) return true;
  if (extra == 0) return false;
  for (char c : {'t', 'b', 'p'}) {
    if (some_completion_matches(pattern, path + c, extra - 1)) return true;
  }
  return false;
}

TEST(GlobPrefix, AgreesWithCompletionsOnRandomPatterns) {
  RandomPatterns gen(20261216);
  int accepted = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string pattern = gen.pattern();
    for (int j = 0; j < 6; ++j) {
      const std::string path = gen.path(4);
      const bool expected = some_completion_matches(pattern, path, 6);
      ASSERT_EQ(glob_match_prefix(pattern, path), expected) << pattern << " / " << path;
      accepted += expected ? 1 : 0;
    }
  }
  // Out of 2400 pairs, more than 100 must be accepted, or the agreement could rest on rejections
  // alone.
  EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace kelvex::glob
