/*
 * Feeds hand-built token lists to export_page and compares the HTML that comes out, so the page
 * form of tab groups is checked without running the parser. Small builders make single tokens,
 * larger ones stack them into tabs and groups, and page runs the export with either a fresh
 * context or one the test keeps. That context carries the group counter and the set of ids in use,
 * so a test can seed it before the call and read it afterwards. The later tests leave the
 * well-formed shape behind and use stray closes, missing closes, deep nesting and random
 * sequences.
 */
#include "quarnel/tabs/export.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

namespace quarnel::tabs {
namespace {

using K = Token::Kind;

// A text token has to name an element too. Md just fills that slot: text is expected to come out
// bare, with no div around it.
Token text(std::string_view t) { return {K::Text, Element::Md, t}; }
// The attributes carry their own leading space, because they are expected to land directly behind
// the tag name or the class attribute.
Token open(Element e, std::string_view attrs = {}) { return {K::Open, e, attrs}; }
Token close(Element e) { return {K::Close, e, {}}; }

// A tab with a label and content, as the finishing pass cuts the cleaned HTML.
std::vector<Token> tab(std::string_view attrs, std::string_view label, std::string_view content) {
  // The newline before the label and the one after the tab do not show up in the expected panels.
  // The label moves into the button and the panel starts right at its content.
  return {open(Element::Tab, attrs), text("\n"),    open(Element::TabLabel), text(label),
          close(Element::TabLabel),  text(content), close(Element::Tab),     text("\n")};
}

std::vector<Token> group(std::vector<std::vector<Token>> tabs, std::string_view attrs = {}) {
  // This newline is whitespace between the parts of a group, which the export drops. The line
  // break after the group's opening div is the exporter's own: an empty group without this token
  // has it as well.
  std::vector<Token> out = {open(Element::Tabs, attrs), text("\n")};
  for (auto& t : tabs) out.insert(out.end(), t.begin(), t.end());
  out.push_back(close(Element::Tabs));
  return out;
}

std::string page(const std::vector<Token>& tokens, ExportContext& cx) {
  std::string out;
  export_page(tokens, out, cx);
  return out;
}

std::string page(const std::vector<Token>& tokens) {
  // A new context for each call, so numbering starts over and the first input is qnv-tabs-1-1.
  ExportContext cx;
  return page(tokens, cx);
}

TEST(TabExport, GroupOfTwo) {
  std::vector<Token> t = {text("<p>before</p>\n")};
  // The label and title are already escaped HTML. "B &amp; C" has to come out unchanged, not
  // escaped a second time.
  auto g = group({tab(" data-title=\"A\"", "A", "<p>a</p>"),
                  tab(" data-title=\"B\"", "B &amp; C", "<p>b</p>")},
                 " data-sourcepos=\"1:1-4:5\"");
  t.insert(t.end(), g.begin(), g.end());
  t.push_back(text("\n<p>after</p>"));
  EXPECT_EQ(
      page(t),
      "<p>before</p>\n"
      "<div class=\"qnv-tabs qnv-tabs-static\" data-sourcepos=\"1:1-4:5\">\n"
      "<input type=\"radio\" class=\"qnv-tab-input\" name=\"qnv-tabs-1\" id=\"qnv-tabs-1-1\" checked>"
      "<label class=\"qnv-tab-button\" for=\"qnv-tabs-1-1\">A</label>\n"
      "<div class=\"qnv-tab\" data-title=\"A\"><p>a</p></div>\n"
      "<input type=\"radio\" class=\"qnv-tab-input\" name=\"qnv-tabs-1\" id=\"qnv-tabs-1-2\">"
      "<label class=\"qnv-tab-button\" for=\"qnv-tabs-1-2\">B &amp; C</label>\n"
      "<div class=\"qnv-tab\" data-title=\"B\"><p>b</p></div>\n"
      "</div>\n<p>after</p>");
}

TEST(TabExport, NumberingAndIds) {
  std::vector<Token> t = group({tab("", "A", "a")});
  auto second = group({tab("", "B", "b")});
  t.insert(t.end(), second.begin(), second.end());
  ExportContext cx;
  // The first tab would take qnv-tabs-1-1. That is in use, and so is the same id with -2 behind
  // it, so the search ends at -3. The radio name is not an id and stays qnv-tabs-1.
  cx.ids = {"qnv-tabs-1-1", "qnv-tabs-1-1-2"};
  std::string out = page(t, cx);
  EXPECT_NE(out.find("id=\"qnv-tabs-1-1-3\""), std::string::npos) << out;
  EXPECT_NE(out.find("name=\"qnv-tabs-2\" id=\"qnv-tabs-2-1\""), std::string::npos) << out;
  EXPECT_EQ(cx.groups, 2u);
  // Ids that are handed out go into the set as well, so a later id on the same page cannot repeat
  // them.
  EXPECT_TRUE(cx.ids.contains("qnv-tabs-2-1"));

  ExportContext one;
  one.ids = {"qnv-tabs-1-1"};
  EXPECT_NE(page(group({tab("", "A", "a")}), one).find("id=\"qnv-tabs-1-1-2\" checked"),
            std::string::npos);
}

TEST(TabExport, NestedGroupTakesTheNextNumber) {
  std::vector<Token> inner = group({tab("", "I", "i")});
  // Built by hand because tab() takes its content as a single text, and here the content is a
  // whole group of tokens.
  std::vector<Token> outer_tab = {open(Element::Tab), open(Element::TabLabel), text("O"),
                                  close(Element::TabLabel)};
  outer_tab.insert(outer_tab.end(), inner.begin(), inner.end());
  outer_tab.push_back(close(Element::Tab));
  std::vector<Token> t = group({outer_tab});
  ExportContext cx;
  cx.ids = {"qnv-tabs-1-1"};  // taken, but only after the inner group took its id
  std::string out = page(t, cx);
  // A group gets its number when it opens, not when it closes: the outer one is 1 although the
  // inner one is finished first.
  EXPECT_NE(out.find("name=\"qnv-tabs-2\" id=\"qnv-tabs-2-1\""), std::string::npos) << out;
  EXPECT_NE(out.find("name=\"qnv-tabs-1\" id=\"qnv-tabs-1-1-2\""), std::string::npos) << out;
  EXPECT_LT(out.find("qnv-tabs-1-1-2"), out.find("qnv-tabs-2-1"))
      << "the outer group's inputs come first";
}

TEST(TabExport, PanelShownFirst) {
  // The closing quote belongs to the search text. Without it, qnv-tabs-1-1 would also match the
  // start of qnv-tabs-1-1-2.
  auto checked = [](const std::string& out, std::string_view id) {
    return out.find(fmt::format("id=\"{}\" checked>", id)) != std::string::npos;
  };
  std::string none = page(group({tab("", "A", "a"), tab("", "B", "b")}));
  EXPECT_TRUE(checked(none, "qnv-tabs-1-1")) << none;
  // B and C are both marked as selected. The first marked tab wins, so the second input is checked
  // and neither A nor C is.
  std::string two = page(group({tab("", "A", "a"), tab(" data-selected=\"\"", "B", "b"),
                                tab(" data-title=\"C\" data-selected=\"\"", "C", "c")}));
  EXPECT_TRUE(checked(two, "qnv-tabs-1-2")) << two;
  // Equal first and last positions mean a single match. They would also be equal with no match at
  // all, which the check above rules out.
  EXPECT_EQ(two.find(" checked>"), two.rfind(" checked>")) << "one panel shown first";
}

// Outside a group, a tab and its label turn into plain divs without input or button. Inside a
// group, loose content moves in front of it and loose whitespace is dropped. A close with nothing
// open writes nothing, and an element left open is closed at the end.
TEST(TabExport, OtherElements) {
  struct Case {
    std::vector<Token> tokens;
    std::string_view out;
  } cases[] = {
      {{open(Element::Cards, " data-x=\"1\""), text("c"), close(Element::Cards)},
       "<div class=\"qnv-grid qnv-cards\" data-x=\"1\">c</div>"},
      {{open(Element::Grid), text("g"), close(Element::Grid)}, "<div class=\"qnv-grid\">g</div>"},
      {{open(Element::Md, " class=\"x\""), text("m"), close(Element::Md)},
       "<div class=\"x\">m</div>"},
      {{open(Element::Tab, " data-title=\"T\""), open(Element::TabLabel), text("T"),
        close(Element::TabLabel), close(Element::Tab)},
       "<div data-title=\"T\"><div>T</div></div>"},
      {{open(Element::Tabs), close(Element::Tabs)},
       "<div class=\"qnv-tabs qnv-tabs-static\">\n</div>"},
      {{open(Element::Tabs), text("stray"), open(Element::Md), text("m"), close(Element::Md),
        text(" \n"), close(Element::Tabs)},
       "stray<div>m</div><div class=\"qnv-tabs qnv-tabs-static\">\n</div>"},
      {{text("a"), close(Element::Md), text("b")}, "ab"},
      {{open(Element::Md), text("unclosed")}, "<div>unclosed</div>"},
  };
  for (const Case& c : cases) EXPECT_EQ(page(c.tokens), c.out);
}

// The button is still written, with an empty label, so the panel keeps its input and its place in
// the numbering.
TEST(TabExport, TabWithoutLabel) {
  EXPECT_EQ(
      page(group({{open(Element::Tab), text("<p>x</p>"), close(Element::Tab)}})),
      "<div class=\"qnv-tabs qnv-tabs-static\">\n"
      "<input type=\"radio\" class=\"qnv-tab-input\" name=\"qnv-tabs-1\" id=\"qnv-tabs-1-1\" checked>"
      "<label class=\"qnv-tab-button\" for=\"qnv-tabs-1-1\"></label>\n"
      "<div class=\"qnv-tab\"><p>x</p></div>\n</div>");
}

TEST(TabExport, DeepNestingIsBounded) {
  std::vector<Token> t;
  constexpr int kDepth = 5000;
  for (int i = 0; i < kDepth; ++i) t.push_back(open(i % 2 ? Element::Md : Element::Tabs));
  t.push_back(text("x"));
  // Every close names Md, so none of the 2500 open groups gets a close of its own. The test asks
  // just that the call returns and the text survives.
  for (int i = 0; i < kDepth; ++i) t.push_back(close(Element::Md));
  std::string out = page(t);
  EXPECT_NE(out.find('x'), std::string::npos);
}

// Whatever the order of the tokens, matched or not, every text reaches the page exactly
// once (text standing loose in a group moves before it, so the order may change).
TEST(TabExport, RandomTokensLoseNoText) {
  std::mt19937 rng(7);
  for (int run = 0; run < 500; ++run) {
    std::vector<Token> t;
    // All texts are made before the first token. text() takes a view of a string, and growing this
    // vector later could move the strings. The brackets keep [t1] from matching inside [t12].
    std::vector<std::string> texts;
    for (int k = 0, n = static_cast<int>(rng() % 40); k < n; ++k)
      texts.push_back(fmt::format("[t{}]", k));
    for (const std::string& x : texts) {
      for (int extra = static_cast<int>(rng() % 3); extra > 0; --extra) {
        // A bare cast from 0 to 5. If Element gains a higher value, it is not drawn until this 6
        // changes.
        const auto e = static_cast<Element>(rng() % 6);
        t.push_back(rng() % 2 ? open(e) : close(e));
      }
      t.push_back(text(x));
    }
    std::string out = page(t);
    for (const std::string& x : texts) {
      std::size_t at = out.find(x);
      ASSERT_NE(at, std::string::npos) << run << " " << x;
      EXPECT_EQ(out.find(x, at + 1), std::string::npos) << run << " " << x;
    }
  }
}

}  // namespace
}  // namespace quarnel::tabs
