// The folder object: opening, the book title, the flat tree, the failure fallback and the
// step to a neighbouring document.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "ffi_bodies.hpp"
#include "quarnel/ffi/workspace.hpp"
#include "quarnel/folder/tree.hpp"
#include "quarnel/testing/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using quarnel::ffi::TreeItemKind;
using quarnel::ffi::workspace::Workspace;
namespace core_tree = quarnel::folder::tree;
using Case = quarnel::ffi::QuarnelStudioError::Case;

TEST(WorkspaceObject, OpeningAFileIsAnIoError) {
  quarnel::testing::Scratch dir;
  const auto file = dir.write("a.md", "x\n");
  const auto ws = Workspace::create(file.string());
  ASSERT_FALSE(ws);
  // The whole error is compared, so the path in the message has to be the one the caller passed.
  EXPECT_EQ(ws.error(),
            (quarnel::ffi::QuarnelStudioError{Case::Io, file.string() + " is not a folder"}));
  // A path that doesn't exist fails too, here through the other way of opening.
  EXPECT_FALSE(Workspace::with_options((dir / "missing").string(), {true}));
}

TEST(WorkspaceObject, BookTitle) {
  struct Row {
    const char* config;  // nullptr: no site
    // A missing or blank site name falls back to the folder's name. A name with real text is
    // passed on untouched, with the spaces around it: "  Team Notes " is not trimmed.
    std::string want;
  } const rows[] = {
      {nullptr, "Handbook"},
      {"site_name: '   '\n", "Handbook"},
      {"site_name: '  Team Notes '\n", "  Team Notes "},
  };
  for (const auto& r : rows) {
    // A new folder for each row, so the mkdocs.yml of one row can't reach the next.
    quarnel::testing::Scratch dir;
    if (r.config) dir.write("Handbook/mkdocs.yml", r.config);
    dir.write("Handbook/docs/index.md", "# Home\n");
    auto ws = Workspace::create((dir / "Handbook").string());
    ASSERT_TRUE(ws);
    EXPECT_EQ((*ws)->book_title(), r.want) << (r.config ? r.config : "none");
  }
}

// Builds a page node in memory. The flattening test needs no files on disk for it.
core_tree::Node page(const std::string& path, const std::string& title) {
  core_tree::Node n;
  n.kind = core_tree::Node::Kind::Page;
  n.path = path;
  n.title = title;
  return n;
}

TEST(WorkspaceObject, FlatteningNumbersPositionsAndNestsDepthFirst) {
  core_tree::Tree t;
  t.root = "/r";
  t.site_name = "S";
  t.config = fs::path("/r/mkdocs.yml");
  t.warnings = {"w"};
  // The byte ff is not valid UTF-8, and the page is also marked as missing with a warning. One
  // node thus covers the repair of the path and the passing on of both fields.
  auto missing = page("/r/docs/\xFFgone.md", "Gone");
  missing.missing = true;
  missing.warning = "can't read: x";
  // An empty section still takes a position and an item, which is why the next one is number 1.
  t.nodes.push_back(core_tree::Node::section("First", {}));
  t.nodes.push_back(core_tree::Node::section(
      "Second",
      {page("/r/docs/a.md", "A"), core_tree::Node::link("Site", "https://example.com"), missing}));
  t.nodes.push_back(page("/r/docs/index.md", "Home"));

  const auto out = quarnel::ffi::workspace::flatten(t, fs::path("/r/docs/a.md"));
  EXPECT_EQ(out.root, "/r");
  EXPECT_EQ(out.siteName, "S");
  EXPECT_EQ(out.config, "/r/mkdocs.yml");
  EXPECT_EQ(out.warnings, (std::vector<std::string>{"w"}));
  EXPECT_EQ(out.newest, "/r/docs/a.md");
  ASSERT_EQ(out.items.size(), 6u);
  // The expected items, depth first: the children of the second section come before the top-level
  // page that follows it. A parent is an index into this same list, so 1 means the item
  // "section:1", and top-level items have none.
  struct Row {
    const char* id;
    std::optional<std::uint32_t> parent;
    std::uint32_t depth;
    TreeItemKind kind;
  } const rows[] = {
      {"section:0", std::nullopt, 0, TreeItemKind::section},
      {"section:1", std::nullopt, 0, TreeItemKind::section},
      {"/r/docs/a.md", 1, 1, TreeItemKind::page},
      {"link:1/1", 1, 1, TreeItemKind::link},
      {"/r/docs/\xEF\xBF\xBDgone.md", 1, 1, TreeItemKind::page},
      {"/r/docs/index.md", std::nullopt, 0, TreeItemKind::page},
  };
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(out.items[i].id, rows[i].id) << i;
    EXPECT_EQ(out.items[i].parent, rows[i].parent) << i;
    EXPECT_EQ(out.items[i].depth, rows[i].depth) << i;
    EXPECT_EQ(out.items[i].kind, rows[i].kind) << i;
  }
  EXPECT_EQ(out.items[2].path, "/r/docs/a.md");
  EXPECT_EQ(out.items[3].url, "https://example.com");
  EXPECT_FALSE(out.items[3].path);
  // The path gets the same repair as the id, so this path no longer names the file with the
  // original bytes.
  EXPECT_EQ(out.items[4].path, out.items[4].id);
  EXPECT_TRUE(out.items[4].missing);
  EXPECT_EQ(out.items[4].warning, "can't read: x");
  // A section has no file behind it, yet it counts as downloaded.
  EXPECT_TRUE(out.items[0].downloaded);
  EXPECT_FALSE(out.items[0].path);
}

