/*
 * Checks how a tree of navigation nodes becomes a list of book chapters, and how a reader steps
 * from one page to its neighbour. The chapter tests build their nodes or a workspace in memory
 * under /r and compare a reduced form of the result. The stepping tests start with a fixed list of
 * paths and then use real files in a temporary folder made for each test.
 */
#include "quarnel/folder/book.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "quarnel/folder/tree.hpp"

namespace quarnel::folder {
namespace {

namespace fs = std::filesystem;
using sequence::Neighbour;
using tree::Node;
using Strings = std::vector<std::string>;

// The path follows from the title, so page("A") stands for /r/A.md. No file is written; `missing`
// alone marks a page as gone.
Node page(const std::string& title, bool missing = false) {
  Node n;
  n.kind = Node::Kind::Page;
  n.title = title;
  n.path = "/r/" + title + ".md";
  n.missing = missing;
  return n;
}

// The part of a BookChapter the tests compare. The path is left out, which keeps the expected
// lists short; one test checks it separately.
struct Chapter {
  std::string title;
  Strings sections;
  int depth;
  friend bool operator==(const Chapter&, const Chapter&) = default;
};

std::vector<Chapter> chapters(const std::vector<BookChapter>& book) {
  std::vector<Chapter> out;
  for (const BookChapter& c : book) out.push_back({c.title, c.sections, c.depth});
  return out;
}

// GoogleTest finds this through the namespace of Chapter, so a failed comparison prints the third
// chapter below as "C {Advanced;} 2".
std::ostream& operator<<(std::ostream& os, const Chapter& c) {
  os << c.title << " {";
  for (const std::string& s : c.sections) os << s << ";";
  return os << "} " << c.depth;
}

// A section's title waits in `pending` until the next page takes it: A gets "Guide" and B gets
// nothing, while D gets both "Outer" and "Inner" because no page comes between them. "Empty" holds
// only a link and a missing page, so it yields no chapter, and its title must not leak into E.
TEST(BookSources, SectionTitlesTravelWithTheFirstChapter) {
  const std::vector<Node> nodes = {
      Node::section("Guide", {page("A"), page("B"), Node::section("Advanced", {page("C")})}),
      Node::section("Outer", {Node::section("Inner", {page("D")})}),
      Node::section("Empty", {Node::link("Site", "https://example.com"), page("Gone", true)}),
      page("E"),
      Node::section("Not in nav", {page("F")}),
  };
  std::vector<std::string> pending;
  std::vector<BookChapter> out;
  book::walk(nodes, 0, /*skip_not_in_nav=*/true, pending, out);
  EXPECT_EQ(chapters(out), (std::vector<Chapter>{{"A", {"Guide"}, 1},
                                                 {"B", {}, 1},
                                                 {"C", {"Advanced"}, 2},
                                                 {"D", {"Outer", "Inner"}, 2},
                                                 {"E", {}, 0}}));
  EXPECT_EQ(out[0].path, fs::path("/r/A.md"));
  // Without a navigation, a folder called "Not in nav" is an ordinary section.
  out.clear();
  book::walk({Node::section("Not in nav", {page("F")})}, 0, false, pending, out);
  EXPECT_EQ(chapters(out), (std::vector<Chapter>{{"F", {"Not in nav"}, 1}}));
}

// 300 sections around one page would give depth 300. The depth stops at 255, but all 300 titles
// are still kept.
TEST(BookSources, DepthStopsAt255) {
  Node n = page("Deep");
  for (int i = 0; i < 300; ++i) n = Node::section("S", {std::move(n)});
  std::vector<std::string> pending;
  std::vector<BookChapter> out;
  book::walk({n}, 0, false, pending, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].depth, 255);
  EXPECT_EQ(out[0].sections.size(), 300u);
}

// A workspace filled by hand: doc() puts entries straight into ws.docs, with no scan and no files
// behind them. It returns the folder itself so that calls can be chained.
struct Folder {
  Workspace ws;
  Folder() { ws.root = ws.scan_root = "/r"; }
  Folder& doc(const std::string& rel, const std::string& title) {
    DocEntry e;
    e.path = ws.scan_root / rel;
    e.rel = rel;
    e.title = title;
    ws.docs.emplace(e.path, std::move(e));
    return *this;
  }
};

TEST(BookSources, FromTheTree) {
  Folder f;
  f.doc("a.md", "A").doc("b.md", "B").doc("c.md", "C");
  site::Site s;
  s.config = "/mkdocs.yml";
  // Equal to scan_root, so that b.md in the navigation names /r/b.md, the key under which doc()
  // stored the entry.
  s.docs_dir = "/r";
  s.nav = site::parse_yaml("nav:\n  - b.md\n  - Part:\n    - a.md\n    - gone.md\n  - b.md\n")->nav;
  f.ws.site = s;
  // Listed pages only, a page named twice twice, missing pages left out, "Not in nav" skipped.
  EXPECT_EQ(chapters(f.ws.book_sources()),
            (std::vector<Chapter>{{"B", {}, 0}, {"A", {"Part"}, 1}, {"B", {}, 0}}));
  // A folder without a site: every page is a chapter, sub-folders are sections.
  Folder plain;
  // The folder bears the name of the section that is skipped for a site, to show that it is kept
  // here.
  plain.doc("Not in nav/x.md", "X").doc("y.md", "Y");
  EXPECT_EQ(chapters(plain.ws.book_sources()),
            (std::vector<Chapter>{{"X", {"Not in nav"}, 1}, {"Y", {}, 0}}));
}

TEST(Stepping, WithinAList) {
  const std::vector<fs::path> pages = {"/r/a.md", "/r/b.md", "/r/c.md"};
  constexpr auto lo = std::numeric_limits<std::int64_t>::min();
  // lo has no positive counterpart in 64 bits, so a step that is negated to get a distance would
  // overflow.
  constexpr auto hi = std::numeric_limits<std::int64_t>::max();
  struct Case {
    fs::path from;
    std::int64_t step;
    Neighbour want;
  };
  // A step that is too long stops at the last page on that side, as long as there is one to move
  // to: 10 from a gives c, but 1 from c gives End. A step of 0 is End too. Doubled and trailing
  // slashes still name the same page.
  const std::vector<Case> cases = {
      {"/r/a.md", 1, {Neighbour::Kind::Page, "/r/b.md"}},
      {"/r/b.md", -1, {Neighbour::Kind::Page, "/r/a.md"}},
      {"/r/c.md", 1, {Neighbour::Kind::End, {}}},
      {"/r/a.md", -1, {Neighbour::Kind::End, {}}},
      {"/r/b.md", 0, {Neighbour::Kind::End, {}}},
      {"/r/a.md", 10, {Neighbour::Kind::Page, "/r/c.md"}},
      {"/r/c.md", lo, {Neighbour::Kind::Page, "/r/a.md"}},
      {"/r/a.md", hi, {Neighbour::Kind::Page, "/r/c.md"}},
      {"/r//b.md/", 1, {Neighbour::Kind::Page, "/r/c.md"}},
      {"/r/d.md", 1, {Neighbour::Kind::NotListed, {}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sequence::step_in(pages, c.from, c.step), c.want) << c.from << " " << c.step;
  }
  // In an empty list the page is not listed, which is a different answer from End.
  EXPECT_EQ(sequence::step_in({}, "/r/a.md", 1).kind, Neighbour::Kind::NotListed);
}

class SiblingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so it needs a string it can change. The
    // canonical form keeps symbolic links in the temporary path out of the comparisons.
    std::string pattern = (fs::temp_directory_path() / "qnv-book-XXXXXX").string();
    root_ = fs::canonical(::mkdtemp(pattern.data()));
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path write(const std::string& rel, const std::string& text = "text\n") {
    fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // For pages whose folder can be opened. A failure is recorded and an empty Neighbour returned,
  // so the test goes on without reading a missing value.
  Neighbour step(const fs::path& from, std::int64_t by) {
    auto n = sequence::sibling(from, by, Placeholders::Skip);
    EXPECT_TRUE(n.has_value());
    return n ? *n : Neighbour{};
  }
  fs::path root_;
};

TEST_F(SiblingTest, StepsWithinTheDocumentsOwnFolder) {
  write("a.md", "# Zulu\n");
  write("b.md", "# Alpha\n");
  write("notes.txt");
  write("sub/c.md");
  write("sub/d.md");
  // Pages in the folder's automatic order: by title, so b (Alpha) comes before a (Zulu).
  EXPECT_EQ(step(root_ / "b.md", 1), (Neighbour{Neighbour::Kind::Page, root_ / "a.md"}));
  EXPECT_EQ(step(root_ / "a.md", 1).kind, Neighbour::Kind::End);
  // A page in a sub-folder is never a neighbour; the sub-folder has its own sequence.
  EXPECT_EQ(step(root_ / "sub" / "c.md", -1).kind, Neighbour::Kind::End);
  // The "." in the path must not hide the page from the list.
  EXPECT_EQ(step(root_ / "sub" / "." / "c.md", 1),
            (Neighbour{Neighbour::Kind::Page, root_ / "sub" / "d.md"}));
  EXPECT_EQ(step(root_ / "notes.txt", 1).kind, Neighbour::Kind::NotListed);
  // The folder exists and only the page doesn't, so this is an answer and not an error; the
  // missing folder below is an error, and its message names the folder rather than the page.
  EXPECT_EQ(step(root_ / "gone.md", 1).kind, Neighbour::Kind::NotListed);
  EXPECT_EQ(step("/", 1).kind, Neighbour::Kind::NotListed);
  auto missing_folder = sequence::sibling(root_ / "nope" / "x.md", 1, Placeholders::Skip);
  ASSERT_FALSE(missing_folder.has_value());
  EXPECT_EQ(missing_folder.error().message(), (root_ / "nope").string() + " is not a folder");
}

TEST_F(SiblingTest, PagesLeftOutOfTheNavigationCanBeStepped) {
  // With docs_dir set to "." the pages sit beside mkdocs.yml.
  write("mkdocs.yml", "docs_dir: .\nnav:\n  - b.md\n");
  write("a.md");
  write("b.md");
  write("c.md");
  // The navigation places b; a and c follow in the "Not in nav" section.
  EXPECT_EQ(step(root_ / "b.md", 1), (Neighbour{Neighbour::Kind::Page, root_ / "a.md"}));
  EXPECT_EQ(step(root_ / "a.md", 1), (Neighbour{Neighbour::Kind::Page, root_ / "c.md"}));
}

}  // namespace
}  // namespace quarnel::folder
