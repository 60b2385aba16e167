/*
 * Checks how paths are resolved against the disk and whether a file counts as inside a folder,
 * using links, missing parts and dots. Tables give the expected answer for each path, and a last
 * test builds random paths and holds the containment answer against the resolved path. Fixture
 * lays out the same small tree anew for each test that uses it.
 */
#include "quarnel/app/canonical_path.hpp"

#include <gtest/gtest.h>

#include <random>

#include "temp_tree.hpp"

using namespace quarnel::app;
using namespace quarnel::app::files;
using quarnel::app::files::testing::TempTree;

namespace {

// folder/doc.md, folder/sub/, outside/secret.md, folder/link-out -> outside,
// folder/dangling -> nowhere, via -> folder, folder/file-link -> folder/doc.md
struct Fixture {
  // Expected values are built from its path, so that path must itself be free of links for the
  // comparisons to hold.
  TempTree t;
  Fixture() {
    t.mkdir("folder/sub");
    t.mkdir("outside");
    t.write("folder/doc.md", "x");
    t.write("outside/secret.md", "x");
    t.link(t.path("outside"), "folder/link-out");
    t.link(t.path("nowhere"), "folder/dangling");
    t.link(t.path("folder"), "via");
    t.link(t.path("folder/doc.md"), "folder/file-link");
  }
  std::string p(const std::string& rel) const { return t.path(rel); }
};

}  // namespace

