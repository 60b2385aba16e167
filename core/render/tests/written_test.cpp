// The cleaner told which ranges of the writer's page are raw HTML writes what it writes when
// the whole page is taken for raw HTML: byte for byte, marks and their completeness too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "internal.hpp"
#include "quarnel/html/finish.hpp"
#include "quarnel/testing/hostile.hpp"
#include "quarnel/testing/suites.hpp"

namespace {

using quarnel::render::detail::written_page;
using quarnel::render::detail::WrittenPage;
using quarnel::structure::dialect::Dialect;
using quarnel::util::format::Format;

Dialect site_dialect() {
  Dialect d;
  d.tabbed = d.details = d.emoji = d.icons = true;
  d.attr_list = d.md_in_html = d.keys = true;
  d.superfences = d.highlight = true;
  d.site = true;
  return d;
}

// The dialects a page is written in: plain (whose cleaner marks), a site's and one with
// only attribute lists.
std::vector<Dialect> dialects() {
  Dialect lists;
  lists.attr_list = true;
  return {Dialect{}, site_dialect(), lists};
}

// The ranges lie in the page, in order and apart.
void expect_ranges_in_page(const WrittenPage& page) {
  std::size_t last = 0;
  for (const quarnel::html::TextRange& r : page.raw) {
    ASSERT_LE(last, r.begin);
    ASSERT_LT(r.begin, r.end);
    ASSERT_LE(r.end, page.html.size());
    last = r.end;
  }
}

// ` class=""` out of every tag, as a page of attribute lists is left after cleaning.
std::string without_empty_classes(std::string_view html) {
  constexpr std::string_view empty = " class=\"\"";
  std::string out;
  std::size_t copied = 0;
  for (const quarnel::html::Tag& tag : quarnel::html::tags(html)) {
    std::string_view whole = html.substr(tag.start, tag.end - tag.start);
    if (tag.closing || whole.find(empty) == std::string_view::npos) continue;
    out.append(html.substr(copied, tag.start - copied));
    for (std::size_t at; (at = whole.find(empty)) != std::string_view::npos;) {
      out.append(whole.substr(0, at));
      whole.remove_prefix(at + empty.size());
    }
    out.append(whole);
    copied = tag.end;
  }
  out.append(html.substr(copied));
  return out;
}

// Pages of another dialect than the plain one that the marked road finished.
std::size_t g_marked_finished = 0;

// The site's road: the cleaner writing annotated code's tags and the last phase's marks,
// then the finishing pass on what is left, gives the page that cleaning the whole page
// unmarked and finishing it gives, in every style.
void expect_marked_road_finishes_alike(const WrittenPage& page, std::string_view text) {
  using quarnel::html::Style;
  for (const Style style : {Style::Preview, Style::Html, Style::Epub}) {
    std::string spare;
    std::string plain = without_empty_classes(page.cleaner->clean(page.html));
    quarnel::html::finish(plain, spare, style);
    bool complete = false;
    quarnel::html::MarkedLeft left;
    std::string marked =
        page.cleaner->clean_marked_written(page.html, page.raw, complete, left, style);
    if (!complete) marked = without_empty_classes(marked);
    if (!quarnel::html::finish_marked(marked, spare, style, quarnel::html::services(), complete,
                                      left))
      continue;
    ++g_marked_finished;
    ASSERT_EQ(marked, plain) << "style " << static_cast<int>(style) << "\ntext: " << text
                             << "\nwriter's page: " << page.html;
  }
}

void expect_same_both_ways(std::string_view text, Format format, const Dialect& dialect) {
  const WrittenPage page = written_page(text, format, dialect);
  ASSERT_NE(page.cleaner, nullptr);
  expect_ranges_in_page(page);
  bool complete_written = false;
  bool complete_whole = false;
  const std::string written =
      page.cleaner->clean_marked_written(page.html, page.raw, complete_written);
  const std::string whole = page.cleaner->clean_marked(page.html, complete_whole);
  ASSERT_EQ(written, whole) << "text: " << text << "\nwriter's page: " << page.html;
  ASSERT_EQ(complete_written, complete_whole) << text;
  // What the cleaner says the page may still hold spares the finishing pass no look it needs.
  quarnel::html::MarkedLeft left;
  bool complete_told = false;
  std::string told = page.cleaner->clean_marked_written(page.html, page.raw, complete_told, left);
  ASSERT_EQ(told, written);
  ASSERT_EQ(complete_told, complete_written);
  std::string looked = written;
  std::string spare;
  const auto style = quarnel::html::Style::Preview;
  const bool looked_finished = quarnel::html::finish_marked(
      looked, spare, style, quarnel::html::services(), complete_written);
  const bool told_finished = quarnel::html::finish_marked(
      told, spare, style, quarnel::html::services(), complete_told, left);
  ASSERT_EQ(told_finished, looked_finished) << "text: " << text;
  if (told_finished) {
    ASSERT_EQ(told, looked) << "text: " << text;
  }
  ASSERT_EQ(page.cleaner->clean_written(page.html, page.raw), page.cleaner->clean(page.html))
      << "text: " << text << "\nwriter's page: " << page.html;
  if (!(dialect == Dialect{})) expect_marked_road_finishes_alike(page, text);
}

void expect_same_in_every_dialect(std::string_view text, Format format) {
  for (const Dialect& d : dialects()) {
    expect_same_both_ways(text, format, d);
    if (testing::Test::HasFatalFailure()) return;
  }
}

std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> texts;
  std::error_code ec;
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.is_regular_file()) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return texts;
}

