// Virtual paths stay inside their root: joining, parents, stems and extensions,
// relative paths and realising onto a folder.

#include <gtest/gtest.h>

#include <random>

#include "morvane/syntax/path.hpp"

namespace morvane::syntax {
namespace {

// Builds its fixtures by joining text onto a default-constructed path, which stands for the root,
// then compares what comes back with literal strings, other paths or error codes. `vp`
// dereferences the join result unchecked, so it takes only text known to join; tests that expect
// an error call `join` or `with_extension` themselves. Since the fixtures pass through `join`, a
// change there can also break the tests of parents, stems, relative paths and realising.
VirtualPath vp(std::string_view text) { return *VirtualPath().join(text); }

// Text with a leading slash restarts from the root instead of the base. `/a/b` with `c/../../d`
// goes down to `/a/b/c`, climbs twice to `/a` and ends at `/a/d`.
TEST(VirtualPath, Join) {
  const struct {
    // Texts holding a NUL carry an explicit length, because a view made from a bare literal would
    // stop at that NUL.
    std::string_view base, text;
    std::expected<std::string_view, PathError> result;
  } cases[] = {
      {"/a", "../x", "/x"},
      {"/", "..", std::unexpected(PathError::Escapes)},
      {"/", "/..", std::unexpected(PathError::Escapes)},
      {"/a", "../../x", std::unexpected(PathError::Escapes)},
      {"/", "a\\b", std::unexpected(PathError::Backslash)},
      {"/", std::string_view("..\0/secret.txt", 14), std::unexpected(PathError::Nul)},
      {"/a", std::string_view("b\0c", 3), std::unexpected(PathError::Nul)},
      {"/a/b", "/x/y", "/x/y"},
      {"/", "x//y/", "/x/y"},
      {"/a", "", "/a"},
      {"/", "a/./b", "/a/b"},
      {"/", "...", "/..."},
      {"/a/b", "c/../../d", "/a/d"},
      {"/", "/", "/"},
  };
  for (const auto& c : cases) {
    const auto r = vp(c.base).join(c.text);
    // Stops on disagreement, since the branches below read the value or the error of both sides.
    ASSERT_EQ(r.has_value(), c.result.has_value()) << c.base << " + " << c.text;
    if (r)
      EXPECT_EQ(r->get_with_slash(), *c.result) << c.base << " + " << c.text;
    else
      EXPECT_EQ(r.error(), c.result.error()) << c.base << " + " << c.text;
  }
}

TEST(VirtualPath, RandomJoinsNeverLeaveTheRoot) {
  static constexpr std::string_view kPieces[] = {"..", ".", "a", "b", "/", "//", "...", ""};
  std::mt19937 rng(3);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int i = 0; i < 8; ++i) {
      text += kPieces[rng() % std::size(kPieces)];
      // The separator keeps neighbouring pieces from fusing: `..` then `.` must not become the
      // ordinary name `...`.
      text += '/';
    }
    const auto r = vp("/a/b").join(text);
    // Climbing past the root is a legitimate refusal here; only accepted joins are checked.
    if (!r) continue;
    const std::string_view s = r->get_with_slash();
    ASSERT_TRUE(s.starts_with('/')) << text;
    for (const auto seg : r->segments()) {
      ASSERT_FALSE(seg.empty() || seg == "." || seg == "..") << text << " -> " << s;
    }
  }
}

TEST(VirtualPath, PartsOfAPath) {
  EXPECT_EQ(vp("/a").parent(), vp("/"));
  EXPECT_EQ(vp("/a/b").parent(), vp("/a"));
  EXPECT_EQ(VirtualPath().parent(), std::nullopt);
  EXPECT_EQ(VirtualPath().get_without_slash(), "");
  EXPECT_EQ(vp("/x/archive.tar.gz").file_stem(), "archive.tar");
  EXPECT_EQ(vp("/x/archive.tar.gz").extension(), "gz");
  EXPECT_EQ(vp("/.hidden").file_stem(), ".hidden");
  EXPECT_EQ(vp("/.hidden").extension(), std::nullopt);
  EXPECT_EQ(vp("/file.").file_stem(), "file");
  EXPECT_EQ(vp("/file.").extension(), "");
  EXPECT_EQ(VirtualPath().file_stem(), std::nullopt);
  EXPECT_EQ(vp("/d/main.txt").with_extension("mrv"), vp("/d/main.mrv"));
  EXPECT_EQ(VirtualPath().with_extension("mrv"), VirtualPath());
  EXPECT_EQ(vp("/d/main.txt").with_extension("a/b"), std::unexpected(PathError::Extension));
  EXPECT_EQ(vp("/d/main.txt").with_extension("a\\b"), std::unexpected(PathError::Extension));
  EXPECT_EQ(vp("/d/main.txt").with_extension(std::string_view("\0", 1)),
            std::unexpected(PathError::Nul));
  // Unlike `join`, `components` keeps empty pieces.
  EXPECT_EQ(components("a//b/"), (std::vector<std::string_view>{"a", "", "b", ""}));
}

TEST(VirtualPath, RelativeFrom) {
  // The shared `/a` drops out, `..` leaves `d`, and `b/c.mrv` follows.
  EXPECT_EQ(vp("/a/b/c.mrv").relative_from(vp("/a/d")), "../b/c.mrv");
  EXPECT_EQ(vp("/a").relative_from(vp("/a/b")), "..");
  EXPECT_EQ(vp("/a/b").relative_from(vp("/a")), "b");
  EXPECT_EQ(vp("/a/b").relative_from(vp("/a/b")), "");
}

TEST(VirtualPath, Realize) {
  EXPECT_EQ(vp("/a/b.mrv").realize("/proj"), std::filesystem::path("/proj/a/b.mrv"));
  EXPECT_EQ(VirtualPath().realize("/proj"), std::filesystem::path("/proj"));
  EXPECT_EQ(RealizeError{"a\"b"}.message(), "path contains invalid component `\"a\\\"b\"`");
}

}  // namespace
}  // namespace morvane::syntax
