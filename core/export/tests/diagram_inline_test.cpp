/*
 * Checks how drawings of Mermaid code blocks replace those blocks in exported HTML, and what a
 * drawing loses on the way. The inline_diagrams tests pair a page from block() with a map from
 * one(), whose key comes from key_of(), so the escaped page text and the raw code must lead to the
 * same key. The place_svg and filter_styles tests call those steps directly with a chosen id,
 * because which style sheets survive depends on it.
 */
#include "quarnel/export/diagram_inline.hpp"

#include <gtest/gtest.h>

#include "quarnel/extras/diagram.hpp"

namespace quarnel::exports::html {
namespace {

std::string block(std::string_view source, std::string_view lang = "mermaid") {
  return "<pre data-lang=\"" + std::string(lang) + "\"><code>" + std::string(source) +
         "</code></pre>";
}

// The key under which the front end would hand back the drawing of a code block.
std::string key_of(std::string_view lang, std::string_view code) {
  // The key is taken from the prepared source, not from the raw code. prepare() must return a
  // value here, since the result is dereferenced at once.
  return diagram_key(quarnel::extras::prepare(lang, code, std::nullopt)->source);
}

// The same graph as it stands in a page and as code. The two must change together, or blocks made
// from the first miss the key made from the second.
constexpr std::string_view kMermaid = "graph TD; A--&gt;B\n";
constexpr std::string_view kMermaidCode = "graph TD; A-->B\n";

DiagramMap one(std::string svg) {
  DiagramMap m;
  m[key_of("mermaid", kMermaidCode)] =
      diagrams::RenderedDiagram{std::move(svg), std::nullopt, 10, 10};
  return m;
}

TEST(DiagramKey, IsFnv1a64InSixteenHexDigits) {
  EXPECT_EQ(diagram_key(""), "cbf29ce484222325");
  EXPECT_EQ(diagram_key("a"), "af63dc4c8601ec8c");
}

TEST(InlineDiagrams, IdsSkipThePagesAndGrowPerBlock) {
  // The page already owns qnv-d1, so numbering starts at 2. The same drawing placed twice must get
  // two ids, or the scoped styles of one copy would reach the other.
  const std::string html = "<p id=\"qnv-d1\">x</p>" + block(kMermaid) + block(kMermaid);
  const std::string out = inline_diagrams(html, one("<svg><g></g></svg>"), std::nullopt);
  EXPECT_NE(out.find("<svg id=\"qnv-d2\">"), std::string::npos) << out;
  EXPECT_NE(out.find("<svg id=\"qnv-d3\">"), std::string::npos) << out;
  EXPECT_EQ(out.find("<pre"), std::string::npos);
  EXPECT_NE(out.find("<figure class=\"qnv-diagram\" role=\"img\" aria-label=\""),
            std::string::npos);
}

TEST(InlineDiagrams, BlocksWithoutADrawingOrWithCodeAttributesStay) {
  // Each page misses for another reason: an attribute on the code tag, a language with no drawing
  // in the map, and Mermaid source whose key is not in the map.
  const std::string with_class =
      "<pre data-lang=\"mermaid\"><code class=\"language-mermaid\">graph TD; A--&gt;B\n</code></pre>";
  const std::string python = block("print(1)\n", "python");
  const std::string missing = block("graph LR; X\n");
  for (const std::string& html : {with_class, python, missing})
    EXPECT_EQ(inline_diagrams(html, one("<svg></svg>"), std::nullopt), html);
  EXPECT_EQ(inline_diagrams(block(kMermaid), {}, std::nullopt), block(kMermaid));
}

TEST(InlineDiagrams, NestedPreClosesAtTheFirstEndTag) {
  const std::string html =
      "<pre data-lang=\"mermaid\"><pre><code>graph TD; A--&gt;B\n</code></pre></pre>";
  // The content of the outer start tag up to the first end tag starts with "<pre>": kept.
  EXPECT_EQ(inline_diagrams(html, one("<svg></svg>"), std::nullopt), html);
}

TEST(PlaceSvg, RenamesTheRootIdWhereTheDrawingUsedIt) {
  // m-1 is also the start of m-10. An old id followed by an underscore is renamed, as in
  // m-1_arrow, while a further digit makes it another id, so m-10 stays.
  const std::string svg =
      "<svg id=\"m-1\" xmlns=\"http://www.w3.org/2000/svg\"><style>#m-1 .node{fill:red}</style>"
      "<defs><marker id=\"m-1_arrow\"></marker></defs><g id=\"m-10\"></g>"
      "<path marker-end=\"url(#m-1_arrow)\"></path></svg>";
  const std::string out = detail::place_svg(svg, "qnv-d1");
  EXPECT_NE(out.find("<svg id=\"qnv-d1\""), std::string::npos) << out;
  EXPECT_NE(out.find("<style>#qnv-d1 .node{fill:red}</style>"), std::string::npos) << out;
  EXPECT_NE(out.find("id=\"qnv-d1_arrow\""), std::string::npos) << out;
  EXPECT_NE(out.find("url(#qnv-d1_arrow)"), std::string::npos) << out;
  EXPECT_NE(out.find("id=\"m-10\""), std::string::npos) << out;
  EXPECT_EQ(out.find("m-1\""), std::string::npos) << out;
}

TEST(PlaceSvg, RootWithoutIdGetsOneAndKeepsNoUnscopedStyle) {
  const std::string out = detail::place_svg(
      "<svg viewBox=\"0 0 1 1\"><style>#qnv-d4 g{fill:red}</style></svg>", "qnv-d4");
  EXPECT_NE(out.find("<svg id=\"qnv-d4\""), std::string::npos) << out;
  EXPECT_NE(out.find("<style>#qnv-d4 g{fill:red}</style>"), std::string::npos) << out;
}

TEST(FilterStyles, KeepsOnlySheetsScopedToTheDrawing) {
  const std::optional<std::string> id = "qnv-d1";
  // In the kept cases the selector is the drawing's id followed by a space, >, : or {, with
  // keyframes allowed before it. The + and ~ combinators select siblings outside the drawing, and
  // qnv-d12 is a longer id. One refused piece, such as @import, url( or an unclosed brace, drops
  // the whole sheet.
  struct Case {
    std::string_view sheet;
    bool kept;
  } const cases[] = {
      {"#qnv-d1 .node rect{fill:red}", true},
      {"#qnv-d1>g{}", true},
      {"#qnv-d1:hover text{}", true},
      {"#qnv-d1{}", true},
      {"#qnv-d1 &gt; g{fill:red}", true},
      {"@keyframes spin{0%{opacity:0}100%{opacity:1}} #qnv-d1 g{animation:spin 1s}", true},
      {"svg{fill:red}", false},
      {".node{}", false},
      {"#qnv-d1 + g{}", false},
      {"#qnv-d1~g{}", false},
      {"#qnv-d12 g{}", false},
      {"@media print{#qnv-d1 g{}}", false},
      {"@import url(x.css); #qnv-d1{}", false},
      {"#qnv-d1 g{content:\"&lt;\"}", false},
      {"#qnv-d1 g{background:url(http://x/y)}", false},
      {"#qnv-d1 g{fill:red", false},
  };
  for (const auto& c : cases) {
    const std::string svg =
        "<svg id=\"qnv-d1\"><style>" + std::string(c.sheet) + "</style><g></g></svg>";
    const std::string out = detail::filter_styles(svg, id);
    EXPECT_EQ(out.find("<style>") != std::string::npos, c.kept) << c.sheet << " -> " << out;
    EXPECT_NE(out.find("<g></g></svg>"), std::string::npos) << out;
    // The kept sheet is written back as it stood, references and all.
    if (c.kept) {
      EXPECT_NE(out.find(c.sheet), std::string::npos);
    }
  }
  // Without an id no selector counts as scoped, so even this sheet goes.
  EXPECT_EQ(detail::filter_styles("<svg><style>#qnv-d1{}</style></svg>", std::nullopt),
            "<svg></svg>");
}

TEST(FilterStyles, DropsTheRestOfABrokenStyleElement) {
  const std::optional<std::string> id = "qnv-d1";
  EXPECT_EQ(detail::filter_styles("<svg><style>a<b>c</style><g></g></svg>", id),
            "<svg><g></g></svg>");
  // Nested style tags are counted: stopping at the first end tag would leave c and a stray end tag
  // behind.
  EXPECT_EQ(detail::filter_styles("<svg><style>a<style>b</style>c</style><g></g></svg>", id),
            "<svg><g></g></svg>");
  EXPECT_EQ(detail::filter_styles("<svg><style media=\"x\">#qnv-d1{}</style></svg>", id),
            "<svg><style>#qnv-d1{}</style></svg>");
  // With no end tag, everything from the style tag on is dropped, though the sheet alone would
  // pass.
  EXPECT_EQ(detail::filter_styles("<svg><style>#qnv-d1{}", id), "<svg>");
}

TEST(PlaceSvg, HostileDrawingsAreInert) {
  const std::string svg =
      "<svg id=\"x\" onload=\"__hit()\"><script>__hit()</script><foreignObject><div>x</div></foreignObject>"
      "<a href=\"javascript:__hit()\"><text>t</text></a><a xlink:href=\"javascript:__hit()\">u</a>"
      "<g onclick=\"__hit()\"></g><style>@import url(http://x/); #x{}</style><image href=\"http://x/a.png\"/></svg>";
  const std::string out = detail::place_svg(svg, "qnv-d1");
  for (const std::string_view bad :
       {"script", "foreignObject", "onload", "onclick", "javascript:", "@import", "http://x"})
    EXPECT_EQ(out.find(bad), std::string::npos) << bad << " in " << out;
  EXPECT_NE(out.find("<svg id=\"qnv-d1\""), std::string::npos) << out;
}

TEST(PlaceSvg, TextBeforeTheRootCannotTakeItsIdAway) {
  // " id=\"m-1" before the root, without a closing quote: renaming it rewrites the root too.
  const std::string out = detail::place_svg("x id=\"m-1<svg>y</svg>", "qnv-d1");
  // Equal first and last positions mean at most one match, but two misses are equal too, so the
  // next check is needed.
  EXPECT_EQ(out.find("id=\"qnv-d1\""), out.rfind("id=\"qnv-d1\"")) << out;
  EXPECT_NE(out.find("id=\"qnv-d1\""), std::string::npos) << out;
}

TEST(PlaceSvg, TextThatIsNoSvgIsPlacedWithoutStyles) {
  // The sheet names the right id, yet there is no svg root to carry it.
  const std::string out = detail::place_svg("<g><style>#qnv-d1{}</style></g>", "qnv-d1");
  EXPECT_EQ(out.find("<style>"), std::string::npos) << out;
}

}  // namespace
}  // namespace quarnel::exports::html
