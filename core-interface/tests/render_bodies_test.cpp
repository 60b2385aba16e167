// The rendering and change operations against the core calls they stand for.

#include <gtest/gtest.h>

#include <string>

#include "ffi_bodies.hpp"
#include "quarnel/docbuild/describe.hpp"
#include "quarnel/export/options.hpp"
#include "quarnel/export/standalone.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/structure/dialect.hpp"
#include "quarnel/testing/scratch.hpp"
#include "quarnel/util/base64.hpp"
#include "quarnel/site/render_document.hpp"

namespace {

using namespace quarnel;
namespace body = quarnel::ffi::render;

// Runs the interface's render, diff, preview and quick-look operations and compares their records
// with direct core calls on the same input. Rendered text goes through expect_same, which walks
// the whole record; diffs start from blocks that the interface itself returned, so those records
// are tested as input as well as output. The preview and quick-look tests look at the HTML: where
// it is cut, which format was chosen and what must stay out of the page. Files are written to
// scratch folders where a path's surroundings matter.
constexpr const char* kDoc =
    "# Title\n\nSome *text* and a [link](other.md#part).\n\n## Part\n\n![img](a.png)\n\n"
    "| a | b |\n|---|---|\n| 1 | 2 |\n\n## Part\n\nlast\n";

// Every field of the interface's record against the core's own.
void expect_same(const ffi::RenderResult& got, const ::quarnel::render::RenderResult& want) {
  EXPECT_EQ(got.html, want.html);
  // The sizes are asserted before the loops index both lists. A failed ASSERT leaves this helper
  // but not the calling test, which goes on with its next line.
  ASSERT_EQ(got.outline.size(), want.outline.size());
  for (std::size_t i = 0; i < got.outline.size(); ++i) {
    EXPECT_EQ(got.outline[i].level, want.outline[i].level);
    EXPECT_EQ(got.outline[i].text, want.outline[i].text);
    EXPECT_EQ(got.outline[i].id, want.outline[i].id);
    EXPECT_EQ(got.outline[i].line, want.outline[i].line);
  }
  ASSERT_EQ(got.warnings.size(), want.warnings.size());
  for (std::size_t i = 0; i < got.warnings.size(); ++i) {
    // The kind is held against a fixed value, not the core's: duplicate anchors are the one
    // warning these texts are expected to give.
    EXPECT_EQ(got.warnings[i].kind, ffi::WarningKind::duplicateAnchor);
    EXPECT_EQ(got.warnings[i].message, want.warnings[i].message);
    EXPECT_EQ(got.warnings[i].line, want.warnings[i].line);
  }
  ASSERT_EQ(got.references.size(), want.references.size());
  for (std::size_t i = 0; i < got.references.size(); ++i) {
    // The interface numbers its enum values from 1 and the core from 0, so interface value 1 must
    // match core value 0. Reordering either enum breaks this match. The block change kinds below
    // are compared in the same way.
    EXPECT_EQ(static_cast<int>(got.references[i].kind) - 1,
              static_cast<int>(want.references[i].kind));
    EXPECT_EQ(got.references[i].target, want.references[i].target);
    EXPECT_EQ(got.references[i].line, want.references[i].line);
  }
  ASSERT_EQ(got.blocks.size(), want.blocks.size());
  for (std::size_t i = 0; i < got.blocks.size(); ++i) {
    EXPECT_EQ(got.blocks[i].hash, want.blocks[i].hash);
    EXPECT_EQ(got.blocks[i].startLine, want.blocks[i].start_line);
    EXPECT_EQ(got.blocks[i].endLine, want.blocks[i].end_line);
  }
  EXPECT_EQ(got.words, want.words);
  EXPECT_EQ(got.tables.wide, want.tables.wide);
  EXPECT_EQ(got.tables.zebra, want.tables.zebra);
  EXPECT_EQ(got.tables.hover, want.tables.hover);
  EXPECT_EQ(got.tables.sticky, want.tables.sticky);
  EXPECT_EQ(got.tables.tint, want.tables.tint);
  EXPECT_EQ(got.lang, want.lang);
}

TEST(RenderBody, WithoutAPathIsTheDefaultMarkdownRender) {
  // The front matter names a language and a table style, so those fields are compared on a text
  // that sets them.
  const std::string text = std::string("---\nlang: de\ntables: zebra\n---\n") + kDoc;
  auto got = body::render(text, std::nullopt);
  ASSERT_TRUE(got);
  expect_same(*got, ::quarnel::render::render(text));
  EXPECT_FALSE(got->warnings.empty());  // the second "Part"
  // The two are the link to other.md#part and the image a.png.
  EXPECT_EQ(got->references.size(), 2u);
}

TEST(RenderBody, APathChoosesFormatAndFolderDialect) {
  quarnel::testing::Scratch dir;
  dir.write("site/mkdocs.yml", "site_name: S\nmarkdown_extensions:\n  - attr_list\n");
  // The page on disk stays empty: the text to render is the argument, and the path serves to find
  // the format and the mkdocs.yml one folder further up.
  const auto md = dir.write("site/docs/page.md", "");
  const std::string text = "# Setup {: #install }\n";
  auto got = body::render(text, md.string());
  ASSERT_TRUE(got);
  expect_same(*got, ::quarnel::site::render_document(text, md));
  // The site's attribute lists; outside a site they stay text.
  EXPECT_EQ(got->outline.at(0).id, "install");
  EXPECT_NE(body::render(text, std::nullopt)->html.find("{: #install }"), std::string::npos);

  // AsciiDoc by the file name only; without a path the same text is Markdown.
  const std::string adoc = "= Title\n\ntext\n";
  // No x.ADOC is ever written, and its extension is in capitals: the choice needs neither an
  // existing file nor lower case.
  auto as_adoc = body::render(adoc, (dir.root() / "x.ADOC").string());
  auto as_md = body::render(adoc, std::nullopt);
  ASSERT_TRUE(as_adoc && as_md);
  expect_same(*as_adoc, ::quarnel::render::render_with(adoc, util::format::Format::AsciiDoc, {}));
  expect_same(*as_md, ::quarnel::render::render(adoc));
}

std::vector<ffi::Block> blocks_of(const std::string& text) {
  return body::render(text, std::nullopt)->blocks;
}

TEST(RenderBody, BlockDiffsAreTheCoreDiffsInItsOrder) {
  const std::string a = "one\n\ntwo\n\nthree\n\nfour\n";
  const std::string b = "zero\n\none\n\n2\n\nfour\n";
  const auto ra = ::quarnel::render::render(a).blocks;
  const auto rb = ::quarnel::render::render(b).blocks;

  const auto diff = body::diff_blocks(blocks_of(a), blocks_of(b));
  ASSERT_TRUE(diff);
  const auto want = ::quarnel::render::diff_blocks(ra, rb);
  ASSERT_EQ(diff->size(), want.size());
  ASSERT_FALSE(want.empty());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(static_cast<int>((*diff)[i].kind) - 1, static_cast<int>(want[i].kind));
    EXPECT_EQ((*diff)[i].startLine, want[i].start_line);
    EXPECT_EQ((*diff)[i].endLine, want[i].end_line);
  }

