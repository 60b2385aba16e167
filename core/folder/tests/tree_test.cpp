#include "quarnel/folder/tree.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "../src/tree_text.hpp"
#include "quarnel/folder/workspace.hpp"

namespace quarnel::folder {
namespace {

namespace fs = std::filesystem;
using tree::Node;

// A workspace built by hand: an index without files behind it, so the tree's rules can be
// seen apart from the walk.
struct Folder {
  Workspace ws;
  explicit Folder(fs::path root = "/r") {
    ws.root = root;
    ws.scan_root = root;
  }
  Folder& doc(const std::string& rel, std::string title = {}) {
    DocEntry e;
    e.path = ws.scan_root / rel;
    e.rel = rel;
    e.title = title.empty() ? e.path.stem().string() : std::move(title);
    ws.docs.emplace(e.path, std::move(e));
    return *this;
  }
  // A site beside the root whose docs folder is the root, with the navigation of `yaml`.
  Folder& site(std::string_view yaml, bool with_nav = true) {
    site::Site s;
    s.config = ws.root.parent_path() / "mkdocs.yml";
    s.docs_dir = ws.root;
    s.name = "Handbook";
    if (with_nav) {
      auto raw = site::parse_yaml(yaml);
      EXPECT_TRUE(raw.has_value());
      if (raw) {
        s.nav = raw->nav;
        s.warnings = raw->warnings;
      }
    }
    ws.site = std::move(s);
    return *this;
  }
};

// The tree as one line per node: sections as "[Title]", children indented by two spaces,
// pages as "Title <rel>" with " (missing)" when not indexed, links as "Title -> url".
void outline(const std::vector<Node>& nodes, const fs::path& root, int indent, std::string& out) {
  for (const Node& n : nodes) {
    out += std::string(indent, ' ');
    switch (n.kind) {
      case Node::Kind::Section:
        out += "[" + n.title + "]\n";
        outline(n.children, root, indent + 2, out);
        break;
      case Node::Kind::Page:
        out += n.title + " <" + n.path.lexically_relative(root).string() + ">" +
               (n.missing ? " (missing)" : "") + "\n";
        break;
      case Node::Kind::Link:
        out += n.title + " -> " + n.url + "\n";
        break;
    }
  }
}

std::string outline(const tree::Tree& t) {
  std::string out;
  outline(t.nodes, t.root, 0, out);
  return out;
}

std::vector<std::string> rel(const std::vector<fs::path>& paths, const fs::path& root) {
  std::vector<std::string> out;
  for (const fs::path& p : paths) out.push_back(p.lexically_relative(root).string());
  return out;
}

using Strings = std::vector<std::string>;

TEST(PathSets, PathsTheOrderCallsEqualAreOneMember) {
  // Spellings of one path: doubled and trailing slashes, "." inside.
  const tree::PathSet set{fs::path("/w/docs/a.md"),  fs::path("/w//docs/./a.md"),
                          fs::path("/w/docs/a.md/"), fs::path("/w/docs/b.md"),
                          fs::path("docs/a.md"),     fs::path("./docs/a.md")};
  EXPECT_EQ(set.size(), 4u);
  EXPECT_TRUE(set.contains(fs::path("//w/docs//a.md")));
  EXPECT_FALSE(set.contains(fs::path("/w/docs/c.md")));
  EXPECT_EQ(tree::PathHash{}(fs::path("/w//docs/./a.md")),
            tree::PathHash{}(fs::path("/w/docs/a.md")));
}

TEST(AutomaticTree, WithoutSiteFoldersThenReadmeThenPagesByTitle) {
  Folder f;
  f.doc("README.md", "Read me").doc("a.md", "Zebra").doc("b.md", "Apple").doc("guide/x.md", "X");
  tree::Tree t = f.ws.tree();
  EXPECT_EQ(outline(t),
            "[Guide]\n  X <guide/x.md>\n"
            "Read me <README.md>\n"
            "Apple <b.md>\n"
            "Zebra <a.md>\n");
  EXPECT_FALSE(t.site_name);
  EXPECT_TRUE(t.warnings.empty());
  // Every indexed document is a page, so nothing follows the tree's pages.
  f.ws.refresh_order();
  EXPECT_EQ(rel(f.ws.order, "/r"), (Strings{"guide/x.md", "README.md", "b.md", "a.md"}));
}

TEST(AutomaticTree, WithSiteReadmeFirstThenNamesInterleave) {
  Folder f;
  f.doc("README.md", "Read me").doc("a.md", "Zebra").doc("z.md", "Apple").doc("m/x.md", "X");
  f.site("", /*with_nav=*/false);
  tree::Tree t = f.ws.tree();
  EXPECT_EQ(outline(t),
            "Read me <README.md>\n"
            "Zebra <a.md>\n"
            "[M]\n  X <m/x.md>\n"
            "Apple <z.md>\n");
  // A site without a navigation still names itself.
  EXPECT_EQ(t.site_name, "Handbook");
  EXPECT_EQ(t.config, fs::path("/mkdocs.yml"));
}

TEST(AutomaticTree, IndexAndReadmeStemsInAnyCase) {
  for (bool site : {false, true}) {
    Folder f;
    f.doc("ReadMe.md", "R")
        .doc("INDEX.md", "I")
        .doc("index.fr.md", "A French index")
        .doc("b.md", "B");
    if (site) f.site("", false);
    // The index page's lower-case file name sorts first; a stem that only begins with
    // "index" is an ordinary page.
    EXPECT_EQ(rel(f.ws.tree().pages(), "/r"),
              (Strings{"INDEX.md", "ReadMe.md", site ? "b.md" : "index.fr.md",
                       site ? "index.fr.md" : "b.md"}))
        << site;
  }
}

TEST(AutomaticTree, PathOrderAndDeepFolders) {
  Folder f;
  // a/b sorts before a-b component by component; keys compared case by case in bytes.
  f.doc("a-b/y.md", "Y").doc("a/b/c/d.md", "D").doc("a/z.md", "Z").doc("B.md", "b2");
  tree::Tree t = f.ws.tree();
  EXPECT_EQ(outline(t),
            "[A]\n  [B]\n    [C]\n      D <a/b/c/d.md>\n  Z <a/z.md>\n"
            "[A b]\n  Y <a-b/y.md>\n"
            "b2 <B.md>\n");
}

TEST(AutomaticTree, FolderTitles) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"getting-started", "Getting started"},
      {"my_API-notes", "my API notes"},
      {"ÉTÉ", "ÉTÉ"},
      {"été_2", "Été 2"},
      {"ßeta", "SSeta"},
      {"2024", "2024"},
      {"日本", "日本"},
  };
  for (const auto& [name, title] : cases) {
    EXPECT_EQ(tree::folder_title(fs::path("/r") / name), title) << name;
  }
  EXPECT_EQ(tree::folder_title("/"), "");
  // Invalid UTF-8 in a folder name is shown with a replacement character.
  EXPECT_EQ(tree::folder_title("/r/a\xff"), "A\xEF\xBF\xBD");
}

