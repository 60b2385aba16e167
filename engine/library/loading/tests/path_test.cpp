/*
 * Checks how paths and strings resolve against the file that uses them, how they hash, and which
 * strings are accepted as bundle paths. A string takes its root and directory from the current
 * file, while a path value already carries its root. Failures are compared by their exact message,
 * with a hint as a second part after it.
 */
#include "morvane/library/foundations/path.hpp"

#include <gtest/gtest.h>

#include "morvane/library/foundations/hash.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library {
namespace {

using syntax::RootedPath;
using syntax::VirtualPath;

syntax::PackageRef package() { return syntax::PackageRef{"ns", "pkg", {1, 2, 3}}; }

syntax::FileId project_file(std::string_view path) {
  return RootedPath(std::nullopt, *VirtualPath().join(path)).intern().value();
}
syntax::FileId package_file(std::string_view path) {
  return RootedPath(package(), *VirtualPath().join(path)).intern().value();
}

PathOrStr str(std::string_view text) { return PathOrStr{Str{SharedString(text)}}; }

// Folds success and failure into one string, so a single comparison checks both the outcome and
// its detail; the "ok " prefix marks a success.
std::string message_of(const HintedStrResult<RootedPath>& r) {
  return r ? std::string("ok ") + std::string(r->vpath().get_with_slash())
           : std::string(r.error().message().view());
}

TEST(Paths, StringsStayInTheRootOfTheCurrentFile) {
  const auto in_package = package_file("/sub/lib.mrv");
  // A leading slash means the root of the current file's package, not the project's, so the
  // package is checked along with the path.
  auto r = str("/x.json").resolve(in_package);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->package(), package());
  EXPECT_EQ(r->vpath().get_with_slash(), "/x.json");
  // From /sub/lib.mrv the first `..` reaches the package root and the second would leave it.
  auto up = str("../../y").resolve(in_package);
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error().message().view(), "path `\"../../y\"` would escape the package root");
  ASSERT_EQ(up.error().parts().size(), 2u);
  EXPECT_EQ(up.error().parts()[1].view(), "cannot access files outside of the package sandbox");
}

TEST(Paths, APathValueKeepsItsRootWhereverItIsResolved) {
  const RootedPath project(std::nullopt, *VirtualPath().join("/data/x.csv"));
  const PathOrStr value{project};
  // The current file lies in a package, yet the result is still the project path.
  EXPECT_EQ(value.resolve(package_file("/lib.mrv")), project);
  // Code without a file reads nothing, not even a resolved path.
  EXPECT_EQ(message_of(value.resolve_if_some(std::nullopt)), "cannot access file system from here");
  EXPECT_EQ(message_of(str("a").resolve_if_some(std::nullopt)),
            "cannot access file system from here");
  EXPECT_EQ(message_of(str("a/b").resolve_if_some(project_file("/top.mrv"))), "ok /a/b");
}

// The erased hasher writes through to `h`, so the digest must be taken from `h` after `p.hash(e)`
// has run.
utils::Hash128 hash_of(const PathOrStr& p) {
  utils::StableHasher h;
  ErasedHasher<utils::StableHasher> e(h);
  p.hash(e);
  return h.finish128();
}

TEST(Paths, HashesTellTheVariantsAndRootsApart) {
  const RootedPath in_project(std::nullopt, *VirtualPath().join("/a"));
  const RootedPath in_package(package(), *VirtualPath().join("/a"));
  // Both paths read "/a" and differ in the root alone, so the package has to enter the hash.
  EXPECT_NE(hash_of(PathOrStr{in_project}), hash_of(PathOrStr{in_package}));
  // A string with the same text as a path must differ too, as it has yet to be resolved.
  EXPECT_NE(hash_of(PathOrStr{in_project}), hash_of(str("/a")));
  EXPECT_EQ(hash_of(str("/a")), hash_of(str("/a")));
}

struct BundleCase {
  const char* text;
  const char* expected;  // "ok /path" or the message
  const char* hint;      // the one hint, or null
};

TEST(Paths, BundlePaths) {
  // Dots and empty components are dropped before the path is judged, so "a/.." counts as empty
  // just as "/" does, while "../x" fails for leaving the root.
  const BundleCase cases[] = {
      {"index.html", "ok /index.html", nullptr},
      {"/index.html", "ok /index.html", nullptr},
      {"a/./b//c", "ok /a/b/c", nullptr},
      {"", "path must have at least one component", nullptr},
      {"/", "path must have at least one component", nullptr},
      {".", "path must have at least one component", nullptr},
      {"a/..", "path must have at least one component", nullptr},
      {"../x", "path `\"../x\"` would escape the bundle root", nullptr},
      {"a\\b", "path must not contain a backslash", "use forward slashes instead: `\"a/b\"`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = BundlePath::from_value(Value(Str{SharedString(c.text)}));
    if (r) {
      EXPECT_EQ("ok " + std::string(r->vpath().get_with_slash()), c.expected);
      // Only a failure has an error to inspect. An unexpected success has already failed the
      // comparison, since its text starts with "ok ".
      continue;
    }
    EXPECT_EQ(r.error().message().view(), c.expected);
    // The message is the first part and the hint the second, so a case without a hint must have
    // exactly one.
    ASSERT_EQ(r.error().parts().size(), c.hint ? 2u : 1u);
    if (c.hint) {
      EXPECT_EQ(r.error().parts()[1].view(), c.hint);
    }
  }
  auto one = BundlePath::from_value(Value(std::int64_t{1}));
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().message().view(), "expected string, found integer");
  // A path value is refused for its type, although its virtual path is empty as well: the type
  // message is the one reported.
  const Value path = into_dyn(PathValue(RootedPath(std::nullopt, VirtualPath())));
  auto from_path = BundlePath::from_value(path);
  ASSERT_FALSE(from_path);
  EXPECT_EQ(from_path.error().message().view(), "expected string, found path");
  // The rule of at least one component also holds when the path is built directly, without a cast.
  EXPECT_FALSE(BundlePath::make(VirtualPath()));
}

}  // namespace
}  // namespace morvane::library