TEST(WorkspaceObject, TreeOfARealFolderIsTheCoreTreeFlattened) {
  quarnel::testing::Scratch dir;
  dir.write("notes/guide/install.md", "# Install\n");
  dir.write("notes/README.md", "# Notes\n");
  auto ws = Workspace::create((dir / "notes").string());
  ASSERT_TRUE(ws);
  auto core = quarnel::folder::Workspace::open(dir / "notes");
  ASSERT_TRUE(core);
  // The core opens the same folder separately, and its tree goes through the same flatten function
  // that the test above checks.
  EXPECT_EQ((*ws)->tree(), quarnel::ffi::workspace::flatten(core->tree(), core->newest()));
  // Without this, two empty trees would pass the comparison.
  EXPECT_FALSE((*ws)->tree().items.empty());
}

TEST(WorkspaceObject, CheckAllGivesEachFileWithProblemsAndItsIssues) {
  quarnel::testing::Scratch dir;
  dir.write("notes/a.md", "# A\n\n### C\n\nsee [x](#nowhere)\n");
  dir.write("notes/clean.md", "# Clean\n");
  auto ws = Workspace::create((dir / "notes").string());
  ASSERT_TRUE(ws);
  const auto got = (*ws)->check_all();
  ASSERT_EQ(got.size(), 1u);  // a file without problems is left out
  EXPECT_EQ(got[0].rel, "a.md");
  // The expected path is made from the canonical folder, since the scratch folder may itself be
  // reached through a link.
  EXPECT_EQ(got[0].path, (std::filesystem::canonical(dir / "notes") / "a.md").string());
  ASSERT_EQ(got[0].issues.size(), 2u);
  EXPECT_EQ(got[0].issues[0].code, "heading-skip");
  EXPECT_EQ(got[0].issues[0].severity, quarnel::ffi::CheckIssueSeverity::warning);
  EXPECT_EQ(got[0].issues[0].line, 3u);
  EXPECT_EQ(got[0].issues[1].code, "broken-anchor");
  EXPECT_EQ(got[0].issues[1].severity, quarnel::ffi::CheckIssueSeverity::error);
  // Columns count from 1: in "see [x](#nowhere)" the bracket is the fifth character.
  EXPECT_EQ(got[0].issues[1].column, 5u);
}

TEST(WorkspaceObject, AFailingCheckTellsStandardErrorAndAnswersEmpty) {
  quarnel::testing::Scratch dir;
  dir.write("notes/a.md", "# A\n\n### C\n");
  auto ws = Workspace::create((dir / "notes").string());
  ASSERT_TRUE(ws);
  // The hook is given the name of the running method, so only check_all is made to fail.
  Workspace::set_fault_hook([](std::string_view method) {
    if (method == "check_all") throw std::runtime_error("boom");
  });
  testing::internal::CaptureStderr();
  const auto got = (*ws)->check_all();
  const std::string err = testing::internal::GetCapturedStderr();
  // The hook belongs to the class, not to this object, so if it stayed set it would also fail
  // calls in later tests.
  Workspace::set_fault_hook({});
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(err, "quarnel-studio-ffi: Workspace.check_all failed: internal error: boom\n");
}

