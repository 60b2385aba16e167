/*
 * Pins down the path helpers, most of them by tables of input and expected result. The helpers for
 * splitting, joining, normalizing and ordering are tested on text alone, while canonical and
 * canonical_or_parent run against a real folder with a symbolic link in it. Two sweeps take the
 * order of components() lists as the reference for compare, so they mean something only while the
 * components table holds.
 */
#include "quarnel/util/paths.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace {

using quarnel::util::paths::components;
using quarnel::util::paths::normalize_path;
using quarnel::util::paths::slash_path;

// A "." is kept only as the first component and dropped later on, while ".." stays unresolved. A
// run of slashes separates once, and a leading run becomes the single component "/".
TEST(Paths, ComponentsAsThePlatformParserSplits) {
  struct Case {
    std::string_view in;
    std::vector<std::string_view> out;
  };
  const Case cases[] = {
      {"", {}},
      {"a/b", {"a", "b"}},
      {"./a//b/", {".", "a", "b"}},
      {"a/./b/.", {"a", "b"}},
      {"./.", {"."}},
      {".", {"."}},
      {"/", {"/"}},
      {"//a///b", {"/", "a", "b"}},
      {"/./a", {"/", "a"}},
      {"../a/..", {"..", "a", ".."}},
      {".hidden/x.", {".hidden", "x."}},
  };
  for (const Case& c : cases) EXPECT_EQ(components(c.in), c.out) << c.in;
}

// The outputs are the components joined by single slashes, so a trailing slash goes and the root
// is not doubled. The byte FF is not UTF-8 and comes out as U+FFFD, the bytes EF BF BD.
TEST(Paths, SlashPath) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"docs/guide/intro.md", "docs/guide/intro.md"},
      {"", ""},
      {"./a//b/", "./a/b"},
      {"a/./b", "a/b"},
      {"../up", "../up"},
      {"/abs/path/", "/abs/path"},
      {"/", "/"},
      {"dir/caf\xFF.md", "dir/caf\xEF\xBF\xBD.md"},
  };
  for (const Case& c : cases) EXPECT_EQ(slash_path(c.in), c.out) << c.in;
}

// A ".." removes the name before it and vanishes when there is none, even in a relative path:
// "../../a/b/.." loses both leading steps, reaches a/b and ends at "a". This differs from
// std::filesystem's lexically_normal, which keeps "../a" and turns "a/.." into ".".
TEST(Paths, NormalizeIsLexical) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a/./b/../c", "a/c"}, {"../a", "a"},      {"/x/../../y", "/y"}, {"../../a/b/..", "a"},
      {"/..", "/"},          {"", ""},           {"./a/", "a"},        {"a/..", ""},
      {"//a//b", "/a/b"},    {"a/\xFF/..", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_path(c.in).native(), c.out) << c.in;
}

}  // namespace

namespace {

// The last case shows why the separator needs care: as bytes '-' sorts before '/', but the
// component "b-c" is longer than "b" and so sorts after it. Digits have no special meaning, which
// puts "x/10" before "x/9".
TEST(Paths, OrderIsComponentWise) {
  using quarnel::util::paths::compare;
  struct Case {
    std::string_view a, b;
    int want;
  };
  const Case cases[] = {
      {"a/b", "a-b", -1},  // '/' (0x2f) sorts after '-' (0x2d) as a byte, not as a separator
      {"a", "a/b", -1},    // a prefix list first
      {"a//b", "a/b", 0},
      {"a/./b", "a/b", 0},
      {"a/b/", "a/b", 0},
      {"./a", "a", -1},          // a leading "." is a component of its own
      {"/a", "a", -1},           // the root "/" sorts before names
      {"a/\xC3\xA9", "a/z", 1},  // bytes compare unsigned
      {"", "", 0},
      {"", "a", -1},
      {"x/10", "x/9", -1},
      // Shared leading bytes that end inside or just after a component.
      {"x/b/./c", "x/b/c", 0},
      {"x/bc", "x/b/c", 1},
      {"/r/s//t", "/r/s/t", 0},
      {"./a", "./a/", 0},
      {"/a/b", "/a/b/", 0},
      {"/ab", "/a/b", 1},
      {"./.", ".", 0},
      {"a/.", "a", 0},
      {"/a/b-c/d", "/a/b/c", 1},
  };
  for (const Case& c : cases) {
    const int got = compare(c.a, c.b);
    // Only the sign of the result matters, so it is reduced to -1, 0 or 1. Swapping the arguments
    // must flip it, as sorting needs.
    const int sign = (got > 0) - (got < 0);
    EXPECT_EQ(sign, c.want == 0 ? 0 : (c.want < 0 ? -1 : 1)) << c.a << " vs " << c.b;
    EXPECT_EQ(-sign, (compare(c.b, c.a) > 0) - (compare(c.b, c.a) < 0)) << c.b << " vs " << c.a;
  }
}

// A prefix has to end where a component ends, so "/docs" is no prefix of "/docs2/a". The empty
// prefix has no components and matches, and "d/a" fails against "/d" because it lacks the root
// component.
TEST(Paths, StartsWithIsComponentWise) {
  using quarnel::util::paths::starts_with;
  EXPECT_TRUE(starts_with(std::string_view("/d/a/b.md"), std::string_view("/d")));
  EXPECT_TRUE(starts_with(std::string_view("/d/a"), std::string_view("/d//a/")));
  EXPECT_TRUE(starts_with(std::string_view("/d"), std::string_view("/d")));
  EXPECT_TRUE(starts_with(std::string_view("/d"), std::string_view("")));
  EXPECT_FALSE(starts_with(std::string_view("/docs2/a"), std::string_view("/docs")));
  EXPECT_FALSE(starts_with(std::string_view("/d"), std::string_view("/d/a")));
  EXPECT_FALSE(starts_with(std::string_view("d/a"), std::string_view("/d")));
}

}  // namespace

