/*
 * Checks the text files of the EPUB package, built from a Package value filled in by hand: the
 * navigation list, the OPF manifest and spine, the chapter wrapper, the stylesheet and the void
 * element lookup. The navigation tests compare the whole nested list, since one misplaced closing
 * tag would make it malformed. The OPF test looks for complete lines instead, which leaves the
 * rest of the file free to change.
 */
#include "quarnel/export/epub_package.hpp"

#include <gtest/gtest.h>

namespace quarnel::exports::epub {
namespace {

using package::ChapterFile;
using package::Package;

std::string toc_list(const std::string& nav) {
  // Skips the 18 characters of the marker, line break included, so the result starts at the list
  // itself. The marker has to be present in the navigation text.
  const std::size_t from = nav.find("<h1>Contents</h1>\n") + 18;
  return nav.substr(from, nav.find("</nav>") - from);
}

// Gives the fields the navigation needs. A heading holds its title, the index of the chapter it
// comes before and its depth.
Package book(std::vector<ChapterFile> chapters, std::vector<package::TocHeading> headings = {}) {
  Package p;
  p.title = "Book";
  p.language = "en";
  p.chapters = std::move(chapters);
  p.headings = std::move(headings);
  return p;
}

TEST(EpubNav, WithoutTitledChaptersFallsBackToOneLink) {
  // An untitled chapter gets no entry of its own, and a list without entries would be invalid in
  // an EPUB, so the book title links to the first file.
  EXPECT_EQ(toc_list(package::nav(book({{"ch1.xhtml", "", "<p>x</p>", false, 0}}))),
            "<ol>\n<li><a href=\"ch1.xhtml\">Book</a></li>\n</ol>\n");
}

TEST(EpubNav, SectionsNestAboveADeeperChapter) {
  // Both headings stand before chapter 0 at depths 0 and 1, and the chapter has depth 2, so it
  // ends up two lists down. Headings have no file to open and are written as spans.
  const auto p =
      book({{"p1-1.xhtml", "Setup", "", false, 2}}, {{"Guide", 0, 0}, {"Install", 0, 1}});
  EXPECT_EQ(toc_list(package::nav(p)),
            "<ol>\n<li><span>Guide</span>\n<ol>\n<li><span>Install</span>\n<ol>\n"
            "<li><a href=\"p1-1.xhtml\">Setup</a></li>\n</ol>\n</li>\n</ol>\n</li>\n</ol>\n");
}

TEST(EpubNav, SectionWithNothingDeeperIsDropped) {
  // The heading has depth 1 and the chapter after it has depth 1 as well, so nothing would nest
  // under it. Two then hangs below One, at depth 0.
  const auto p = book({{"p1-1.xhtml", "One", "", false, 0}, {"p2-1.xhtml", "Two", "", false, 1}},
                      {{"Empty", 1, 1}});
  EXPECT_EQ(
      toc_list(package::nav(p)),
      "<ol>\n<li><a href=\"p1-1.xhtml\">One</a>\n<ol>\n<li><a href=\"p2-1.xhtml\">Two</a></li>\n</ol>\n</li>\n"
      "</ol>\n");
}

TEST(EpubNav, ReturnsToShallowerDepths) {
  // Going from depth 3 back to 1 closes two lists before D is added. The shallowest chapter here
  // has depth 1, yet no empty outer list is opened for depth 0.
  const auto p = book({{"a.xhtml", "A", "", false, 1},
                       {"b.xhtml", "B", "", false, 2},
                       {"c.xhtml", "C", "", false, 3},
                       {"d.xhtml", "D", "", false, 1}});
  EXPECT_EQ(
      toc_list(package::nav(p)),
      "<ol>\n<li><a href=\"a.xhtml\">A</a>\n<ol>\n<li><a href=\"b.xhtml\">B</a>\n<ol>\n"
      "<li><a href=\"c.xhtml\">C</a></li>\n</ol>\n</li>\n</ol>\n</li>\n<li><a href=\"d.xhtml\">D</a></li>\n</ol>\n");
}

TEST(EpubOpf, ManifestSpineAndEscapedTitle) {
  // The second chapter sets the SVG flag, which has to reach the manifest as properties="svg".
  auto p = book({{"ch1.xhtml", "", "", false, 0}, {"ch2.xhtml", "Two", "<svg/>", true, 0}});
  p.title = "A & <B>";
  p.author = "Ann";
  // The generator keyword shows up twice in the output: whole as a subject, and without its prefix
  // in the generator meta element.
  p.keywords = {"qnview:generator=Quarnel Studio 0.1.0"};
  p.images = {{"images/img1.png", "x", "image/png"}};
  p.modified = "1970-01-01T00:00:05Z";
  p.identifier = "urn:qnview:cbf29ce484222325";
  const std::string opf = package::opf(p);
  for (
      const char* line : {
          "<dc:title>A &amp; &lt;B&gt;</dc:title>\n",
          "<dc:creator>Ann</dc:creator>\n",
          "<dc:subject>qnview:generator=Quarnel Studio 0.1.0</dc:subject>\n",
          "<meta property=\"dcterms:modified\">1970-01-01T00:00:05Z</meta>\n",
          "<item id=\"ch1\" href=\"ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n",
          "<item id=\"ch2\" href=\"ch2.xhtml\" media-type=\"application/xhtml+xml\" properties=\"svg\"/>\n",
          "<item id=\"img1\" href=\"images/img1.png\" media-type=\"image/png\"/>\n",
          "</manifest>\n<spine>\n<itemref idref=\"ch1\"/>\n<itemref idref=\"ch2\"/>\n</spine>\n</package>\n",
          "<meta name=\"generator\" content=\"Quarnel Studio 0.1.0\"/>\n",
      })
    EXPECT_NE(opf.find(line), std::string::npos) << line;
  EXPECT_NE(package::nav(p).find("<title>A &amp; &lt;B&gt;</title>"), std::string::npos);
  const std::string ch = package::chapter_xhtml(p, p.chapters[1]);
  EXPECT_NE(ch.find("<title>Two</title>"), std::string::npos);
  EXPECT_NE(ch.find("<main class=\"qnv-document\">\n<svg/></main>\n</body>\n</html>\n"),
            std::string::npos);
  // A chapter without a title takes the book's, escaped in the same way.
  EXPECT_NE(package::chapter_xhtml(p, p.chapters[0]).find("<title>A &amp; &lt;B&gt;</title>"),
            std::string::npos);
}

TEST(EpubStylesheet, EndsWithTheReaderRules) {
  // Position matters in CSS: among rules of equal weight the later one wins, so these must come
  // last.
  EXPECT_TRUE(stylesheet().ends_with("\nsvg { max-width: 100%; height: auto; }\n"));
  EXPECT_NE(
      stylesheet().find("\npre, pre code { white-space: pre-wrap; word-wrap: break-word; }\n"),
      std::string::npos);
}

TEST(EpubXhtml, VoidElements) {
  // The lookup ignores case but wants the full name: imgs does not pass as img, and the empty name
  // is no element.
  for (const char* yes : {"IMG", "br", "wbr", "Source", "col"})
    EXPECT_TRUE(xhtml::is_void(yes)) << yes;
  for (const char* no : {"param", "keygen", "", "div", "imgs"})
    EXPECT_FALSE(xhtml::is_void(no)) << no;
}

}  // namespace
}  // namespace quarnel::exports::epub