TEST(WorkspaceObject, TheBookGivesItsDiagramsAndExportsAsOneEpub) {
  quarnel::testing::Scratch dir;
  // Both pages hold the same diagram, character for character.
  dir.write("notes/index.md", "# Notes\n\n```mermaid\ngraph TD\n  A --> B\n```\n");
  dir.write("notes/b.md", "# B\n\n```mermaid\ngraph TD\n  A --> B\n```\n");
  auto ws = Workspace::create((dir / "notes").string());
  ASSERT_TRUE(ws);
  const auto sources = (*ws)->book_diagram_sources();
  ASSERT_EQ(sources.size(), 1u);  // the same drawing on two pages is drawn once
  EXPECT_EQ(sources[0].kind, "mermaid");
  EXPECT_EQ(sources[0].hash.size(), 16u);

  const auto book = (*ws)->export_epub_book(std::nullopt, {}, {});
  ASSERT_TRUE(book) << book.error().message;
  const std::string bytes(book->begin(), book->end());
  EXPECT_TRUE(bytes.starts_with("PK\x03\x04"));
  // A zip entry starts with 30 fixed bytes, followed by its name and then its data. The 8 letters
  // of "mimetype" directly followed by the 20 of "application/epub+zip" show that this entry comes
  // first, has no extra field and is not compressed, as EPUB requires.
  EXPECT_EQ(bytes.substr(30, 28), "mimetypeapplication/epub+zip");
}

TEST(WorkspaceObject, AnEmptyBookIsRefused) {
  quarnel::testing::Scratch dir;
  // The folder has a file but no page, so opening works and only the export is refused.
  dir.write("notes/readme.txt", "not a page\n");
  auto ws = Workspace::create((dir / "notes").string());
  ASSERT_TRUE(ws);
  const auto book = (*ws)->export_epub_book(std::nullopt, {}, {});
  ASSERT_FALSE(book);
  EXPECT_EQ(book.error().kind, quarnel::ffi::QuarnelStudioError::Case::ExportRefused);
}

TEST(WorkspaceObject, AFailingTreeTellsStandardErrorAndAnswersEmpty) {
  quarnel::testing::Scratch dir;
  dir.write("notes/a.md", "# A\n");
  auto ws = Workspace::create((dir / "notes").string());
  ASSERT_TRUE(ws);
  Workspace::set_fault_hook([](std::string_view method) {
    if (method == "tree") throw std::runtime_error("boom");
    // An int is not a std::exception and carries no message, so this covers the handler for
    // unknown types, reported as "unknown panic".
    if (method == "book_title") throw 7;
  });
  ::testing::internal::CaptureStderr();
  const auto tree = (*ws)->tree();
  const auto title = (*ws)->book_title();
  const std::string err = ::testing::internal::GetCapturedStderr();
  Workspace::set_fault_hook({});
  EXPECT_EQ(tree, quarnel::ffi::workspace::empty_tree());
  // The fallback tree has no items but does carry a warning, so a failed read can be told apart
  // from a folder that is really empty.
  EXPECT_EQ(tree.warnings, (std::vector<std::string>{"internal error reading the folder"}));
  EXPECT_TRUE(tree.root.empty());
  EXPECT_EQ(title, "");
  EXPECT_EQ(err,
            "quarnel-studio-ffi: Workspace.tree failed: internal error: boom\n"
            "quarnel-studio-ffi: Workspace.book_title failed: internal error: unknown panic\n");
  // The lock was given back: the object goes on working.
  EXPECT_FALSE((*ws)->tree().items.empty());
}

TEST(WorkspaceObject, NeighbourDocumentPassesTheThreeAnswersThrough) {
  quarnel::testing::Scratch dir;
  const auto a = dir.write("f/a.md", "# A\n");
  const auto b = dir.write("f/b.md", "# B\n");
  const auto other = dir.write("f/notes.txt", "x\n");
  namespace misc = quarnel::ffi::workspace;
  const auto next = misc::neighbour_document(a.string(), 1, {});
  ASSERT_TRUE(next);
  ASSERT_TRUE(std::holds_alternative<quarnel::ffi::DocumentStep::Page>(next->value));
  EXPECT_EQ(std::get<quarnel::ffi::DocumentStep::Page>(next->value).path, b.string());
  // Five steps on from the last document go past the end. The answer is End; it neither wraps
  // around nor stops at the last page.
  const auto end = misc::neighbour_document(b.string(), 5, {});
  ASSERT_TRUE(end);
  EXPECT_TRUE(std::holds_alternative<quarnel::ffi::DocumentStep::End>(end->value));
  // notes.txt lies in the same folder but is not one of its documents. That is a normal answer,
  // not an error.
  const auto not_listed = misc::neighbour_document(other.string(), 1, {});
  ASSERT_TRUE(not_listed);
  EXPECT_TRUE(std::holds_alternative<quarnel::ffi::DocumentStep::NotListed>(not_listed->value));
  // Only a folder that can't be read makes the call itself fail.
  const auto failed = misc::neighbour_document((dir / "nowhere/a.md").string(), 1, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, Case::Io);
}

}  // namespace