namespace {

// The shortcut over shared leading bytes must agree with comparing the component lists.
TEST(Paths, OrderAgreesWithComponentLists) {
  using quarnel::util::paths::compare;
  using quarnel::util::paths::components;
  const std::string_view pieces[] = {"a", "b", "ab", ".", "..", "", "a-b", "\xff", "/"};
  std::uint32_t seed = 12345;
  // The fixed seed gives the same pairs on each run, and the unsigned product wraps modulo 2^32.
  // Most draws below drop the low eight bits, which repeat with short periods; the lowest simply
  // alternates.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  auto make = [&] {
    std::string p;
    const unsigned n = next() % 6;
    for (unsigned i = 0; i < n; ++i) {
      p += pieces[(next() >> 8) % std::size(pieces)];
      // Without a slash the next piece is glued on, so "a" and "." can form the name "a.", where
      // the dot is no component of its own.
      if ((next() >> 8) % 3 != 0) p += '/';
    }
    return p;
  };
  for (int i = 0; i < 20000; ++i) {
    // About half of the second paths extend the first, which gives the shortcut a long shared
    // lead. The first declarator is finished before the second starts, so b may read a.
    const std::string a = make(), b = (next() >> 8) % 2 ? make() : a + make();
    const auto ca = components(a), cb = components(b);
    // string_view compares its characters as unsigned bytes, so the byte FF sorts last here, and
    // compare has to agree.
    const int want = ca < cb ? -1 : (cb < ca ? 1 : 0);
    const int got = compare(a, b);
    ASSERT_EQ((got > 0) - (got < 0), want) << a << " vs " << b;
  }
}

// Long shared leads, so that the first difference and the last separator before it fall at
// every place within and across the words the shortcut compares.
TEST(Paths, OrderAgreesWithComponentListsAfterLongSharedLeads) {
  using quarnel::util::paths::compare;
  using quarnel::util::paths::components;
  const std::string lead = "/home/reader/notes/level0-1/level1-1/level2";
  const std::string_view tails[] = {"", "/", "-", "/a", "a", "//a", "/./a", "/b/c", "b", "\xff"};
  // Each cut moves the first difference by one byte. A cut just after a slash, followed by the
  // tail "/a", also puts a doubled separator there.
  for (std::size_t cut = 0; cut <= lead.size(); ++cut) {
    for (std::string_view x : tails) {
      for (std::string_view y : tails) {
        const std::string a = lead.substr(0, cut) + std::string(x);
        // The added "/z" gives b one more component, so two equal tails still expect -1: a is then
        // a strict prefix of b.
        const std::string b = lead.substr(0, cut) + std::string(y) + "/z";
        const auto ca = components(a), cb = components(b);
        const int want = ca < cb ? -1 : (cb < ca ? 1 : 0);
        const int got = compare(a, b), back = compare(b, a);
        ASSERT_EQ((got > 0) - (got < 0), want) << a << " vs " << b;
        ASSERT_EQ((back > 0) - (back < 0), -want) << b << " vs " << a;
      }
    }
  }
}

TEST(Paths, CanonicalResolvesLinksAndRefusesWhatIsNotThere) {
  namespace fs = std::filesystem;
  const quarnel::testing::TempDir dir;
  // The temporary folder may itself lie behind a link, so the expected paths are built from its
  // resolved form.
  const fs::path root = *quarnel::util::paths::canonical(dir.path());
  fs::create_directories(root / "real" / "sub");
  fs::create_symlink(root / "real", root / "link");
  { std::ofstream(root / "real" / "file.md") << "x"; }

  EXPECT_EQ(quarnel::util::paths::canonical(root / "link" / "sub" / ".." / "file.md"),
            root / "real" / "file.md");
  EXPECT_EQ(quarnel::util::paths::canonical(root / "missing.md"), std::nullopt);
  EXPECT_EQ(quarnel::util::paths::canonical(""), std::nullopt);
  // A NUL would end the path early for the C call: "real\0/../x" is no path at all.
  EXPECT_EQ(quarnel::util::paths::canonical(
                fs::path(std::string((root / "real").native()) + std::string("\0/../real", 9))),
            std::nullopt);

  // A file not written yet keeps its name beside its folder's real path.
  EXPECT_EQ(quarnel::util::paths::canonical_or_parent(root / "link" / "new.md"),
            root / "real" / "new.md");
  EXPECT_EQ(quarnel::util::paths::canonical_or_parent(root / "link" / "file.md"),
            root / "real" / "file.md");
  // With the folder missing too, the path comes back as given, where canonical returns nullopt.
  EXPECT_EQ(quarnel::util::paths::canonical_or_parent(root / "nowhere" / "new.md"),
            root / "nowhere" / "new.md");
  // A bare name has an empty parent path. It is not joined to the working folder, and the test
  // relies on no such file being there.
  EXPECT_EQ(quarnel::util::paths::canonical_or_parent("relative-missing.md"),
            "relative-missing.md");
}

}  // namespace