const std::string kSource = QUARNEL_SOURCE_DIR;

}  // namespace

TEST(WrittenRanges, HoldTheRawHtmlAndNothingTheWriterMade) {
  const WrittenPage page =
      written_page("a <b>x</b> *c*\n\n<div>\nd\n</div>\n\n[l](u)\n", Format::Markdown, {});
  std::string raw;
  for (const auto& r : page.raw) raw += page.html.substr(r.begin, r.end - r.begin) + "|";
  EXPECT_EQ(raw, "<b>|</b>|<div>\nd\n</div>\n|");
  EXPECT_EQ(written_page("*a* [b](c)\n\n- d\n", Format::Markdown, {}).raw.size(), 0u);
  // A heading's id and an attribute list's text are the document's, not escaped by the
  // writer.
  const WrittenPage heading = written_page("# A b\n", Format::Markdown, {});
  ASSERT_EQ(heading.raw.size(), 1u) << heading.html;
  EXPECT_EQ(heading.html.substr(heading.raw[0].begin - 5, 5), " id=\"") << heading.html;
  Dialect lists;
  lists.attr_list = true;
  const WrittenPage listed = written_page("para\n{: #y }\n", Format::Markdown, lists);
  ASSERT_EQ(listed.raw.size(), 1u) << listed.html;
  EXPECT_EQ(listed.html.substr(listed.raw[0].begin, listed.raw[0].end - listed.raw[0].begin),
            " id=\"y\"");
  // An AsciiDoc passthrough is raw HTML too.
  const WrittenPage adoc = written_page("pass:[<i>p</i>] text\n", Format::AsciiDoc, {});
  std::string adoc_raw;
  for (const auto& r : adoc.raw) adoc_raw += adoc.html.substr(r.begin, r.end - r.begin);
  EXPECT_NE(adoc_raw.find("<i>"), std::string::npos) << adoc.html;
}

TEST(WrittenRanges, SameOutputOnTheSuiteExamples) {
  const std::vector<std::string> texts = quarnel::testing::suite_texts();
  ASSERT_GT(texts.size(), 1000u);
  for (const std::string& t : texts) {
    expect_same_in_every_dialect(t, Format::Markdown);
    if (HasFatalFailure()) return;
    expect_same_both_ways(t, Format::AsciiDoc, {});
    if (HasFatalFailure()) return;
  }
}

TEST(WrittenRanges, SameOutputOnTheFuzzCorpora) {
  struct Corpus {
    std::string folder;
    Format format;
  };
  const Corpus corpora[] = {{kSource + "/core/markdown/fuzz/corpus", Format::Markdown},
                            {kSource + "/core/asciidoc/fuzz/corpus", Format::AsciiDoc},
                            {kSource + "/core/html/fuzz/corpus", Format::Markdown}};
  std::size_t count = 0;
  for (const Corpus& c : corpora) {
    for (const std::string& t : files_in(c.folder)) {
      expect_same_in_every_dialect(t, c.format);
      if (HasFatalFailure()) return;
      ++count;
    }
  }
  EXPECT_GT(count, 1000u);
}

