// AsciiDoc through the whole parse road and render: headings with anchors, footnotes
// written at the end, includes never read, and the document's root position.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quarnel/markdown/node.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/site/render_document.hpp"

namespace quarnel {
namespace {

// Plain substring search rather than HTML parsing, so a test can name just the start of a tag and
// ignore what follows it.
bool has(const std::string& html, std::string_view part) {
  return html.find(part) != std::string::npos;
}

TEST(AsciiDocRoad, RendersThePreview) {
  const std::string html =
      site::render_document(
          "= Title\n\n== Intro\n\nSee <<_intro>>.footnote:[A note.]\n\n[source,python]\n----\nx = 1\n----\n\n"
          "|===\n|a |b\n\n|1 |2\n|===\n\nNOTE: careful\n",
          "doc.adoc")
          .html;
  // The h1 and h2 parts stop before the closing bracket, so more attributes may follow the id. The
  // second heading has the id intro, and the reference written as _intro must still lead to
  // #intro.
  EXPECT_TRUE(has(html, "<h1 id=\"title\"")) << html;
  EXPECT_TRUE(has(html, "<h2 id=\"intro\"")) << html;
  EXPECT_TRUE(has(html, "href=\"#intro\"")) << html;
  EXPECT_TRUE(has(html, "class=\"footnotes\"")) << html;
  EXPECT_TRUE(has(html, "data-lang=\"python\"")) << html;
  EXPECT_TRUE(has(html, "<th")) << html;
  EXPECT_TRUE(has(html, "markdown-alert-note")) << html;
}

TEST(AsciiDocRoad, ALinkWhoseTextIsItsAddressIsOneAnchor) {
  const std::string html =
      site::render_document(
          "From https://a.org/x[https://a.org/x] and link:b.html[see https://c.org].\n", "doc.adoc")
          .html;
  EXPECT_TRUE(has(html, "<a href=\"https://a.org/x\">https://a.org/x</a>")) << html;
  EXPECT_TRUE(has(html, "<a href=\"b.html\">see https://c.org</a>")) << html;
  // The source has words between its two links, so touching anchors would mean that one link was
  // split, as when the address in its text is linked again.
  EXPECT_FALSE(has(html, "</a><a")) << html;
}

TEST(AsciiDocRoad, IncludesAreNotRead) {
  const auto dir = std::filesystem::temp_directory_path() / "quarnel-asciidoc-road";
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "secret.adoc") << "QNV-UNIQUE-MARKER-7731\n"; }
  const std::string abs = (dir / "secret.adoc").string();
  // Three spellings of one file: absolute, beside the document, and up out of the folder and back
  // in. The test never writes doc.adoc; the render gets its path along with the text.
  for (const std::string& target :
       {abs, std::string("secret.adoc"), std::string("../quarnel-asciidoc-road/secret.adoc")}) {
    const std::string html =
        site::render_document("include::" + target + "[]\n", dir / "doc.adoc").html;
    EXPECT_FALSE(has(html, "QNV-UNIQUE-MARKER")) << html;
  }
  EXPECT_FALSE(
      has(site::render_document("include::/etc/passwd[]\n", dir / "doc.adoc").html, "root:"));
  std::filesystem::remove_all(dir);
}

TEST(AsciiDocRoad, RootSpansTheText) {
  markdown::Arena arena;
  markdown::Node* root =
      render::parse::parse_as(arena, "= Title\n\nText", util::format::Format::AsciiDoc, {});
  EXPECT_EQ(root->pos, (markdown::SourcePos{1, 1, 3, 4}));
  ASSERT_NE(root->first, nullptr);
  EXPECT_EQ(root->first->kind, markdown::NodeKind::Heading);
}

}  // namespace
}  // namespace quarnel
