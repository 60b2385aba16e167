#include "quarnel/util/paths.hpp"

#include <gtest/gtest.h>

namespace {

using quarnel::paths::components;
using quarnel::paths::normalize_path;
using quarnel::paths::slash_path;

TEST(Paths, ComponentsAsThePlatformParserSplits) {
    struct Case { std::string_view in; std::vector<std::string_view> out; };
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

TEST(Paths, SlashPath) {
    struct Case { std::string in, out; };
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

TEST(Paths, NormalizeIsLexical) {
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"a/./b/../c", "a/c"}, {"../a", "a"},   {"/x/../../y", "/y"}, {"../../a/b/..", "a"},
        {"/..", "/"},          {"", ""},        {"./a/", "a"},        {"a/..", ""},
        {"//a//b", "/a/b"},    {"a/\xFF/..", "a"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_path(c.in).native(), c.out) << c.in;
}

}  // namespace

namespace {

TEST(Paths, OrderIsComponentWise) {
    using quarnel::paths::compare;
    struct Case { std::string_view a, b; int want; };
    const Case cases[] = {
        {"a/b", "a-b", -1},        // '/' (0x2f) sorts after '-' (0x2d) as a byte, not as a separator
        {"a", "a/b", -1},          // a prefix list first
        {"a//b", "a/b", 0},        {"a/./b", "a/b", 0},  {"a/b/", "a/b", 0},
        {"./a", "a", -1},          // a leading "." is a component of its own
        {"/a", "a", -1},           // the root "/" sorts before names
        {"a/\xC3\xA9", "a/z", 1},  // bytes compare unsigned
        {"", "", 0},               {"", "a", -1},
        {"x/10", "x/9", -1},
    };
    for (const Case& c : cases) {
        const int got = compare(c.a, c.b);
        const int sign = (got > 0) - (got < 0);
        EXPECT_EQ(sign, c.want == 0 ? 0 : (c.want < 0 ? -1 : 1)) << c.a << " vs " << c.b;
        EXPECT_EQ(-sign, (compare(c.b, c.a) > 0) - (compare(c.b, c.a) < 0)) << c.b << " vs " << c.a;
    }
}

TEST(Paths, StartsWithIsComponentWise) {
    using quarnel::paths::starts_with;
    EXPECT_TRUE(starts_with(std::string_view("/d/a/b.md"), std::string_view("/d")));
    EXPECT_TRUE(starts_with(std::string_view("/d/a"), std::string_view("/d//a/")));
    EXPECT_TRUE(starts_with(std::string_view("/d"), std::string_view("/d")));
    EXPECT_TRUE(starts_with(std::string_view("/d"), std::string_view("")));
    EXPECT_FALSE(starts_with(std::string_view("/docs2/a"), std::string_view("/docs")));
    EXPECT_FALSE(starts_with(std::string_view("/d"), std::string_view("/d/a")));
    EXPECT_FALSE(starts_with(std::string_view("d/a"), std::string_view("/d")));
}

}  // namespace