TEST(NavigationTree, ListedPagesSectionsLinksAndNotInNav) {
  Folder f;
  f.doc("index.md", "Home")
      .doc("guide/a.md", "A")
      .doc("guide/b.md", "B")
      .doc("zz.md", "Zz")
      .doc("other.md", "Other");
  f.site(R"(nav:
  - index.md
  - Guide:
      - First: guide/a.md
      - guide/b.md
      - Empty: []
  - Project: https://example.com/p
  - mailto:team@example.com
  - Again: index.md
  - Gone: gone.md
  - ./././guide/./missing.md
)");
  tree::Tree t = f.ws.tree();
  EXPECT_EQ(outline(t),
            "Home <index.md>\n"
            "[Guide]\n  First <guide/a.md>\n  B <guide/b.md>\n"
            "Project -> https://example.com/p\n"
            "mailto:team@example.com -> mailto:team@example.com\n"
            "Again <index.md>\n"
            "Gone <gone.md> (missing)\n"
            "missing <guide/missing.md> (missing)\n"
            "[Not in nav]\n  Other <other.md>\n  Zz <zz.md>\n");
  EXPECT_TRUE(t.warnings.empty());
  // A page named twice is read twice; missing pages are not read; unplaced pages follow.
  f.ws.refresh_order();
  EXPECT_EQ(rel(f.ws.order, "/r"),
            (Strings{"index.md", "guide/a.md", "guide/b.md", "index.md", "other.md", "zz.md"}));
}

