/*
 * Checks the steps that turn rendered HTML into the XHTML chapter files of an EPUB. One group of
 * tests cuts HTML at known headings into Chapter pieces, another normalises language tags, another
 * maps element ids to the file that holds them, and the largest sends pieces through the Convert
 * fixture, which repairs markup, rewrites links and packs images. Most results are compared as
 * exact strings, so a change in spacing or attribute order shows up here. Convert keeps its image
 * set and page map between calls, so earlier conversions in a test can affect later ones.
 */
#include <gtest/gtest.h>

#include "quarnel/export/epub.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::exports::epub {
namespace {

using chapters::Chapter;
using structure::outline::OutlineEntry;

// The outline that split() matches heading tags against. An id that is absent here starts no
// chapter, and the level 3 entry shows that being listed is not enough either: the cuts come at
// levels 1 and 2.
const std::vector<OutlineEntry> kHeadings = {
    {1, "Intro", "intro", 1}, {2, "Setup", "setup", 2}, {3, "Deep", "deep", 3}};

TEST(EpubSplit, CutsAtTopLevelHeadingsOnly) {
  const std::string html =
      "<p>lead</p>\n<h1 id=\"intro\">Intro</h1><p>a</p><ul><li><h2 id=\"setup\">S</h2></li></ul>"
      "<h3 id=\"deep\">D</h3><H1 id=\"intro\">X</H1><h1 id=\"other\">O</h1><h2 id=\"setup\">Setup</h2><p>b</p>";
  // Four headings must not cut: the h2 inside a list item, the h3, the second intro heading in
  // capitals and the h1 with an unlisted id. The nested h2 does not use up the setup id, so the
  // later top-level h2 with that id still opens the third piece.
  const auto parts = split(html, kHeadings, false);
  ASSERT_EQ(parts.size(), 3u);
  // Content ahead of the first cut becomes an untitled piece at level 0, with its line break kept.
  EXPECT_EQ(parts[0], (Chapter{"", "<p>lead</p>\n", 0}));
  EXPECT_EQ(parts[1].title, "Intro");
  EXPECT_EQ(parts[1].level, 1);
  // The piece runs from its own heading tag up to the next cut, so the headings that did not cut
  // stay inside it.
  EXPECT_TRUE(parts[1].html.starts_with("<h1 id=\"intro\">") &&
              parts[1].html.ends_with("<h1 id=\"other\">O</h1>"));
  EXPECT_EQ(parts[2], (Chapter{"Setup", "<h2 id=\"setup\">Setup</h2><p>b</p>", 2}));
}

TEST(EpubSplit, LeadingPieces) {
  struct Case {
    std::string html;
    bool book;
    std::vector<std::uint8_t> levels;
    std::string first_starts;
  };
  const std::string fm = "<dl class=\"qnv-front-matter\"><dt>a</dt><dd>b</dd></dl>\n";
  // Blank space before the first heading makes no piece, and a front matter list on its own joins
  // the chapter that follows, but prose after that list gives both a level 0 piece. With the book
  // flag, leading prose joins a following h1 and still stands apart from a following h2. Empty
  // input yields one empty piece.
  const std::vector<Case> cases = {
      {"<p>no headings</p>", false, {0}, "<p>no"},
      {"  \n<h1 id=\"intro\">I</h1>", false, {1}, "<h1"},
      {"<p>x</p><h1 id=\"intro\">I</h1>", false, {0, 1}, "<p>x"},
      {fm + "<h1 id=\"intro\">I</h1>", false, {1}, "<dl"},
      {fm + "<p>more</p><h1 id=\"intro\">I</h1>", false, {0, 1}, "<dl"},
      {"<p>x</p><h1 id=\"intro\">I</h1>", true, {1}, "<p>x"},
      {"<p>x</p><h2 id=\"setup\">S</h2>", true, {0, 2}, "<p>x"},
      {"", false, {0}, ""},
  };
  for (const auto& c : cases) {
    const auto parts = split(c.html, kHeadings, c.book);
    std::vector<std::uint8_t> levels;
    for (const auto& p : parts) levels.push_back(p.level);
    EXPECT_EQ(levels, c.levels) << c.html;
    // This must stop the test, because the next check reads parts[0].
    ASSERT_FALSE(parts.empty());
    EXPECT_TRUE(parts[0].html.starts_with(c.first_starts)) << c.html;
  }
}

TEST(EpubLanguage, NormalisesOrFallsBack) {
  // Underscores become hyphens and outer spaces go. A tag with a bad part is replaced as a whole:
  // de--CH gives en, not de. One letter is too short for a language, nine are too many, and digits
  // or stray bytes are refused.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"de_CH", "de-CH"},   {"zh-Hant-TW", "zh-Hant-TW"},
      {" fr ", "fr"},       {"en-", "en"},
      {"e", "en"},          {"123", "en"},
      {std::nullopt, "en"}, {"de--CH", "en"},
      {"abcdefghi", "en"},  {"x-\xff", "en"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(language(in), out) << in.value_or("(none)");
}

TEST(EpubPageLinks, FirstOccurrenceWins) {
  const std::vector<Chapter> chapters = {{"", "<p id=\"a\">x</p>", 0},
                                         {"B", "<h2 id=\"b\"></h2><p id=\"a\">", 2}};
  // File names are the prefix plus the piece's position counted from 1. The id a occurs in both
  // pieces and maps to p3-1.xhtml, the first of them, as a link can have one target.
  const auto links = page_links(chapters, "p3-");
  EXPECT_EQ(links.first_file, "p3-1.xhtml");
  EXPECT_EQ(links.ids.at("a"), "p3-1.xhtml");
  EXPECT_EQ(links.ids.at("b"), "p3-2.xhtml");
}

// Holds what a conversion reads and changes. Images collects packed files and their byte total
// across calls, so numbering goes on from one call to the next; a test that needs other pages or a
// smaller budget sets them before it calls run().
struct Convert {
  testing::Scratch scratch;
  ImageSet images;
  PageMap pages;

  // Relative links and image paths are resolved against the doc folder inside the scratch
  // directory, so tests write their files under doc/. The file names in own have to agree with
  // prefix, since own says where ids live and prefix names the files.
  std::vector<package::ChapterFile> run(const std::vector<Chapter>& chapters, const PageLinks& own,
                                        std::string_view prefix = "ch", std::uint8_t base = 0) {
    return chapter_files(chapters, prefix, own, pages, scratch.root() / "doc", {}, base, images);
  }
  // Converts one untitled piece with no known ids, so links to a bare fragment come back as they
  // were.
  std::string body(const std::string& html) {
    return run({{"", html, 0}}, PageLinks{"ch1.xhtml", {}})[0].body;
  }
};

TEST(EpubConvert, RepairsTagsIntoXhtml) {
  Convert c;
  // XML needs void elements closed, and it does not define nbsp, hence the numeric form. Tags that
  // are already closed keep their spelling, and so does the upper case BR. A converted align goes
  // in front of an existing style. The xlink namespace is declared here because the drawing uses
  // an xlink attribute.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<td align=\"right\">1</td>", "<td style=\"text-align: right\">1</td>"},
      {"<th align=\"center\" style=\"color: red\">h</th>",
       "<th style=\"text-align: center; color: red\">h</th>"},
      {"<p>a<br>b<hr/><br />c</p>", "<p>a<br />b<hr/><br />c</p>"},
      {"<p>a<BR>b</p>", "<p>a<BR />b</p>"},
      {"<p>a&nbsp;b</p>", "<p>a&#160;b</p>"},
      {"<input type=\"checkbox\" disabled=\"\" checked=\"\">",
       "<input type=\"checkbox\" disabled=\"\" checked=\"\" />"},
      {"<svg viewBox=\"0 0 1 1\"><use xlink:href=\"#a\"/></svg>",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 1 1\">"
       "<use xlink:href=\"#a\"/></svg>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(c.body(in), out) << in;
}

TEST(EpubConvert, RepeatedSvgIdsAreMadeUniqueWithTheirReferences) {
  Convert c;
  const std::string icon =
      "<svg><defs><linearGradient id=\"g\"/><clipPath id=\"c\"/></defs>"
      "<use xlink:href=\"#g\"/><path fill=\"url(#g)\" clip-path=\"url(#c)\"/>"
      "<a href=\"#top\">t</a></svg>";
  // Ids must be unique in an XHTML file. The heading already owns c, so the three icons get c-2,
  // c-3 and c-4, while g is free for the first icon and becomes g-2 and g-3 after that. The link
  // to #top names no id of the drawing and stays.
  const std::string body = c.body("<h1 id=\"c\">T</h1>" + icon + "<p>x</p>" + icon + icon);
  const auto svg = [](const std::string& g, const std::string& cl) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
           "<defs><linearGradient id=\"" +
           g + "\"/><clipPath id=\"" + cl +
           "\"/></defs>"
           "<use xlink:href=\"#" +
           g + "\"/><path fill=\"url(#" + g + ")\" clip-path=\"url(#" + cl +
           ")\"/><a href=\"#top\">t</a></svg>";
  };
  // The heading keeps its id; the first icon keeps what does not clash.
  EXPECT_EQ(body, "<h1 id=\"c\">T</h1>" + svg("g", "c-2") + "<p>x</p>" + svg("g-2", "c-3") +
                      svg("g-3", "c-4"));
  // A colour that spells a renamed id stays a colour.
  const std::string dot = "<svg><circle id=\"fff\" fill=\"#fff\"/><use href=\"#fff\"/></svg>";
  EXPECT_EQ(c.body(dot + dot), c.body(dot) +
                                   "<svg xmlns=\"http://www.w3.org/2000/svg\"><circle id=\"fff-2\" "
                                   "fill=\"#fff\"/><use href=\"#fff-2\"/></svg>");
  // Outside SVGs ids are the document's own and are left as they are.
  EXPECT_EQ(c.body("<p id=\"a\">x</p><p id=\"a\">y</p>"), "<p id=\"a\">x</p><p id=\"a\">y</p>");
}

TEST(EpubConvert, BrokenMarkupBecomesWellFormed) {
  Convert c;
  // Overlapping tags are closed in nesting order, so the i ends before the b and the late closing
  // tag is dropped. Of two class attributes the first wins. A > inside quotes does not end the
  // tag. The control character is removed, while the invalid byte turns into the replacement
  // character U+FFFD.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<p title=\"a<b\">x</p>", "<p title=\"a&lt;b\">x</p>"},
      {"<p>a & b</p>", "<p>a &amp; b</p>"},
      {"<div><p>open", "<div><p>open</p></div>"},
      {"<p>x</span></p>", "<p>x</p>"},
      {"<b><i>x</b></i>", "<b><i>x</i></b>"},
      {"<p class=a class=b>x</p>", "<p class=\"a\">x</p>"},
      {"<p>&copy; 1 < 2</p>", "<p>&amp;copy; 1 &lt; 2</p>"},
      {"<img src=x.png alt=\"a > b\">", "<span class=\"qnv-image-missing\">a &gt; b</span>"},
      {std::string("<p>\x01x\xff</p>"), "<p>x\xef\xbf\xbd</p>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(c.body(in), out) << in;
  // Well-formed text is never touched.
  EXPECT_EQ(c.body("<p class=\"x\">&amp;&#8212;&lt;</p><!-- note -->"),
            "<p class=\"x\">&amp;&#8212;&lt;</p><!-- note -->");
}

TEST(EpubConvert, AnchorsIntoOtherChapters) {
  Convert c;
  // The file name is added just where the target sits in another chapter: s2 gains ch2.xhtml, s1
  // stays a bare fragment, and zz, which is unknown, is left alone.
  PageLinks own{"ch1.xhtml", {{"s1", "ch1.xhtml"}, {"s2", "ch2.xhtml"}}};
  const auto files =
      c.run({{"", "<a href=\"#s2\">2</a><a href=\"#s1\">1</a><a href=\"#zz\">z</a>", 0},
             {"Two", "<h2 id=\"s2\">Two</h2>", 2}},
            own);
  EXPECT_EQ(files[0].body,
            "<a href=\"ch2.xhtml#s2\">2</a><a href=\"#s1\">1</a><a href=\"#zz\">z</a>");
  EXPECT_EQ(files[1].file, "ch2.xhtml");
  EXPECT_EQ(files[1].title, "Two");
}

TEST(EpubConvert, LinksToOtherPages) {
  Convert c;
  c.scratch.write("doc/a.md", "");
  const auto guide = c.scratch.write("doc/guide/setup.md", "");
  c.pages[guide] =
      PageLinks{"p2-1.xhtml", {{"Setup Notes", "p2-3.xhtml"}, {"install", "p2-2.xhtml"}}};
  // Path and fragment are percent-decoded before the lookup, so set%75p finds setup and
  // Setup%20Notes matches the id with a space. A query is dropped, and an unknown fragment leads
  // to the page's first file without it. Links with a scheme or host, pages not in the map and
  // paths with an encoded null byte pass through unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"guide/setup.md#install", "p2-2.xhtml#install"},
      {"guide/setup.md#Setup%20Notes", "p2-3.xhtml#Setup Notes"},
      {"guide/setup.md#unknown", "p2-1.xhtml"},
      {"./guide/../guide/setup.md?x=1", "p2-1.xhtml"},
      {"guide/set%75p.md", "p2-1.xhtml"},
      {"mailto:x", "mailto:x"},
      {"ftp:x/y", "ftp:x/y"},
      {"//host/guide/setup.md", "//host/guide/setup.md"},
      {"other.md", "other.md"},
      {"guide/setup.md%00.png", "guide/setup.md%00.png"},
  };
  for (const auto& [href, target] : cases) {
    const std::string body =
        c.body("<a class=\"k\" href=\"" + href + "\" title=\"t\">go <b>there</b></a>");
    EXPECT_EQ(body, "<a class=\"k\" href=\"" + target + "\" title=\"t\">go <b>there</b></a>")
        << href;
  }
}

TEST(EpubConvert, ImagesArePackedOnceWithinLimits) {
  Convert c;
  c.scratch.write("doc/pics/a.png", "png-bytes");
  c.scratch.write("doc/Photo.JPG", "jpeg");
  // One byte above 10 MiB, so this picture is over the limit for a single image.
  c.scratch.write("doc/big.png", std::string(10 * 1024 * 1024 + 1, 'x'));
  c.scratch.write("outside.png", "secret");
  c.scratch.write("doc/x.bmp", "bmp");
  const auto files = c.run(
      {{"", "<img src=\"pics/a.png\" alt=\"A &amp; B\" width=\"3\"><img src=\"Photo.JPG\">", 0},
       {"Two",
        "<img src=\"./pics/../pics/a.png\" alt=\"again\">"
        "<img src=\"big.png\" alt=\"big\"><img src=\"missing.png\">"
        "<img src=\"../outside.png\" alt=\"out\"><img src=\"x.bmp\">",
        1}},
      PageLinks{"ch1.xhtml", {}});
  // Width is dropped and a missing alt becomes an empty one. Numbers follow first use, and the JPG
  // extension is written in lower case.
  EXPECT_EQ(
      files[0].body,
      "<img src=\"images/img1.png\" alt=\"A &amp; B\" /><img src=\"images/img2.jpg\" alt=\"\" />");
  // Both spellings of the path lead to the same file, so img1 is reused. An image that cannot be
  // packed is replaced by its alt text, or by the word Image if it has none; that covers the
  // oversized, missing and unsupported files and the one above the doc folder.
  EXPECT_EQ(
      files[1].body,
      "<img src=\"images/img1.png\" alt=\"again\" /><span class=\"qnv-image-missing\">big</span>"
      "<span class=\"qnv-image-missing\">Image</span><span class=\"qnv-image-missing\">out</span>"
      "<span class=\"qnv-image-missing\">Image</span>");
  ASSERT_EQ(c.images.images.size(), 2u);
  EXPECT_EQ(c.images.images[1].media_type, "image/jpeg");
  EXPECT_EQ(c.images.images[0].bytes, "png-bytes");
  // Nine bytes of png-bytes plus four of jpeg: the repeated picture counts once.
  EXPECT_EQ(c.images.total, 13u);
}

TEST(EpubConvert, BudgetMarksTheCrossingImage) {
  Convert c;
  c.images.budget = 10;
  c.scratch.write("doc/a.png", "123456");
  c.scratch.write("doc/b.png", "123456");
  c.scratch.write("doc/c.png", "1");
  const auto files = c.run(
      {{"", "<img src=\"a.png\"><img src=\"b.png\"><img src=\"c.png\"><img src=\"a.png\">", 0}},
      PageLinks{"ch1.xhtml", {}});
  // The first image takes 6 of the 10 bytes and the second would make 12, so it is marked. The
  // third would fit with its single byte but is refused too, because the budget stays closed once
  // crossed. The repeat of the first costs nothing and still works.
  EXPECT_EQ(
      files[0].body,
      "<img src=\"images/img1.png\" alt=\"\" /><span class=\"qnv-image-missing\">Image</span>"
      "<span class=\"qnv-image-missing\">Image</span><img src=\"images/img1.png\" alt=\"\" />");
  EXPECT_TRUE(c.images.over_budget);
}

TEST(EpubConvert, LevelsFollowThePageDepth) {
  Convert c;
  const auto files = c.run({{"", "<p>x</p>", 0}, {"A", "<h1>", 1}, {"B", "<h2>", 2}},
                           PageLinks{"p1-1.xhtml", {}}, "p1-", 1);
  // With base 1, levels 0, 1 and 2 become 1, 1 and 2: leading prose and a top heading share the
  // depth of their page.
  EXPECT_EQ(files[0].level, 1);
  EXPECT_EQ(files[1].level, 1);
  EXPECT_EQ(files[2].level, 2);
  EXPECT_EQ(files[2].file, "p1-3.xhtml");
}

}  // namespace
}  // namespace quarnel::exports::epub