  const auto paired = body::compare_blocks(blocks_of(a), blocks_of(b));
  ASSERT_TRUE(paired);
  const auto want_paired = ::quarnel::render::diff_blocks_paired(ra, rb);
  ASSERT_EQ(paired->size(), want_paired.size());
  // Makes sure the branch for added blocks really ran; without the flag, a diff with no added
  // block would skip the checks on the absent old lines unnoticed.
  bool added_seen = false;
  for (std::size_t i = 0; i < want_paired.size(); ++i) {
    const auto& g = (*paired)[i];
    EXPECT_EQ(static_cast<int>(g.kind) - 1, static_cast<int>(want_paired[i].kind));
    EXPECT_EQ(g.startLine, want_paired[i].start_line);
    EXPECT_EQ(g.endLine, want_paired[i].end_line);
    // The old lines are optional on both sides, so this also compares whether they are present.
    EXPECT_EQ(g.oldStartLine, want_paired[i].old_start_line);
    EXPECT_EQ(g.oldEndLine, want_paired[i].old_end_line);
    if (g.kind == ffi::BlockChangeKind::added) {
      added_seen = true;
      EXPECT_FALSE(g.oldStartLine);
      EXPECT_FALSE(g.oldEndLine);
    }
  }
  EXPECT_TRUE(added_seen);
}