// The part that exists has its links resolved and the rest is added as text. For via/new/sub/a.md,
// via becomes folder, and new/sub/a.md, which is not there, follows unchanged. A dangling link
// counts as missing, so its name stays in the path.
TEST(CanonicalPath, OfResolvesTheExistingPartAndKeepsTheMissingTail) {
  Fixture f;
  struct Case {
    Url url;
    std::string expected;
  };
  const Case cases[] = {
      {Url::file("/"), "/"},
      {Url::directory("/"), "/"},
      {Url::directory(f.p("folder")), f.p("folder") + "/"},
      {Url::file(f.p("folder/doc.md")), f.p("folder/doc.md")},
      {Url::file(f.p("folder/./sub/../doc.md")), f.p("folder/doc.md")},
      {Url::file(f.p("folder//doc.md")), f.p("folder/doc.md")},
      {Url::file(f.p("via/doc.md")), f.p("folder/doc.md")},
      {Url::file(f.p("via/new/sub/a.md")), f.p("folder/new/sub/a.md")},
      {Url::directory(f.p("via/new")), f.p("folder/new/")},
      {Url::file(f.p("folder/dangling/x.md")), f.p("folder/dangling/x.md")},  // a plain name here
      {Url::file(f.p("folder/link-out/secret.md")), f.p("outside/secret.md")},
      {Url::file(f.p("folder/file-link/x.md")),
       f.p("folder/doc.md/x.md")},  // the link itself exists
      {Url::file(""), "."},         // never resolved against the process's current folder
      {Url::file("doc.md"), "doc.md"},
      {Url::file("a/../../b"), "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalPath::of(c.url), c.expected) << c.url.path();
}

// A missing tail is accepted only if it is made of plain names. folder/new.md passes;
// folder/dangling fails because the link is there though its target is not; missing/.. fails while
// sub/.. passes, as sub exists. Relative, empty and non-file URLs get no answer.
TEST(CanonicalPath, StrictRefusesDotDotAndLinksInTheMissingPart) {
  Fixture f;
  struct Case {
    Url url;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {Url::file(f.p("folder/doc.md")), f.p("folder/doc.md")},
      {Url::file(f.p("folder/new.md")), f.p("folder/new.md")},
      {Url::file(f.p("folder/dangling/x.md")), std::nullopt},
      {Url::file(f.p("folder/dangling")), std::nullopt},
      {Url::file(f.p("folder/file-link/x.md")), f.p("folder/doc.md/x.md")},
      {Url::file(f.p("folder/missing/../doc.md")), std::nullopt},  // folds inside, still refused
      {Url::file(f.p("folder/sub/../doc.md")), f.p("folder/doc.md")},  // exists: realpath decides
      {Url::other("https://example.com/a.md"), std::nullopt},
      {Url::file(""), std::nullopt},
      {Url::file("folder/doc.md"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalPath::strict(c.url), c.expected) << c.url.path();
  EXPECT_EQ(CanonicalPath::resolved_ancestor(Url::file("/"), false), std::nullopt);
}

// The match must end at a slash, so "/ab" is not below "/a", and the folder itself has no relative
// path. A trailing slash is dropped ("/a/b/" under "/a/" gives "b"), but a double slash, "." or
// ".." inside refuses the path.
TEST(CanonicalPath, RelativeCutsOnlyCleanPathsStrictlyBelow) {
  struct Case {
    const char* path;
    const char* folder;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/a/b/c", "/a", "b/c"},        {"/a/b/", "/a/", "b"},
      {"/a", "/a", std::nullopt},     {"/a/", "/a", std::nullopt},
      {"/ab", "/a", std::nullopt},    {"/a//b", "/a", std::nullopt},
      {"/a/./b", "/a", std::nullopt}, {"/a/b/../c", "/a", std::nullopt},
      {"/a/b", "", std::nullopt},     {"/a/b", "/", "a/b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CanonicalPath::relative(c.path, c.folder), c.expected)
        << c.path << " under " << c.folder;
}

TEST(CanonicalPath, ContainmentCannotBeEscaped) {
  Fixture f;
  const Url folder = Url::directory(f.p("folder"));
  struct Case {
    Url file;
    bool inside;
  };
  // The folder counts as inside itself, and a file yet to be created may count too. link-out leads
  // away, a dangling link cannot be followed, and ".." after a missing piece is refused even where
  // it would fold back inside. folderx only shares the first letters.
  const Case cases[] = {
      {Url::file(f.p("folder")), true},
      {Url::directory(f.p("folder")), true},
      {Url::file(f.p("folder/doc.md")), true},
      {Url::file(f.p("folder/new/deep/file.md")), true},
      {Url::file(f.p("via/doc.md")), true},
      {Url::file(f.p("folder/link-out/secret.md")), false},
      {Url::file(f.p("folder/dangling/x.md")), false},
      {Url::file(f.p("folder/missing/../../outside/secret.md")), false},
      {Url::file(f.p("folder/missing/../doc.md")), false},
      {Url::file(f.p("folderx/doc.md")), false},
      {Url::other("https://example.com" + f.p("folder/doc.md")), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CanonicalPath::contains(folder, c.file), c.inside) << c.file.path();
    // The two functions take folder and file in opposite order and must agree.
    EXPECT_EQ(is_inside(c.file, folder), c.inside) << c.file.path();
  }
  EXPECT_TRUE(CanonicalPath::contains(Url::file(f.p("via")), Url::file(f.p("folder/sub"))));
}

TEST(BroadFolder, HomesRootsAndVolumeRootsAreBroad) {
  TempTree t;
  t.mkdir("home");
  t.link("/", "to-root");
  const auto home = std::optional<Url>(Url::directory(t.path("home")));
  struct Case {
    Url folder;
    bool broad;
  };
  // A mount point is broad, a folder on it is not: /Volumes/Backup against
  // /Volumes/Backup/Projects. Of the home folders, the one passed in counts, so /home/other is not
  // broad. to-root shows that a link is judged by its target.
  const Case cases[] = {
      {Url::directory("/"), true},
      {Url::directory("/Users"), true},
      {Url::directory("/Volumes/"), true},
      {Url::directory("/Volumes/Backup"), true},
      {Url::directory("/Volumes/Backup/Projects"), false},
      {Url::directory("/Users/other"), false},
      {Url::directory("/Applications"), false},
      {Url::directory("/home"), true},
      {Url::directory("/home/other"), false},
      {Url::directory("/media/ann/USB"), true},
      {Url::directory("/run/media/ann/USB"), true},
      {Url::directory("/run/media/ann/USB/Work"), false},
      {Url::directory(t.path("home")), true},
      {Url::file(t.path("home") + "//"), true},
      {Url::directory(t.path("to-root")), true},
      {Url::directory(t.path("home/Projects")), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BroadFolder::is_broad(c.folder, home), c.broad) << c.folder.path();
  EXPECT_EQ(BroadFolder::real(Url::directory("/")), "/");
  auto real_home = BroadFolder::real_home();
  ASSERT_TRUE(real_home.has_value());
  EXPECT_TRUE(real_home->is_directory());
  EXPECT_TRUE(BroadFolder::is_broad(*real_home, real_home));
}

TEST(CanonicalPath, NoMixOfPiecesEscapesTheFolder) {
  Fixture f;
  const std::string folder = f.p("folder");
  const char* pieces[] = {"sub",      "doc.md",   "..",  ".",         "",
                          "link-out", "dangling", "new", "secret.md", "outside"};
  // The seed is fixed, so the same 3000 paths come up on each run.
  std::mt19937 rng(11);
  int inside = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string path = folder;
    const int n = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < n; ++k) path += std::string("/") + pieces[rng() % std::size(pieces)];
    const Url url = Url::file(path);
    if (!CanonicalPath::contains(Url::directory(folder), url)) continue;
    ++inside;
    const std::string resolved = CanonicalPath::of(url);
    // The slash after the folder matters: a plain prefix would also accept a sibling such as
    // folderx.
    EXPECT_TRUE(resolved == folder || resolved == folder + "/" ||
                resolved.starts_with(folder + "/"))
        << path << " resolved to " << resolved;
    EXPECT_EQ(resolved.find(f.p("outside")), std::string::npos) << path;
  }
  // Guards against a contains that refuses everything, which would skip all the checks above.
  EXPECT_GT(inside, 100);
}