TEST(NavigationTree, EntriesThatCannotBeShown) {
  Folder f;
  f.doc("a.md", "A");
  f.site(R"(nav:
  - ftp://example.com/x
  - ftp://example.com/x
  - /abs.md
  - ./../x.md
  - Up: ../x.md
  - /abs.md
  - 42
  - {}
)");
  f.ws.site_error = "mkdocs.yml: broken";
  f.ws.site->problem = "mkdocs.yml:3: trouble";
  tree::Tree t = f.ws.tree();
  // Site error, the site's problem, its navigation warnings, then the conversion's, each
  // distinct text once.
  EXPECT_EQ(t.warnings,
            (Strings{"mkdocs.yml: broken", "mkdocs.yml:3: trouble",
                     "unsupported link in nav: ftp://example.com/x",
                     "nav entry outside docs_dir: /abs.md", "nav entry outside docs_dir: ./../x.md",
                     "nav entry outside docs_dir: ../x.md"}));
  EXPECT_EQ(outline(t), "[Not in nav]\n  A <a.md>\n");
}

TEST(NavigationTree, EmptyNavigation) {
  Folder f;
  f.doc("b.md", "B").doc("a/c.md", "C");
  f.site("nav: []\n");
  EXPECT_EQ(outline(f.ws.tree()), "[Not in nav]\n  C <a/c.md>\n  B <b.md>\n");
  Folder empty;
  empty.site("nav: []\n");
  EXPECT_TRUE(empty.ws.tree().nodes.empty());
  empty.ws.refresh_order();
  EXPECT_TRUE(empty.ws.order.empty());
}

