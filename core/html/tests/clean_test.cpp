// Cleaning with each configuration: what survives, what goes, and how it is written.
#include <gtest/gtest.h>

#include "quarnel/html/sanitize.hpp"
#include "quarnel/util/utf8.hpp"

namespace sz = quarnel::html;

namespace {

// Both views point at string literals, which live as long as the program.
struct Case {
  std::string_view input;
  std::string_view expected;
};

// The comparison is of exact strings, so attribute order, quoting and end tags count too, not just
// which elements survive. The input is printed because all cases of a table share this one
// expectation.
void expect_cleans(const sz::Shared& config, std::initializer_list<Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(config.clean(c.input), c.expected) << c.input;
}

}  // namespace

// A value that breaks its rule costs the attribute, not the element: data-qnv-value="maybe" leaves
// a bare td. The input element is the exception and goes whole unless its type is exactly
// "checkbox", so a missing type and "CHECKBOX" both give an empty result.
TEST(Clean, PreviewEdgeCases) {
  // Elements meet one of three fates: kept, unwrapped to their content (video, textarea), or
  // removed with it (iframe, template, noscript, title). The output is written from a parsed tree,
  // hence the added tbody, the lower-case names and the ="" after a bare attribute. The parser
  // drops one newline right after a pre tag, so the pre case must come out with both of its
  // newlines, or a second read would lose a line.
  expect_cleans(
      sz::SANITIZER,
      {
          {R"~(<qnv-tab data-title="T" data-selected="x">a</qnv-tab>)~",
           R"~(<qnv-tab data-title="T">a</qnv-tab>)~"},
          {R"~(<qnv-tab data-title="T" data-selected="">a</qnv-tab>)~",
           R"~(<qnv-tab data-title="T" data-selected="">a</qnv-tab>)~"},
          {R"~(<table><tr><td data-qnv-value="maybe">x</td></tr></table>)~",
           R"~(<table><tbody><tr><td>x</td></tr></tbody></table>)~"},
          {R"~(<table><tr><td data-qnv-value="yes" data-qnv-symbol="s">x</td><td data-qnv-symbol>y</td></tr></table>)~",
           R"~(<table><tbody><tr><td data-qnv-value="yes">x</td><td data-qnv-symbol="">y</td></tr></tbody></table>)~"},
          // An input without a check-box type would be a text field.
          {R"~(<input type="text" checked>)~", ""},
          {R"~(<input checked="">)~", ""},
          {R"~(<input type="CHECKBOX">)~", ""},
          {R"~(<input type="checkbox" checked="" disabled="" />)~",
           R"~(<input type="checkbox" checked="" disabled="">)~"},
          {R"~(<p id="x">a</p><h2 id="y">b</h2>)~", R"~(<p>a</p><h2 id="y">b</h2>)~"},
          {R"~(<span class="qnv-code-title other">t</span>)~", R"~(<span>t</span>)~"},
          {"<iframe src=\"a\">x</iframe><template><b>t</b></template><noscript>n</noscript><title>t</title>ok",
           "ok"},
          {"<video src=\"v.mp4\">text <b>kept</b></video>", "text <b>kept</b>"},
          {R"~(<img src="data:image/png;base64,AAAA" alt="a"><a href="javascript:alert(1)">x</a>)~",
           R"~(<img alt="a"><a>x</a>)~"},
          {R"~(<img src="pic.png"><a href="../doc.md#x">x</a><a href="//host/p">h</a>)~",
           R"~(<img src="pic.png"><a href="../doc.md#x">x</a><a href="//host/p">h</a>)~"},
          {R"~(<a href="https://example.com/">x</a>)~",
           R"~(<a href="https://example.com/">x</a>)~"},
          {"a<!-- note -->b", "ab"},
          {R"~(<div class="markdown-alert markdown-alert-tip x">a</div>)~",
           R"~(<div class="markdown-alert markdown-alert-tip">a</div>)~"},
          {R"~(<p title="a &lt;b&gt; &quot;c&quot; &amp; &nbsp;">x &lt; y &gt; z &amp; &nbsp;"</p>)~",
           R"~(<p title="a &lt;b&gt; &quot;c&quot; &amp; &nbsp;">x &lt; y &gt; z &amp; &nbsp;"</p>)~"},
          {R"~(<p ONCLICK="x()" Title="t" style="color:red">a</p>)~", R"~(<p title="t">a</p>)~"},
          {"<pre>\n\ncode</pre>", "<pre>\n\ncode</pre>"},
          {"<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\" data-footnote-ref>1</a></sup>",
           "<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\" data-footnote-ref=\"\">1</a></sup>"},
          {"<QNV-KEYS><qnv-key data-key=\"ctrl\">Ctrl</qnv-key></QNV-KEYS>",
           "<qnv-keys><qnv-key>Ctrl</qnv-key></qnv-keys>"},
          {"<textarea><img src=x onerror=alert(1)></textarea>",
           "&lt;img src=x onerror=alert(1)&gt;"},
          // Only HTML elements count: what stood inside an svg is unwrapped to its text.
          {"<svg><a xlink:href=\"javascript:alert(1)\">x</a><desc><b>d</b></desc></svg>",
           "x<b>d</b>"},
      });
}

// The marker attributes of tabs keep only the values their rules allow, in both preview
// configurations, and only on the tab element.
TEST(Clean, TabMarkerAttributes) {
  // These are cases on which the two configurations agree, so one table serves both. An allowed
  // data-selected is the empty string and nothing else: a single space or "selected" removes it,
  // while a bare attribute counts as empty and stays.
  const Case cases[] = {
      {R"~(<qnv-tab data-title="a &amp; &quot;b&quot; <c>">x</qnv-tab>)~",
       R"~(<qnv-tab data-title="a &amp; &quot;b&quot; &lt;c&gt;">x</qnv-tab>)~"},
      {R"~(<qnv-tab data-title="">x</qnv-tab>)~", R"~(<qnv-tab data-title="">x</qnv-tab>)~"},
      {R"~(<qnv-tab DATA-TITLE="T" data-selected>x</qnv-tab>)~",
       R"~(<qnv-tab data-title="T" data-selected="">x</qnv-tab>)~"},
      {R"~(<qnv-tab data-selected=" ">x</qnv-tab>)~", R"~(<qnv-tab>x</qnv-tab>)~"},
      {R"~(<qnv-tab data-selected="selected">x</qnv-tab>)~", R"~(<qnv-tab>x</qnv-tab>)~"},
      {R"~(<qnv-tab class="qnv-tab selected" data-other="1">x</qnv-tab>)~",
       R"~(<qnv-tab>x</qnv-tab>)~"},
      {R"~(<qnv-tabs data-title="T" data-selected="">x</qnv-tabs>)~",
       R"~(<qnv-tabs>x</qnv-tabs>)~"},
      {R"~(<qnv-tab-label data-title="T" data-selected="">x</qnv-tab-label>)~",
       R"~(<qnv-tab-label>x</qnv-tab-label>)~"},
      {R"~(<div data-title="T" data-selected="">x</div>)~", R"~(<div>x</div>)~"},
  };
  for (const sz::Shared* config : {&sz::SANITIZER, &sz::MATERIAL_SANITIZER})
    for (const Case& c : cases) EXPECT_EQ(config->clean(c.input), c.expected) << c.input;
}

TEST(Clean, MaterialAdditions) {
  // The preview gives other results for the first two inputs: it drops the id of a p and the whole
  // class of a span. Here a class attribute is filtered word by word, so "md-button
  // footnote-backref x" loses just the x and keeps the order of the rest.
  expect_cleans(sz::MATERIAL_SANITIZER,
                {
                    {R"~(<p id="x">a</p>)~", R"~(<p id="x">a</p>)~"},
                    {R"~(<span class="qnv-code-title other">t</span>)~",
                     R"~(<span class="qnv-code-title">t</span>)~"},
                    {R"~(<a class="md-button footnote-backref x" href="#a">t</a>)~",
                     R"~(<a class="md-button footnote-backref" href="#a">t</a>)~"},
                });
}

// url_scheme returns the scheme in lower case, or an empty string for a URL that has none and is
// therefore relative. Browsers strip control characters and spaces in front of a URL and tabs and
// newlines anywhere in it, so " \x01JaVa\tScRipt:x" has to come out as "javascript".
TEST(Clean, UrlSchemesAsBrowsersReadThem) {
  struct Scheme {
    std::string_view url, scheme;
  };
  // A colon ends a scheme just when a letter, followed by letters, digits, "+", "-" or ".", stands
  // before it; "1a:b", "a b:c", ":x" and "/a:b" therefore have none. White space such as U+2028 is
  // skipped in front but breaks the scheme in the middle. Among the escaped forms, %C2%AD is
  // ignored like the soft hyphen it encodes, while %6A is not turned into "j", %20 is not skipped,
  // and the incomplete %E2%80 yields no scheme.
  const Scheme schemes[] = {
      {"javascript:x", "javascript"},
      {" \x01JaVa\tScRipt:x", "javascript"},
      {"java\nscript:x", "javascript"},
      {"vbscript:x", "vbscript"},
      {"data:text/html,x", "data"},
      {"x.html", ""},
      {"//host/p", ""},
      {"/a:b", ""},
      {"a b:c", ""},
      {":x", ""},
      {"1a:b", ""},
      {"web+cal.x-y:z", "web+cal.x-y"},
      // Invisible characters: white space of any kind before the scheme, default-ignorable
      // ones anywhere in it.
      {"\u2028javascript:x", "javascript"},
      {"\u2029\u00A0\u3000javascript:x", "javascript"},
      {"\uFEFFjavascript:x", "javascript"},
      {"java\u00ADscript:x", "javascript"},
      {"ja\u200Bva\u2060scr\u200Dipt:x", "javascript"},
      {"\u00ADJava\u034FScript\U000E0041:x", "javascript"},
      {"java\u2028script:x", ""},
      {"\uFFFDjavascript:x", ""},
      {"\u00ADpage.md", ""},
      {"caf\u00E9:x", ""},
      // The same characters escaped, as the Markdown writer writes them.
      {"%E2%80%A8javascript:x", "javascript"},
      {"java%C2%ADscript:x", "javascript"},
      {"%ef%bb%bfjavascript:x", "javascript"},
      {"%6Aavascript:x", ""},
      {"%20javascript:x", ""},
      {"java%E2%80%A8script:x", ""},
      {"%E2%80javascript:x", ""},
      {"%C2%AD", ""},
      {"%", ""},
  };
  for (const auto& s : schemes) EXPECT_EQ(sz::url_scheme(s.url), s.scheme) << s.url;
  // The same reading applied after the parser has decoded character references, so "&NewLine;" and
  // "&colon;" hide nothing. A refused scheme costs the attribute and leaves the a or img in place.
  // Ignorable characters are skipped for the judgement alone: "&#xAD;page.md" has no scheme and
  // keeps its soft hyphen in the output.
  expect_cleans(
      sz::SANITIZER,
      {
          {R"~(<a href="java&#x09;script:alert(1)">x</a>)~", "<a>x</a>"},
          {R"~(<a href="&#x20;javascript:alert(1)">x</a>)~", "<a>x</a>"},
          {R"~(<a href="&#106;avascript:alert(1)">x</a>)~", "<a>x</a>"},
          {R"~(<a href="jav&NewLine;ascript&colon;alert(1)">x</a>)~", "<a>x</a>"},
          // U+FFFD in front: a relative URL to the browser as well.
          {R"~(<a href="&#0;javascript:x">x</a>)~", "<a href=\"\xEF\xBF\xBDjavascript:x\">x</a>"},
          {R"~(<a href="VBSCRIPT:msgbox">x</a>)~", "<a>x</a>"},
          {R"~(<a href="&#x2028;javascript:alert(1)">x</a>)~", "<a>x</a>"},
          {R"~(<a href="java&shy;script:alert(1)">x</a>)~", "<a>x</a>"},
          {"<a href=\"\u2028javascript:alert(1)\">x</a><img src=\"java\u00ADscript:x\">",
           "<a>x</a><img>"},
          {R"~(<a href="&#xAD;page.md">x</a>)~", "<a href=\"\xC2\xADpage.md\">x</a>"},
          {R"~(<blockquote cite="javascript:x">q</blockquote>)~", "<blockquote>q</blockquote>"},
          {R"~(<a href="mailto:a@b.c">m</a>)~", R"~(<a href="mailto:a@b.c">m</a>)~"},
      });
}

TEST(Clean, SvgConfiguration) {
  expect_cleans(
      sz::SVG_SANITIZER,
      {
          {R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 1 1"><rect style="fill:url(#g)" onclick="x"/></svg>)~",
           R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 1 1"><rect style="fill:url(#g)"></rect></svg>)~"},
          {R"~(<svg><rect style="fill:url( '#g')"/><rect style="fill:url(http://x/y)"/></svg>)~",
           R"~(<svg><rect style="fill:url( '#g')"></rect><rect></rect></svg>)~"},
          {R"~(<svg><use xlink:href="#a"/><use href="other.svg#a"/></svg>)~",
           R"~(<svg><use xlink:href="#a"></use><use></use></svg>)~"},
          {R"~(<svg><style type="text/css" media="x">.a{fill:red}</style></svg>)~",
           R"~(<svg><style>.a{fill:red}</style></svg>)~"},
          {R"~(<svg><foreignObject><p>x</p></foreignObject><script>alert(1)</script><clipPath id="c"/></svg>)~",
           R"~(<svg><clipPath id="c"></clipPath></svg>)~"},
          {R"~(<svg><g data-x="1" aria-label="l" data-a"b="2" class="any thing"/></svg>)~",
           R"~(<svg><g data-x="1" aria-label="l" class="any thing"></g></svg>)~"},
          {R"~(<svg><a href="#x"><text>t</text></a></svg>)~", R"~(<svg><text>t</text></svg>)~"},
      });
}

TEST(Clean, TextOnly) {
  // The result is still HTML text, not plain characters: "&amp;" stays escaped and a lone "<"
  // becomes "&lt;". Script, style, iframe and the like leave no text behind.
  expect_cleans(
      sz::TEXT_ONLY,
      {
          {"<p>a &amp; <b>b</b></p><!-- c --><script>s</script><style>x</style>", "a &amp; b"},
          {"<div>x<template>t</template><iframe>i</iframe><noembed>n</noembed><noframes>f</noframes></div>",
           "x"},
          {"1 < 2", "1 &lt; 2"},
      });
  // A text of 600 characters must come back whole, with just the tags around it gone.
  EXPECT_EQ(sz::text_only("<b>" + std::string(600, 'x') + "</b>"), std::string(600, 'x'));
  std::string deep;
  // These 600 unclosed tags go deeper than the 512 levels the budget accepts in the next test, yet
  // text_only still has to return the text.
  for (int i = 0; i < 600; ++i) deep += "<div>";
  deep += "text";
  EXPECT_EQ(sz::text_only(deep), "text");
}

TEST(Clean, BoundedEntries) {
  std::string many;
  // Each b is closed at once, so the nesting stays at one level and it is the number of elements,
  // 10,001, that exceeds the budget.
  for (int i = 0; i < 10'001; ++i) many += "<b></b>";
  EXPECT_FALSE(sz::within_parse_budget(many));
  // An input over the budget gives an empty string, not a partly cleaned drawing.
  EXPECT_EQ(sz::clean_svg("<svg>" + many + "</svg>"), "");
  std::string deep512, deep513;
  for (int i = 0; i < 512; ++i) deep512 += "<g>";
  deep513 = deep512 + "<g>";
  // Unclosed tags pile up as depth: 512 levels are within the budget. The br and img have no end
  // tag and add no level, otherwise they would tip this input over.
  EXPECT_TRUE(sz::within_parse_budget(deep512 + "<br><img>"));
  // One more g makes 513 levels, the first depth refused.
  EXPECT_FALSE(sz::within_parse_budget(deep513));
}

TEST(Clean, CommentsInTheBudget) {
  std::string deep512;
  // The text starts exactly at the depth limit, so a single g counted in the tail turns the answer
  // to false.
  for (int i = 0; i < 512; ++i) deep512 += "<g>";
  // A comment ends at its first "-->" or at an earlier "--!>"; tags inside count for nothing.
  struct Case {
    // The tail follows the 512 open tags. The expected answer is false just where a g stands
    // outside the comment: in "<!-- x --!><g>" the comment has ended and the g is level 513, while
    // in "<!-- never closed <g>" the comment runs to the end of the text and the g is not seen.
    std::string tail;
    bool within;
  } cases[] = {
      {"<!-- <g> -->", true},        {"<!-- x --!><g>", false},   {"<!-- x --> --!><g>", false},
      {"<!-- x --!> --><g>", false}, {"<!-- <g> --!> -->", true}, {"<!-- never closed <g>", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sz::within_parse_budget(deep512 + c.tail), c.within) << c.tail;
  // Many comments in a long text: each is read to its own end, not to the text's.
  std::string many = deep512;
  // Comments are not counted as elements either: 200,000 of them stay within a budget that 10,001
  // elements exceed. A scan that ran to the end of the text for each comment would take quadratic
  // time here.
  for (int i = 0; i < 200'000; ++i) many += "<!-- c -->";
  EXPECT_TRUE(sz::within_parse_budget(many));
  // The final g shows that the scan gets past the comments with its depth of 512 intact.
  EXPECT_FALSE(sz::within_parse_budget(many + "<g>"));
}

// In the first case the parser moves "b" and the h1 out of the table to just before it, which puts
// them inside the open h2. An h1 within an h2 would not survive a second read, so its tag goes and
// "abc" remains. In the pre with the unknown element c, unwrapping brings "\nx" to the front,
// where a parser drops one newline; a second newline is written to make up for it. With the kept b
// in front, none is needed.
TEST(Clean, TreesThatReadBackAlike) {
  // Foster parenting builds trees the parser would split on the next read; the inner
  // element is unwrapped instead.
  expect_cleans(
      sz::SANITIZER,
      {
          {"<h2>a<table></h2>b<h1>c</h1></table>", "<h2>abc<table></table></h2>"},
          {"<a href=\"x\">a<table><a href=\"y\">b</a></table></a>",
           "<a href=\"x\">ab<table></table></a>"},
          {"<p>a<table><div>b</div></table>", "<p>a</p><div>b</div><table></table>"},
          {"<pre><b>\nx</b></pre>", "<pre><b>\nx</b></pre>"},
          {"<pre><c>\nx</c></pre>",
           "<pre>\n\nx</pre>"},  // the unwrapped text comes first in the pre
          {"<ruby>a<rt>b<table><rt>c</table></ruby>", "<ruby>a<rt>bc<table></table></rt></ruby>"},
          // A vertical tab is part of a tag name, so these are unknown elements, not h2 or tr.
          {"<h1><h2\v>x</h2></h1>", "<h1>x</h1>"},
          {"<table><tr\v><td>a</td></tr></table>",
           "<table><tbody><tr><td>a</td></tr></tbody></table>"},
          {"<p>a<B\v>b</B\v>c</p>", "<p>abc</p>"},
          {"<h1>x</h2\v>y</h1>", "<h1>xy</h1>"},
      });
}

// Cleaning its own output must change nothing. If it did, a browser reading the output could build
// a different tree from the one that was checked. This test compares the two results alone and
// does not say what either should be.
TEST(Clean, Idempotent) {
  // The inputs are ones that parsers repair or reread: content misplaced in a table, crossed b and
  // i tags, a p that breaks out of an svg, and style inside math, which follows other rules than
  // in HTML.
  const std::string_view inputs[] = {
      "<table><div>x</div><tr><td>a<p>b</table>",
      "<p><b><i>x</b>y</i>z",
      "<svg><p>break out</p><a>x</a></svg>",
      "<math><mi><mglyph><style><img src=x onerror=alert(1)></style></mglyph></mi></math>",
      "<ul><li>a<li>b</ul><pre>\nx</pre>",
      "<form><input type=checkbox></form><select><option>x</select>",
  };
  for (const sz::Shared* config :
       {&sz::SANITIZER, &sz::MATERIAL_SANITIZER, &sz::SVG_SANITIZER, &sz::TEXT_ONLY})
    for (const auto in : inputs) {
      const std::string once = config->clean(in);
      EXPECT_EQ(config->clean(once), once) << in;
    }
}

// The parser decodes a numeric reference beyond the range of its integer into bytes that are
// not UTF-8; the output carries U+FFFD there, as the next parse would read it.
TEST(Clean, OverlongNumericReferencesGiveReplacementCharacters) {
  // The first input begins with a NUL character, so its length is passed explicitly; measured as a
  // C string it would be empty.
  const std::string_view inputs[] = {
      std::string_view("\0&#399999999999999999999;<", 26),
      "&#399999999999999999999;",
      "&#x7FFFFFFFFFFFFFFF;",
      "<a title=\"&#99999999999999;\">x</a>",
  };
  for (const sz::Shared* config : {&sz::SANITIZER, &sz::TEXT_ONLY})
    for (const auto in : inputs) {
      // The result of the parsing path serves as the reference: clean must give the same text for
      // these inputs, whichever way it gets there.
      const std::string once = config->get().clean_by_parsing(in);
      EXPECT_TRUE(quarnel::util::utf8::is_valid(once)) << in;
      EXPECT_EQ(config->clean(in), once) << in;
      EXPECT_EQ(config->clean(once), once) << in;
    }
  // The whole reference becomes one replacement character, written here as its three UTF-8 bytes,
  // not one for each bad byte.
  EXPECT_EQ(sz::TEXT_ONLY.clean("&#399999999999999999999;"), "\xEF\xBF\xBD");
}
