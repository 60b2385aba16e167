/*
 * Feeds hand-built tree items and a workspace tree to the functions that decide what a row does,
 * what the main area shows, which note appears and which icon a row gets. No core and no window is
 * involved: values go in and the returned value is compared. The activation test walks a table
 * whose rows are independent of each other. The second test changes one tree step by step, so its
 * expectations depend on the order of the lines.
 */
#include <gtest/gtest.h>

#include "quarnel/app/file_node_actions.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::model::files_sidebar;
using Kind = Activation::Kind;

namespace {

// The defaults describe a page that can be opened, present and downloaded. Passing nullopt as the
// path gives a page with nothing to open.
core_api::TreeItem page(std::optional<std::string> path, bool missing = false,
                        bool downloaded = true) {
  core_api::TreeItem i;
  i.kind = core_api::TreeItemKind::page;
  i.path = std::move(path);
  i.missing = missing;
  i.downloaded = downloaded;
  return i;
}

core_api::TreeItem link(std::optional<std::string> url) {
  core_api::TreeItem i;
  i.kind = core_api::TreeItemKind::link;
  i.url = std::move(url);
  return i;
}

TEST(FileNodeActions, PicksOpenWhatCanBeOpened) {
  core_api::TreeItem section;
  section.kind = core_api::TreeItemKind::section;
  struct Case {
    const char* name;
    core_api::TreeItem item;
    bool new_tab, has_tabs;
    Activation expected;
  };
  const Case cases[] = {
      {"section", section, false, true, {}},
      {"page", page("/d/a.md"), false, true, {Kind::open_in_place, "/d/a.md"}},
      {"control-click", page("/d/a.md"), true, true, {Kind::open_in_tab, "/d/a.md"}},
      {"control-click without tabs",
       page("/d/a.md"),
       true,
       false,
       {Kind::open_in_place, "/d/a.md"}},
      {"missing", page("/d/a.md", true), false, true, {}},
      {"no path", page(std::nullopt), false, true, {}},
      {"not downloaded",
       page("/d/a.md", false, false),
       false,
       true,
       {Kind::open_in_place, "/d/a.md"}},
      {"https",
       link("HTTPS://example.org/x"),
       false,
       true,
       {Kind::open_external, "HTTPS://example.org/x"}},
      {"mailto", link("mailto:a@b.c"), false, true, {Kind::open_external, "mailto:a@b.c"}},
      {"file", link("file:///etc/passwd"), false, true, {}},
      {"ftp", link("ftp://x"), false, true, {}},
      {"javascript", link("javascript:alert(1)"), false, true, {}},
      {"no scheme", link("example.org"), false, true, {}},
      {"bad scheme", link("ht tp://x"), false, true, {}},
      {"no url", link(std::nullopt), false, true, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(activate(c.item, c.new_tab, c.has_tabs), c.expected) << c.name;
}

TEST(FileNodeActions, NotesAndMainArea) {
  std::optional<core_api::WorkspaceTree> none;
  core_api::WorkspaceTree tree;
  // No tree at all counts as the tree area, so an absent tree is not mistaken for an empty folder.
  // The flag matters here while the tree has no items: true then gives received_only, but once a
  // page is added the same flag gives tree.
  EXPECT_EQ(main_area(none, false), MainArea::tree);
  EXPECT_EQ(main_area(tree, false), MainArea::empty_folder);
  EXPECT_EQ(main_area(tree, true), MainArea::received_only);
  tree.items.push_back(page("/d/a.md"));
  EXPECT_EQ(main_area(tree, true), MainArea::tree);

  EXPECT_EQ(navigation_note(tree), std::nullopt);
  // Two warnings are set to show that the note is the first one alone, neither joined with nor
  // replaced by the second.
  tree.warnings = {"mkdocs.yml: bad indentation", "second"};
  EXPECT_EQ(navigation_note(tree), "mkdocs.yml: bad indentation");
  EXPECT_EQ(truncation_note(tree), std::nullopt);
  tree.truncated = true;
  EXPECT_EQ(truncation_note(tree), "Showing the first 5,000 documents.");

  EXPECT_EQ(row_icon(page("/d/a.md", false, false)), "folder-download-symbolic");
  auto warned = page("/d/a.md");
  warned.warning = "w";
  EXPECT_EQ(row_icon(warned), "dialog-warning-symbolic");
  EXPECT_EQ(row_icon(page("/d/a.md")), "text-x-generic-symbolic");
}

}  // namespace