TEST(WrittenRanges, SameOutputOnTheFixturesAndHostilePayloads) {
  for (const std::string& t : files_in(kSource + "/core/asciidoc/tests/fixtures")) {
    expect_same_in_every_dialect(t, Format::AsciiDoc);
    if (HasFatalFailure()) return;
  }
  for (const std::string& t : files_in(kSource + "/examples")) {
    expect_same_in_every_dialect(t, Format::Markdown);
    if (HasFatalFailure()) return;
  }
  for (std::string_view payload : quarnel::testing::hostile::kPayloads) {
    const std::string p = quarnel::testing::hostile::with_net(payload, "http://127.0.0.1:9/");
    for (const std::string& t : {p, "text *a* " + p + " b\n\n- c\n", "<div>\n\n" + p + "\n"}) {
      expect_same_in_every_dialect(t, Format::Markdown);
      if (HasFatalFailure()) return;
    }
    expect_same_both_ways("pass:[" + p + "]\n\n* item\n", Format::AsciiDoc, {});
    if (HasFatalFailure()) return;
  }
}

TEST(WrittenRanges, SameOutputOnHostileShapes) {
  const std::string_view markdown[] = {
      // Raw HTML that opens and never closes, before the writer's markup.
      "Some <b>bold\n\nnext *para* and `code`\n\n- item\n", "<div>\n\n*x*\n\n- y\n",
      "<i>x\n\n*y* **z**\n\n<em>q</em>\n", "<b><b><b><b>x\n\n*a* **b**\n", "<a href=x>\n\n[y](z)\n",
      "# a <b>b\n\nc *d*\n", "<p>\n\ntext\n", "<ul>\n\n- a\n- b\n", "<pre>\n\n```\nx\n```\n",
      // Raw end tags that close the writer's elements.
      "para </p> after *x*\n\n- a </li> b\n- c\n", "> quote </blockquote> x\n\ny\n",
      "# head </h1> x\n", "*em </em> x*", "**a </strong> b**", "`code` </code> x",
      "[link](u) </a> x", "- a\n  </ul> b\n- c\n", "1. a </ol>\n2. b\n",
      "| a |\n|---|\n| 1 </td> |\n", "| a |\n|---|\n| 1 </table> 2 |\n\nafter\n",
      "a </div> b\n\n</div>\n\nc\n",
      // Raw containers around or inside the writer's markup.
      "<table>\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n</table>\n",
      "<table><tr><td>\n\n*x*\n\n</td></tr></table>\n", "<svg>\n\n*x* [y](z)\n\n</svg>\n",
      "a <svg><a href=x>y</a></svg> *b*\n", "<math>\n\n*x*\n", "a <math><mi>x</mi></math> b *c*\n",
      "<script>\n\n*x*\n", "<textarea>\n\n*x* & y\n\n- z\n", "<style>\n\np{}\n\n*x*\n",
      "<title>\n\n*x*\n", "<xmp>\n\n*x*\n", "<noscript>\n\n*x*\n", "<template>\n\n*x*\n",
      "<select>\n\n- a\n", "<object>\n\n*x*\n", "<iframe>\n\n*x*\n", "<plaintext>\n\n*x*\n",
      "*a <table><tr><td>b</td></tr></table> c*\n", "- <svg>\n- b\n", "> <math>\n\nc\n",
      // Links and images to schemes the cleaner refuses, in many spellings.
      "[x](javascript:alert(1))", "[x](JAVASCRIPT:alert(1))", "[x](JavaScript:alert(1) \"t\")",
      "[x](<java script:alert(1)>)", "[x](jav&#x61;script:alert(1))",
      "[x](&#106;avascript:alert(1))", "[x](java&#9;script:alert(1))", "[x](%6Aavascript:x)",
      "![i](javascript:alert(1))", "![i](VbScript:x \"t\")", "![a *b*](data:text/html,x)",
      "<javascript:alert(1)>", "[x]: javascript:y\n\n[x]", "[x]: JAVASCRIPT:y 'title'\n\n![x]",
      "[x](data:text/html,<script>)", "www.javascript:x.com", "[x](\u2028javascript:x)",
      "[x](java\u00ADscript:x)", "[a](b \"&quot; onclick=&quot;x\")", "![\" onerror=\"x](y)",
      "[x](\" onclick=\"y)",
      // Attribute lists, read in the site dialect.
      "para\n{: onclick=\"alert(1)\" }\n", "# h {: #id .cls onmouseover=x }\n",
      "[x](u){: onclick=y style=\"a\" }", "![i](u){: onerror=alert(1) }",
      "para\n{: class=\"a b\" id=\"javascript:x\" }\n", "[x](u){: href=\"javascript:y\" }",
      "```js {.a onclick=x}\ncode\n```\n", "# h {: data-x=\"&quot;\" }\n", "- a\n{: .b }\n",
      "para\n{: dir=rtl }\n", "# h {: dir=\"ltr\" lang=x }\n",
      // Code languages, text and references.
      "```java<script>\nx\n```\n", "```\" onload=\"x\nx\n```\n", "~~~ {.lang}\nx\n~~~\n",
      "```html\n<b>&amp;</b>\n```\n", "&quot; &amp; &lt; &nbsp; \xC2\xA0 \xC2\x85 &#0; &copy",
      "a\x01"
      "b\x7F c",
      "a\rb\r\nc", "\xEF\xB7\x90 \xEF\xBF\xBE x", "a\0b *c*",
      // Marks: check boxes, table cells with values, directions.
      "- [ ] task\n- [x] done\n", "| a | b |\n|---|--:|\n| 1 | 2.5 |\n| x | $3 |\n",
      "<p dir=rtl>x</p>\n\ny\n", "<td>x</td>\n\n| a |\n|---|\n| 1 |\n",
      "<input type=checkbox>\n\n- [ ] a\n", "> - [x] a\n>   b\n"};
  for (std::string_view t : markdown) {
    expect_same_in_every_dialect(t, Format::Markdown);
    if (HasFatalFailure()) return;
  }
  const std::size_t before = g_marked_finished;
  const std::string_view annotated[] = {
      // Annotated code, as the writer writes it and as raw HTML spells its elements.
      "``` { .py .annotate }\nx = 1 # (1)\ny = 2 # (2)\n```\n\n1. A *note*.\n2. Two.\n",
      "``` { .py .annotate }\nx # (1)\n```\n\n1. note\n\n| a |\n|---|\n| 1 |\n",
      "<qnv-annotation data-n=\"2\"></qnv-annotation> x\n",
      "<qnv-annotation class=\"\" data-n=\"3\">a</qnv-annotation>\n",
      "<qnv-annotation class=\"zz\" data-n=\"4\"></qnv-annotation> *b*\n",
      "<QNV-ANNOTATION data-n=\"5\"></QNV-ANNOTATION> c\n",
      "<qnv-notes>\n\n- a\n",
      "<qnv-annotated><pre>x</pre></qnv-annotated>\n",
      "a </qnv-annotated> b *c*\n",
      "<qnv-annotation_x data-n=\"6\">y</qnv-annotation_x>\n",
      "<qnv-notes-x>y</qnv-notes-x> <qnv-annotatedx>z\n",
      "<b><qnv-annotation data-n=\"1\">x</b>y</qnv-annotation>\n",
      "<table><qnv-notes><tr><td>x</td></tr></qnv-notes></table>\n",
      "<style>p{}</style><qnv-annotation data-n=\"7\"></qnv-annotation>\n",
      "para\n{: .zz }\n\n``` { .py .annotate }\nx # (1)\n```\n\n1. n\n",
      "- [ ] a {: .zz }\n\n<qnv-annotation data-n=\"1\"></qnv-annotation>\n"};
  for (std::string_view t : annotated) {
    expect_same_in_every_dialect(t, Format::Markdown);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(g_marked_finished, before + 20);
  const std::string_view asciidoc[] = {"link:javascript:alert(1)[x]\n",
                                       "link:JavaScript:alert(1)[x]\n",
                                       "link:java&#x73;cript:x[y]\n",
                                       "image::javascript:alert(1)[]\n",
                                       "image:vbscript:x[alt]\n",
                                       "https://x[y,role=\"a onclick=b\"]\n",
                                       "[.role onclick=x]\npara\n",
                                       "[#id onmouseover=x]\n== Section\n",
                                       "pass:[<b>unclosed]\n\nnext *para*\n",
                                       "++++\n<div>\n++++\n\ntext _em_\n",
                                       "++++\n</p></li>\n++++\n\n* a\n* b\n",
                                       "+++<script>+++ x\n\ny\n",
                                       "[source,\"js onload=x\"]\n----\ncode\n----\n",
                                       "* a pass:[</li>] b\n* c\n",
                                       "|===\n|a pass:[</td>] |b\n|===\n",
                                       "pass:[<table>]\n\n|===\n|a\n|===\n",
                                       "pass:[<svg>]\n\n_x_ link:y[z]\n"};
  for (std::string_view t : asciidoc) {
    expect_same_in_every_dialect(t, Format::AsciiDoc);
    if (HasFatalFailure()) return;
  }
}