TEST(RenderBody, CompareVersionsGivesTheOldHtmlAndThePairing) {
  const std::string a = "# Old\n\nsame\n";
  const std::string b = "# New\n\nsame\n\nmore\n";
  const auto got = body::compare_versions(a, b, std::nullopt);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->oldHtml, ::quarnel::render::render(a).html);
  // Guards the direction: the HTML must come from the first text. The two headings differ, so
  // swapped arguments would show here.
  EXPECT_NE(got->oldHtml, ::quarnel::render::render(b).html);
  EXPECT_EQ(got->changes, *body::compare_blocks(blocks_of(a), blocks_of(b)));
}

TEST(RenderBody, DescribeChangesIsTheCoreDescription) {
  const std::string text = "# Intro\n\nfirst paragraph\n\n## Later\n\nsecond paragraph\n";
  const std::vector<ffi::BlockChange> changes = {{ffi::BlockChangeKind::modified, 3, 3},
                                                 {ffi::BlockChangeKind::added, 7, 7},
                                                 {ffi::BlockChangeKind::removed, 7, 7}};
  const auto got = body::describe_changes(text, changes, std::nullopt);
  const std::vector<::quarnel::render::BlockChange> core_changes = {
      {::quarnel::render::BlockChangeKind::Modified, 3, 3},
      {::quarnel::render::BlockChangeKind::Added, 7, 7},
      {::quarnel::render::BlockChangeKind::Removed, 7, 7}};
  const auto want =
      docbuild::describe_changes_with(text, util::format::Format::Markdown, {}, core_changes);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    // The kind is compared with the input at the same index, so the answers must also keep the
    // order of the changes.
    EXPECT_EQ(got[i].kind, changes[i].kind);
    EXPECT_EQ(got[i].startLine, want[i].start_line);
    EXPECT_EQ(got[i].endLine, want[i].end_line);
    EXPECT_EQ(got[i].section, want[i].section);
    EXPECT_EQ(got[i].excerpt, want[i].excerpt);
  }
  EXPECT_EQ(got[1].section, "Later");
}

TEST(LinkPreviewBody, ALongSectionIsCutAfterTheLineThatCrossesTheMark) {
  std::string text = "# Top\n\nintro\n\n## Long\n\n";
  // The 200 paragraphs come to 7290 bytes of Markdown: 34 fixed bytes each make 6800, and the
  // digits of 0 to 199 add 490. That is well above the 4000 bytes of HTML allowed below, so an
  // uncut section cannot pass.
  for (int i = 0; i < 200; ++i)
    text += "line number " + std::to_string(i) + " of the long section\n\n";
  text += "## After\n\ntail\n";
  const std::string html = ffi::misc::link_preview_html(text, "long", std::nullopt);
  EXPECT_NE(html.find("Long"), std::string::npos);
  // The paragraph before the wanted heading must not leak into the preview.
  EXPECT_EQ(html.find("intro"), std::string::npos);
  EXPECT_EQ(html.find("line number 199"), std::string::npos);
  const std::string ellipsis = "\u2026</p>";
  ASSERT_GE(html.size(), ellipsis.size() + 1);
  EXPECT_NE(html.rfind(ellipsis), std::string::npos);
  // The first numbered line found is number 0, so the cut takes away the end of the section and
  // not its beginning.
  EXPECT_EQ(html.find("line number"), html.find("line number 0"));
  EXPECT_LT(html.size(), 4000u);

  // No such heading: the start of the whole document.
  const std::string whole = ffi::misc::link_preview_html(text, "nowhere", std::nullopt);
  EXPECT_NE(whole.find("intro"), std::string::npos);
  // An unknown heading is no error; it gives the same preview as asking for no heading.
  EXPECT_EQ(whole, ffi::misc::link_preview_html(text, std::nullopt, std::nullopt));

  // A short text is rendered whole, with CRLF lines read as LF lines.
  EXPECT_EQ(ffi::misc::link_preview_html("a\r\nb\r\n", std::nullopt, std::nullopt),
            ::quarnel::render::render("a\nb\n").html);
}

