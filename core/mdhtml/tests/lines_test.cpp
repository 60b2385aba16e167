// The line tests of the pass: openers, closers, raw-text block starts; and the label
// normalisation shared with the tree steps.
#include <gtest/gtest.h>

#include "quarnel/mdhtml/mdhtml.hpp"

namespace quarnel::mdhtml {
namespace {

// The whole name has to match, in any ASCII case: divx, which only begins with a name, gives
// nothing.
TEST(Tag, NamesInAnyCase) {
  EXPECT_EQ(Tag::of("div"), Tag{Tag::Div});
  EXPECT_EQ(Tag::of("DIV"), Tag{Tag::Div});
  EXPECT_EQ(Tag::of("Section"), Tag{Tag::Section});
  EXPECT_FALSE(Tag::of("span"));
  EXPECT_FALSE(Tag::of("divx"));
  EXPECT_FALSE(Tag::of(""));
}

TEST(Opener, Lines) {
  struct Case {
    std::string_view line;
    std::optional<Opener> want;
  };
  const Opener div{Tag{Tag::Div}, Layout::Plain};
  // A row is an opener if the tag stands alone on its line, indented by three spaces at most, and
  // its markdown attribute is bare, empty, 1 or block in lower case. The layout comes from the
  // class attributes taken together, compared with case: cards counts only along with grid, so
  // class="cards" alone is plain.
  const Case cases[] = {
      {"<div markdown>", div},
      {"<div markdown=\"1\">", div},
      {"<DIV markdown=\"1\">", div},
      {"<section markdown=\"block\">", Opener{Tag{Tag::Section}, Layout::Plain}},
      {"<div markdown=''>", div},
      {"<div markdown=1>", div},
      {"   <div markdown>  \t", div},
      {"<div\tmarkdown >", div},
      {"<div id=\"a b\" markdown data-x='y' hidden>", div},
      {"<div MARKDOWN>", div},
      {"<div markdown = \"1\">", div},
      {"<div class=\"grid cards\" markdown>", Opener{Tag{Tag::Div}, Layout::Cards}},
      {"<div class=\"grid\" markdown>", Opener{Tag{Tag::Div}, Layout::Grid}},
      {"<div class=\"cards\" markdown>", div},
      {"<div class=\"x\tgrid\" class=cards markdown>", Opener{Tag{Tag::Div}, Layout::Cards}},
      {"<div class markdown class=grid>", Opener{Tag{Tag::Div}, Layout::Grid}},
      {"<div markdown class=\"Grid\">", div},
      // The first markdown attribute decides.
      {"<div markdown=\"1\" markdown=\"0\">", div},
      {"<div markdown=\"0\" markdown>", std::nullopt},
      {"<div markdown=\"0\">", std::nullopt},
      {"<div markdown=\"span\">", std::nullopt},
      {"<div markdown=\"Block\">", std::nullopt},
      {"<div markdown/>", std::nullopt},
      {"<div markdown />", std::nullopt},
      {"<div markdown> text", std::nullopt},
      {"<div markdown>x</div>", std::nullopt},
      {"    <div markdown>", std::nullopt},
      {"\t<div markdown>", std::nullopt},
      {"<div>", std::nullopt},
      {"<div id=x>", std::nullopt},
      {"<span markdown>", std::nullopt},
      {"<div-x markdown>", std::nullopt},
      {"<div markdown=\"1>", std::nullopt},
      {"<div markdown=>", std::nullopt},
      {"<div a=\"x\"markdown>", std::nullopt},
      {"<div markdown", std::nullopt},
      {"div markdown>", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(opener(c.line), c.want) << c.line;
}

// Stricter than HTML: up to three spaces before the tag and white space after it are allowed, but
// none between the name and '>'.
TEST(Closer, Lines) {
  EXPECT_EQ(closer("</div>"), Tag{Tag::Div});
  EXPECT_EQ(closer("   </SECTION>  "), Tag{Tag::Section});
  EXPECT_FALSE(closer("    </div>"));
  EXPECT_FALSE(closer("</div >"));
  EXPECT_FALSE(closer("</ div>"));
  EXPECT_FALSE(closer("</div> x"));
  EXPECT_FALSE(closer("</span>"));
  EXPECT_FALSE(closer("</>"));
  EXPECT_FALSE(closer("<div>"));
}

TEST(RawBlockEnd, StartsThatRunOn) {
  struct Case {
    std::string_view line;
    std::optional<std::string_view> want;
  };
  // A row expects the text that will end the block, in lower case whatever the case of the line,
  // or nothing if the line doesn't start raw text or already holds its end. The end is found in
  // any case, so a pre block closed by an upper-case tag on the same line doesn't run on.
  const Case cases[] = {
      {"<pre>", "</pre>"},
      {"<PRE class=x>", "</pre>"},
      {"<pre", "</pre>"},
      {"<pre>code</pre>", std::nullopt},
      {"<pre>code</PRE>", std::nullopt},
      {"<press>", std::nullopt},
      {"<script type=x>", "</script>"},
      {"<style>", "</style>"},
      {"<textarea>", "</textarea>"},
      {"<!-- a comment", "-->"},
      {"<!-- one line -->", std::nullopt},
      {"<!-->", "-->"},  // the closing text is looked for after the opening one
      {"<?php", "?>"},
      {"<?x ?>", std::nullopt},
      {"<![CDATA[ data", "]]>"},
      {"<!DOCTYPE html", ">"},
      {"<!DOCTYPE html>", std::nullopt},
      {"<!1>", std::nullopt},
      {"   <!--", "-->"},
      {"    <!--", std::nullopt},
      {"<div>", std::nullopt},
      {"text <pre>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(raw_block_end(c.line), c.want) << c.line;
}

// Runs of white space, no-break and ideographic spaces included, become one space, the ends are
// trimmed and letters are lowered beyond ASCII: Ä gives ä. A label of white space alone becomes
// empty.
TEST(Normalized, Labels) {
  EXPECT_EQ(normalized("  Foo \t Bar\n"), "foo bar");
  EXPECT_EQ(normalized("ÄBC\u00A0Déf"), "äbc déf");
  EXPECT_EQ(normalized("X\u3000Y"), "x y");
  EXPECT_EQ(normalized(""), "");
  EXPECT_EQ(normalized(" \t "), "");
}

TEST(MarkerLine, OnlyLinesOfTheMap) {
  const MarkerMap markers{{3, "<div markdown>"}};
  EXPECT_TRUE(marker_line("  <!--qnv-md-->\n", 3, markers));
  EXPECT_TRUE(marker_line("<!--qnv-md-end-->", 3, markers));
  EXPECT_FALSE(marker_line("<!--qnv-md-->", 4, markers));
  EXPECT_FALSE(marker_line("<!--qnv-md--> x", 3, markers));
  EXPECT_FALSE(marker_line("<!--qnv-md-->", 3, MarkerMap{}));
}

TEST(Containers, NamesAndLayouts) {
  const Layout all[] = {Layout::Plain, Layout::Grid, Layout::Cards};
  const std::string_view names[] = {"qnv-md", "qnv-md grid", "qnv-md grid cards"};
  for (int i = 0; i < 3; ++i) {
    // The layout travels in the literal, so layout has to read back what directive wrote.
    markdown::Node n = directive(all[i]);
    EXPECT_EQ(n.kind, markdown::NodeKind::NamedContainer);
    EXPECT_EQ(n.literal.view(), names[i]);
    EXPECT_EQ(n.code.fence_length, 0u);
    EXPECT_EQ(layout(&n), all[i]);
  }
  // Near misses: the literal must match as a whole, and the kind must be right even if the literal
  // is. A null node gives no layout.
  markdown::Node other = directive(Layout::Plain);
  other.literal = "qnv-tabs";
  EXPECT_FALSE(layout(&other));
  other.literal = "qnv-md grid cards x";
  EXPECT_FALSE(layout(&other));
  markdown::Node para;
  para.kind = markdown::NodeKind::Paragraph;
  para.literal = "qnv-md";
  EXPECT_FALSE(layout(&para));
  EXPECT_FALSE(layout(nullptr));
}

TEST(Problems, UnclosedOpenerMessage) {
  structure::dialect::Problem p = unclosed_problem({7, "<DIV class=\"a\\b\" markdown>"});
  EXPECT_EQ(p.code, "unclosed-markdown-html");
  // The opener is quoted with its quotes and backslash escaped, and the missing closer repeats the
  // name in the opener's own case, DIV.
  EXPECT_EQ(p.message,
            "\"<DIV class=\\\"a\\\\b\\\" markdown>\" has no closing </DIV> alone on a later line; "
            "the tag shows as text and what follows renders as ordinary Markdown");
  EXPECT_EQ(p.line, 7u);
  EXPECT_EQ(p.column, 1u);
  EXPECT_EQ(p.length, 26u);
  // Characters, not bytes; control characters escaped in the message.
  structure::dialect::Problem u = unclosed_problem({1, "<section title=\"é\x01\tx\" markdown>"});
  // The é takes two bytes but counts once, so 32 bytes give 31; the control character counts once
  // too, though the message writes it as an escape.
  EXPECT_EQ(u.length, 31u);
  EXPECT_TRUE(u.message.starts_with(
      "\"<section title=\\\"é\\u{1}\\tx\\\" markdown>\" has no closing </section>"))
      << u.message;
}

}  // namespace
}  // namespace quarnel::mdhtml
