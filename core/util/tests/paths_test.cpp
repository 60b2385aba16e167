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