TEST(QuickLookBody, NeverFails) {
  const auto page = ffi::misc::quick_look_html("# x\n", std::string("/tmp/a.adoc"));
  EXPECT_TRUE(page);
}

bool holds(const std::string& page, std::string_view part) {
  return page.find(part) != std::string::npos;
}

// The heading's element, whatever attributes the renderer gives it.
bool heading_holds(const std::string& page, std::string_view text) {
  // The search leaves out the closing bracket because attributes may follow the tag name. In <h1
  // id="x">x</h1> the bracket is at index 10 and the end tag at 12, so one character is cut out,
  // "x". The comparison is exact and looks at the page's first h1 alone.
  const auto at = page.find("<h1");
  if (at == std::string::npos) return false;
  const auto open_end = page.find('>', at);
  const auto close = page.find("</h1>", at);
  return open_end != std::string::npos && close != std::string::npos &&
         page.substr(open_end + 1, close - open_end - 1) == text;
}

TEST(QuickLookBody, TheFormatComesFromThePathsExtension) {
  struct Case {
    const char* text;
    std::optional<std::string> document;
    bool heading;  // whether the page's <h1> holds "x"
  };
  // The two texts tell the formats apart: "# x" is a heading in Markdown, "= x" a title in
  // AsciiDoc. The rows with false show that a text written for the other format doesn't become a
  // plain "x" heading. The paths lie in a folder that need not exist.
  const Case cases[] = {
      {"# x\n", std::nullopt, true},
      {"# x\n", std::string("/nowhere/notes.md"), true},
      {"= x\n", std::string("/nowhere/guide.adoc"), true},
      {"= x\n", std::string("/nowhere/GUIDE.AsciiDoc"), true},
      // Without a path, or with any other extension, "=" is Markdown text.
      {"= x\n", std::nullopt, false},
      {"= x\n", std::string("/nowhere/guide.txt"), false},
      {"# x\n", std::string("/nowhere/guide.adoc"), false},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since the expectations below are the same for the whole
    // table.
    SCOPED_TRACE(std::string(c.text) + " " + c.document.value_or("(none)"));
    const auto page = ffi::misc::quick_look_html(c.text, c.document);
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->empty());
    EXPECT_EQ(heading_holds(*page, "x"), c.heading);
  }
}

TEST(QuickLookBody, TheStandalonePageWithoutTheDocumentsFolder) {
  quarnel::testing::Scratch dir;
  // A PNG beside the document and settings in its folder: neither reaches the page.
  dir.write("docs/a.png",
            *util::base64::decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9"
                                  "QDwADhgGAWjR9awAAAABJRU5ErkJggg=="));
  dir.write("docs/.quarnel.toml", "[export]\ntoc = true\n");
  const auto md = dir.write("docs/page.md", "");
  const std::string text =
      "# x\n\n![pic](a.png)\n\n<script>alert(1)</script>\n\n<img src=z onerror=alert(2)>\n";
  const auto page = ffi::misc::quick_look_html(text, md.string());
  ASSERT_TRUE(page);
  EXPECT_TRUE(heading_holds(*page, "x"));
  EXPECT_TRUE(holds(*page, "<!DOCTYPE html>") || holds(*page, "<!doctype html>"));
  EXPECT_TRUE(holds(*page, "Content-Security-Policy"));
  // The text holds a script element and an event handler, and neither may survive into the page.
  EXPECT_FALSE(holds(*page, "<script"));
  EXPECT_FALSE(holds(*page, "onerror"));
  EXPECT_FALSE(holds(*page, "data:image/png"));
  // The same page as the export with default options of that format alone.
  exports::ExportOptions options;
  // If the export failed, the "?" would differ from any page that passed the doctype check above,
  // so a failure can't pass as equal.
  EXPECT_EQ(*page, exports::html::html(text, options).value_or("?"));
  // With the document's path the export would have taken the picture in.
  options.document = md;
  // Shows that the picture is readable and would be embedded. Without this, the missing image data
  // above could just as well come from a bad file.
  EXPECT_TRUE(holds(exports::html::html(text, options).value_or(""), "data:image/png"));
}

}  // namespace