TEST(NavigationTree, Globs) {
  Folder f;
  f.doc("index.md", "Home")
      .doc("guide/a.md", "A")
      .doc("guide/b.md", "B")
      .doc("guide/deep/c.md", "C")
      .doc("notes.txt.md", "N");
  f.site(R"(nav:
  - ./guide/*
  - All: "**"
  - guide/b.md
  - Nothing: nothing/*.md
)");
  tree::Tree t = f.ws.tree();
  // One asterisk stays in its folder; two go through folders; a page listed anywhere is
  // never taken by a glob; the earlier glob takes what both match; a glob matching
  // nothing leaves its section out.
  EXPECT_EQ(outline(t),
            "A <guide/a.md>\n"
            "[All]\n  C <guide/deep/c.md>\n  Home <index.md>\n  N <notes.txt.md>\n"
            "B <guide/b.md>\n");
  EXPECT_TRUE(t.warnings.empty());
}

TEST(NavigationTree, GlobBudget) {
  for (int globs : {200, 201}) {
    Folder f;
    f.doc("a.md", "A").doc("b.md", "B");
    std::string yaml = "nav:\n  - Deep:\n";
    for (int i = 0; i < globs - 1; ++i) yaml += "    - x" + std::to_string(i) + "/*\n";
    yaml += "  - \"*\"\n";  // the last one, outside the section
    f.site(yaml);
    tree::Tree t = f.ws.tree();
    if (globs == 200) {
      EXPECT_TRUE(t.warnings.empty());
      EXPECT_EQ(outline(t), "A <a.md>\nB <b.md>\n");
    } else {
      EXPECT_EQ(t.warnings, Strings{"nav has more than 200 globs; the rest are ignored"});
      EXPECT_EQ(outline(t), "[Not in nav]\n  A <a.md>\n  B <b.md>\n");
    }
  }
}

TEST(NavigationTree, SubFolderOfTheDocsFolder) {
  Folder f("/r/docs/sub");
  f.doc("x.md", "X").doc("y.md", "Y");
  // The navigation speaks of the docs folder: entries resolve against it, and what lies
  // outside the shown folder goes silently, with the sections it leaves empty and links.
  f.site(R"(nav:
  - Top: index.md
  - Elsewhere:
      - other/a.md
  - Here:
      - sub/x.md
  - Site: https://example.com
  - "*.md"
)");
  f.ws.site->docs_dir = "/r/docs";
  tree::Tree t = f.ws.tree();
  EXPECT_EQ(outline(t), "[Here]\n  X <x.md>\n[Not in nav]\n  Y <y.md>\n");
  EXPECT_TRUE(t.warnings.empty());
}

TEST(NavigationTree, MissingPageTitles) {
  Folder f;
  f.site("nav:\n  - Named: a/gone.md\n  - a/lost.md\n  - \"\"\n");
  tree::Tree t = f.ws.tree();
  ASSERT_EQ(t.nodes.size(), 3u);
  EXPECT_EQ(t.nodes[0].title, "Named");
  EXPECT_EQ(t.nodes[1].title, "lost");
  // The empty entry names the docs folder itself: missing, titled by its name.
  EXPECT_EQ(t.nodes[2].path, fs::path("/r"));
  EXPECT_EQ(t.nodes[2].title, "r");
  for (const Node& n : t.nodes) {
    EXPECT_TRUE(n.missing);
    EXPECT_TRUE(n.downloaded);
    EXPECT_FALSE(n.warning);
  }
  EXPECT_TRUE(t.pages().empty());
}

TEST(Tree, PagesCarryTheIndexNoteAndDownloadState) {
  Folder f;
  f.doc("a.md", "A");
  f.ws.docs.begin()->second.note = "not valid UTF-8; shown with replacement characters";
  f.ws.docs.begin()->second.downloaded = false;
  f.ws.truncated = true;
  tree::Tree t = f.ws.tree();
  ASSERT_EQ(t.nodes.size(), 1u);
  EXPECT_EQ(t.nodes[0].warning, "not valid UTF-8; shown with replacement characters");
  EXPECT_FALSE(t.nodes[0].downloaded);
  EXPECT_TRUE(t.truncated);
  EXPECT_EQ(t.root, fs::path("/r"));
}

TEST(Tree, OpenedFoldersOfASite) {
  std::string pattern = (fs::temp_directory_path() / "qnv-tree-XXXXXX").string();
  const fs::path root = fs::canonical(::mkdtemp(pattern.data()));
  auto write = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << text;
  };
  write("mkdocs.yml",
        "site_name: Site\nnav:\n  - index.md\n  - Guide:\n    - guide/a.md\n"
        "  - Home: https://example.com\n  - guide/*\n  - ./guide/../index.md\n");
  write("docs/index.md", "# Start\n");
  write("docs/guide/a.md", "# A\n");
  write("docs/guide/b.md", "# B\n");
  write("docs/extra.md", "# Extra\n");
  {
    auto ws = Workspace::open(root);
    ASSERT_TRUE(ws.has_value());
    tree::Tree t = ws->tree();
    EXPECT_EQ(outline(t),
              "Start <index.md>\n[Guide]\n  A <guide/a.md>\nHome -> https://example.com\n"
              "B <guide/b.md>\n[Not in nav]\n  Extra <extra.md>\n");
    EXPECT_EQ(t.warnings, Strings{"nav entry outside docs_dir: ./guide/../index.md"});
    EXPECT_EQ(t.site_name, "Site");
    // Opening sets the reading order from the tree.
    EXPECT_EQ(rel(ws->order, root / "docs"),
              (Strings{"index.md", "guide/a.md", "guide/b.md", "extra.md"}));
  }
  {
    // A sub-folder of the docs folder: what lies outside it, the links and the sections
    // left empty go; the site's globs still speak of the docs folder.
    auto ws = Workspace::open(root / "docs" / "guide");
    ASSERT_TRUE(ws.has_value());
    EXPECT_EQ(outline(ws->tree()), "[Guide]\n  A <a.md>\nB <b.md>\n");
  }
  fs::remove_all(root);
}

TEST(Glob, Matching) {
  struct Case {
    std::string pattern, path;
    bool match;
  };
  const std::vector<Case> cases = {
      {"*.md", "a.md", true},
      {"*.md", "g/a.md", false},
      {"**.md", "g/a.md", true},
      {"g/**", "g/a/b.md", true},
      {"g/**", "h/a.md", false},
      {"a.md", "a.md", true},
      {"a.md", "a.mdx", false},
      {"a?.md", "ab.md", false},
      {"a?.md", "a?.md", true},
      {"[ab].md", "[ab].md", true},
      {"[ab].md", "a.md", false},
      {"a.m", "axm", false},
      {"***", "a/b", true},
      {"", "", true},
      {"*", "", true},
      {"*/*.md", "a/b.md", true},
      {"*/*.md", "a/b/c.md", false},
      {"é*", "été.md", true},
  };
  // Each case again behind 64 more pieces, past what one machine word of positions holds.
  const std::string pad(64, 'x');
  for (const Case& c : cases) {
    EXPECT_EQ(tree::detail::Glob(c.pattern).matches(c.path), c.match) << c.pattern << " " << c.path;
    EXPECT_EQ(tree::detail::Glob(pad + c.pattern).matches(pad + c.path), c.match) << c.pattern;
  }
  // Many asterisks against a long path that almost matches: bounded by the two lengths.
  const std::string pattern = std::string(200, '*') + "*b";
  const std::string path(20000, 'a');
  EXPECT_FALSE(tree::detail::Glob(pattern).matches(path));
  EXPECT_FALSE(tree::detail::Glob("*" + std::string(30, 'a') + "*b").matches(path));
}

}  // namespace
}  // namespace quarnel::folder
