// Our own cases for the extensions no public suite covers, with their exact HTML.

#include <gtest/gtest.h>

#include "test_util.hpp"

namespace md = quarnel::markdown;
using md::testing::all_extensions;
using md::testing::html_of;

namespace {

using namespace std::string_view_literals;

// The input is a string_view because one case holds NUL bytes, which would cut a plain C string
// short. The name becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores.
struct Case {
  const char* name;
  std::string_view markdown;
  const char* html;
};

class Extensions : public ::testing::TestWithParam<Case> {};

TEST_P(Extensions, WritesTheExpectedHtml) {
  auto o = all_extensions();
  // Every expected string in kCases depends on this, since they spell out data-sourcepos; the
  // other tests here expect none.
  o.sourcepos = true;
  EXPECT_EQ(html_of(std::string(GetParam().markdown), o), GetParam().html);
}

// Positions read line:column-line:column, from 1 and inclusive. Columns count bytes after NUL
// replacement: "a", three bytes of U+FFFD and "b" end at 1:5. That literal is split before "b"
// because a hex escape would swallow it as another digit. Footnote numbers follow first reference
// while ids keep the label, so [^2] shows as 1 but links to fn-2; its second reference gets the
// suffix -2, and the unreferenced [^3] is not written. Cells missing from a table row are filled
// in at column 0.
const Case kCases[] = {
    {"FootnotesNumberedByFirstReference",
     "b[^2] a[^1] b[^2]\n\n[^1]: One.\n[^2]: Two.\n\n[^3]: Unused.\n",
     "<p data-sourcepos=\"1:1-1:17\">b<sup class=\"footnote-ref\"><a href=\"#fn-2\" id=\"fnref-2\" "
     "data-footnote-ref>1</a></sup> a<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\" "
     "data-footnote-ref>2</a></sup> b<sup class=\"footnote-ref\"><a href=\"#fn-2\" id=\"fnref-2-2\" "
     "data-footnote-ref>1</a></sup></p>\n"
     "<section class=\"footnotes\" data-footnotes>\n<ol>\n"
     "<li id=\"fn-2\">\n<p data-sourcepos=\"4:7-4:10\">Two. <a href=\"#fnref-2\" class=\"footnote-backref\" "
     "data-footnote-backref data-footnote-backref-idx=\"1\" aria-label=\"Back to reference 1\">\xE2\x86\xA9</a> "
     "<a href=\"#fnref-2-2\" class=\"footnote-backref\" data-footnote-backref data-footnote-backref-idx=\"1-2\" "
     "aria-label=\"Back to reference 1-2\">\xE2\x86\xA9<sup class=\"footnote-ref\">2</sup></a></p>\n</li>\n"
     "<li id=\"fn-1\">\n<p data-sourcepos=\"3:7-3:10\">One. <a href=\"#fnref-1\" class=\"footnote-backref\" "
     "data-footnote-backref data-footnote-backref-idx=\"2\" aria-label=\"Back to reference 2\">\xE2\x86\xA9</a></p>\n"
     "</li>\n</ol>\n</section>\n"},
    {"FootnoteReferenceAfterBang", "Text![^1]\n\n[^1]: N.\n",
     "<p data-sourcepos=\"1:1-1:9\">Text!<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\" "
     "data-footnote-ref>1</a></sup></p>\n<section class=\"footnotes\" data-footnotes>\n<ol>\n"
     "<li id=\"fn-1\">\n<p data-sourcepos=\"3:7-3:8\">N. <a href=\"#fnref-1\" class=\"footnote-backref\" "
     "data-footnote-backref data-footnote-backref-idx=\"1\" aria-label=\"Back to reference 1\">"
     "\xE2\x86\xA9</a></p>\n</li>\n</ol>\n</section>\n"},
    {"FtpAddressIsAutolinked", "see ftp://example.org/x. or ftp:/x\n",
     "<p data-sourcepos=\"1:1-1:34\">see <a href=\"ftp://example.org/x\">ftp://example.org/x</a>. or "
     "ftp:/x</p>\n"},
    {"UndefinedFootnoteStaysText", "a[^x]\n", "<p data-sourcepos=\"1:1-1:5\">a[^x]</p>\n"},
    {"AlertWithDefaultTitle", "> [!NOTE]\n> Body\n",
     "<div class=\"markdown-alert markdown-alert-note\" data-sourcepos=\"1:1-2:6\">\n"
     "<p class=\"markdown-alert-title\">Note</p>\n<p data-sourcepos=\"2:3-2:6\">Body</p>\n</div>\n"},
    {"AlertKindIgnoresCaseAndTakesTitle", "> [!caution] Hot *stuff*\n> x\n",
     "<div class=\"markdown-alert markdown-alert-caution\" data-sourcepos=\"1:1-2:3\">\n"
     "<p class=\"markdown-alert-title\">Hot *stuff*</p>\n<p data-sourcepos=\"2:3-2:3\">x</p>\n</div>\n"},
    {"AlertKeepsBlocksAfterABlankQuotedLine", "> [!NOTE]\n> a\n>\n> b\n> - c\n",
     "<div class=\"markdown-alert markdown-alert-note\" data-sourcepos=\"1:1-5:5\">\n"
     "<p class=\"markdown-alert-title\">Note</p>\n<p data-sourcepos=\"2:3-2:3\">a</p>\n"
     "<p data-sourcepos=\"4:3-4:3\">b</p>\n<ul data-sourcepos=\"5:3-5:5\">\n"
     "<li data-sourcepos=\"5:3-5:5\">c</li>\n</ul>\n</div>\n"},
    {"UnknownAlertKindIsAQuote", "> [!NOPE]\n> x\n",
     "<blockquote data-sourcepos=\"1:1-2:3\">\n<p data-sourcepos=\"1:3-2:3\">[!NOPE]\nx</p>\n</blockquote>\n"},
    {"AlertMarkerOnlyOnFirstLine", "> x\n> [!TIP]\n",
     "<blockquote data-sourcepos=\"1:1-2:8\">\n<p data-sourcepos=\"1:3-2:8\">x\n[!TIP]</p>\n</blockquote>\n"},
    {"InlineAndDisplayMath", "$a<b$ and $$x\ny$$\n",
     "<p data-sourcepos=\"1:1-2:3\"><span data-math-style=\"inline\">a&lt;b</span> and "
     "<span data-math-style=\"display\">x y</span></p>\n"},
    {"CodeMath", "$`\\sqrt{x}`$\n",
     "<p data-sourcepos=\"1:1-1:12\"><code data-math-style=\"inline\">\\sqrt{x}</code></p>\n"},
    {"DollarsThatAreNotMath", "$ 5 and \\$6$ or $$\n",
     "<p data-sourcepos=\"1:1-1:18\">$ 5 and $6$ or $$</p>\n"},
    {"DescriptionListTight", "Term\n: One\n: Two\n",
     "<dl data-sourcepos=\"1:1-3:5\">\n<dt data-sourcepos=\"1:1-1:4\">Term</dt>\n"
     "<dd data-sourcepos=\"2:1-2:5\">One</dd>\n<dd data-sourcepos=\"3:1-3:5\">Two</dd>\n</dl>\n"},
    {"DescriptionListLooseAfterBlankLine", "Term\n\n~ Def\n",
     "<dl data-sourcepos=\"1:1-3:5\">\n<dt data-sourcepos=\"1:1-1:4\">Term</dt>\n"
     "<dd data-sourcepos=\"3:1-3:5\">\n<p data-sourcepos=\"3:3-3:5\">Def</p>\n</dd>\n</dl>\n"},
    {"ColonWithoutTermIsText", ": alone\n", "<p data-sourcepos=\"1:1-1:7\">: alone</p>\n"},
    {"FrontMatterIsNotWritten", "---\ntitle: A\n---\nText\n",
     "<p data-sourcepos=\"4:1-4:4\">Text</p>\n"},
    {"FrontMatterOnlyAtTheStart", "x\n---\na: b\n---\n",
     "<h2 data-sourcepos=\"1:1-3:4\">x</h2>\n<h2 data-sourcepos=\"3:1-4:3\">a: b</h2>\n"},
    {"UnclosedFrontMatterIsText", "---\na: b\n",
     "<hr data-sourcepos=\"1:1-1:3\" />\n<p data-sourcepos=\"2:1-2:4\">a: b</p>\n"},
    {"TaskItemsKeepTheirCheck", "- [x] done\n- [ ] open\n- [y] text\n",
     "<ul data-sourcepos=\"1:1-3:10\">\n<li data-sourcepos=\"1:1-1:10\"><input type=\"checkbox\" checked=\"\" "
     "disabled=\"\" /> done</li>\n<li data-sourcepos=\"2:1-2:10\"><input type=\"checkbox\" disabled=\"\" /> "
     "open</li>\n<li data-sourcepos=\"3:1-3:10\">[y] text</li>\n</ul>\n"},
    {"TableAlignmentAndMissingCells", "| a | b | c |\n|:-|:-:|-:|\n| x |\n",
     "<table data-sourcepos=\"1:1-3:5\">\n<thead>\n<tr data-sourcepos=\"1:1-1:13\">\n"
     "<th align=\"left\" data-sourcepos=\"1:2-1:4\">a</th>\n<th align=\"center\" data-sourcepos=\"1:6-1:8\">b</th>\n"
     "<th align=\"right\" data-sourcepos=\"1:10-1:12\">c</th>\n</tr>\n</thead>\n<tbody>\n"
     "<tr data-sourcepos=\"3:1-3:5\">\n<td align=\"left\" data-sourcepos=\"3:2-3:4\">x</td>\n"
     "<td align=\"center\" data-sourcepos=\"3:0-3:0\"></td>\n<td align=\"right\" data-sourcepos=\"3:0-3:0\"></td>\n"
     "</tr>\n</tbody>\n</table>\n"},
    {"FencedCodeWithGithubLang", "```py x\nprint()\n```\n",
     "<pre data-sourcepos=\"1:1-3:3\"><code class=\"language-py\">print()\n</code></pre>\n"},
    {"NulBecomesReplacementCharacter", "a\0b\n```\0\nc\0\n```\n"sv,
     "<p data-sourcepos=\"1:1-1:5\">a\xEF\xBF\xBD"
     "b</p>\n<pre data-sourcepos=\"2:1-4:3\"><code "
     "class=\"language-\xEF\xBF\xBD\">c\xEF\xBF\xBD\n</code></pre>\n"},
};

// Names each test after its case rather than its index, so a failure points to the entry and
// reordering the table renames nothing.
INSTANTIATE_TEST_SUITE_P(Cases, Extensions, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// With default options the alert stays a quote and the description list one paragraph. The first
// --- is a thematic break, and the second underlines "a: b" into a heading.
TEST(ExtensionsOff, EveryExtensionSyntaxIsPlainCommonMark) {
  md::Options o;
  EXPECT_EQ(html_of("> [!NOTE]\n> x\n\n$a$ ~~b~~ www.x.com\n\nT\n: d\n\n---\na: b\n---\n", o),
            "<blockquote>\n<p>[!NOTE]\nx</p>\n</blockquote>\n<p>$a$ ~~b~~ www.x.com</p>\n"
            "<p>T\n: d</p>\n<hr />\n<h2>a: b</h2>\n");
}

// The prose scans step sixteen bytes at a time: syntax at every offset of a long line, at
// and across the steps' edges and in the last bytes, is found as it is anywhere else.
TEST(LongLines, SyntaxIsFoundAtEveryOffset) {
  struct Snippet {
    std::string_view markdown;
    std::string_view html;
  };
  // The last snippet is a near miss: "ww." and a bare colon resemble the start of an address but
  // must come out unchanged.
  const Snippet snippets[] = {
      {"www.x.com", "<a href=\"http://www.x.com\">www.x.com</a>"},
      {"a@b.co", "<a href=\"mailto:a@b.co\">a@b.co</a>"},
      {"https://x.io/p", "<a href=\"https://x.io/p\">https://x.io/p</a>"},
      {"*em*", "<em>em</em>"},
      {"`c`", "<code>c</code>"},
      {"review. a:b ww.c", "review. a:b ww.c"},
  };
  const auto o = all_extensions();
  for (const Snippet& s : snippets) {
    // The snippet starts at byte 0 of the text, or at before + 1 because of the space: 15 x's put
    // it at byte 16, right on a step's edge, and 14 or 16 put it on either side.
    for (std::size_t before = 0; before <= 40; ++before) {
      // With its leading space the tail is 0, 2, 16, 17, 18 or 34 bytes long, so the snippet ends
      // the text or is followed by less than, exactly or more than one step.
      for (std::size_t after : {0, 1, 15, 16, 17, 33}) {
        const std::string head = before ? std::string(before, 'x') + " " : "";
        const std::string tail = after ? " " + std::string(after, 'y') : "";
        const std::string text = head + std::string(s.markdown) + tail;
        EXPECT_EQ(html_of(text + "\n", o), "<p>" + head + std::string(s.html) + tail + "</p>\n")
            << text;
        // The same text again as a table cell, where pipes matter too. The escaped pipe in the
        // second cell must not split it, and shows as a plain one.
        const std::string row = "| a | b |\n|---|---|\n| " + text + " | " + tail + "\\|c |\n";
        // Cells are trimmed, so the second loses the tail's leading space: for after = 1 it holds
        // "y|c", and for an empty tail just "|c".
        EXPECT_EQ(html_of(row, o),
                  "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n"
                  "<tbody>\n<tr>\n<td>" +
                      head + std::string(s.html) + tail + "</td>\n<td>" +
                      tail.substr(tail.empty() ? 0 : 1) + "|c</td>\n</tr>\n</tbody>\n</table>\n")
            << row;
      }
    }
  }
}

// An address may be written with escapes or entities, whose text is no piece of the line
// as written: the link is found in the text they make.
TEST(ExtendedAutolinks, AddressesMadeByEscapesAndEntities) {
  struct Case {
    std::string_view markdown;
    std::string_view html;
  };
  // Each doubled backslash is a single one in the markdown. The link target and its text both use
  // the decoded characters. The last case has an entity but no address, since "www" lacks its dot,
  // and its ampersand is escaped again on output.
  const Case cases[] = {
      {"www\\.example.com", "<a href=\"http://www.example.com\">www.example.com</a>"},
      {"http:\\/\\/x.com/a", "<a href=\"http://x.com/a\">http://x.com/a</a>"},
      {"a&#64;b.co", "<a href=\"mailto:a@b.co\">a@b.co</a>"},
      {"www&#46;x.com", "<a href=\"http://www.x.com\">www.x.com</a>"},
      {"https&#58;//z.io", "<a href=\"https://z.io\">https://z.io</a>"},
      {"a&amp;b www", "a&amp;b www"},
  };
  const auto o = all_extensions();
  for (const Case& c : cases)
    EXPECT_EQ(html_of(std::string(c.markdown) + "\n", o), "<p>" + std::string(c.html) + "</p>\n")
        << c.markdown;
}

}  // namespace

// A tab that stands partly for a container's indentation and partly for a fence's: the
// fence's share is taken from the tab, column by column, on every content line.
TEST(PartialTabs, FenceIndentationComesOutOfTheTab) {
  struct Shape {
    std::string_view markdown;
    std::string_view html;
  };
  // Tabs run to the next multiple of four columns. After ">" a tab covers three: the quote takes
  // one and two are left as the fence's indentation. Each content line gives up the same two, so
  // ">\tb" yields "b" while ">\t  b" keeps its two spaces. In the last shape the fence is indented
  // by two and the content tab is four wide, so two columns remain and are written as spaces.
  const Shape shapes[] = {
      {">\t```\n>\tb\n>\t```\n", "<blockquote>\n<pre><code>b\n</code></pre>\n</blockquote>\n"},
      {">\t```\n>\t  b\n>\t```\n", "<blockquote>\n<pre><code>  b\n</code></pre>\n</blockquote>\n"},
      {"- a\n\n \t```\n \tb\n \t```\n",
       "<ul>\n<li>\n<p>a</p>\n<pre><code>b\n</code></pre>\n</li>\n</ul>\n"},
      {"- a\n\n\t```\n\tb\n\t```\n",
       "<ul>\n<li>\n<p>a</p>\n<pre><code>b\n</code></pre>\n</li>\n</ul>\n"},
      {"-\t```\n\tb\n\t```\n", "<ul>\n<li>\n<pre><code>b\n</code></pre>\n</li>\n</ul>\n"},
      {"  ```\n\tb\n  ```\n", "<pre><code>  b\n</code></pre>\n"},
  };
  const auto o = all_extensions();
  for (const Shape& s : shapes)
    EXPECT_EQ(html_of(std::string(s.markdown), o), s.html) << s.markdown;
}
