// The children of each kind of inline and block, one level down and in document order.

#include "quarnel/doc/walk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnel::doc {
namespace {

Inline text(std::string s) { return Inline{inl::Text{std::move(s)}, {}}; }
Inlines texts(std::string s) { return {text(std::move(s))}; }
Block para(std::string s) { return Block{block::Paragraph{texts(std::move(s))}, {}, {}}; }
// Takes the kind by value and moves it in, so a kind held in a Box and one held directly can both
// be passed.
Block of(BlockKind kind) { return Block{std::move(kind), {}, {}}; }

// The first text of each run of inlines as "i:TEXT" and of each block's paragraph as
// "b:TEXT", in the order they were visited, joined by " ".
std::string trace(const Block& b) {
  const auto first = [](const Inlines& inlines) {
    const auto* t = inlines.empty() ? nullptr : std::get_if<inl::Text>(&inlines.front().kind);
    // "?" stands for an empty run or one that does not begin with text. A visit to an empty run
    // therefore leaves a mark in the trace instead of looking like no visit.
    return t ? t->text : std::string("?");
  };
  std::string out;
  const auto add = [&](std::string s) {
    if (!out.empty()) out += ' ';
    out += s;
  };
  // Goes one level down only: the callback for blocks names the child and does not recurse, so
  // nested blocks do not appear in the trace. Both callbacks write to the same string, which makes
  // their relative order visible.
  for_each_child(
      b, [&](const Inlines& inlines) { add("i:" + first(inlines)); },
      [&](const Block& child) {
        const auto* p = std::get_if<block::Paragraph>(&child.kind);
        add("b:" + (p ? first(p->inlines) : std::string("other")));
      });
  return out;
}

TEST(ForEachChild, VisitsEveryKindsChildrenInDocumentOrder) {
  block::Admonition admonition;
  admonition.blocks = {para("a"), para("b")};
  Notes notes;
  // The code is not a paragraph, so the trace shows it as "b:other", ahead of the notes n1 and n2.
  notes.code = Box<Block>(of(Box<block::Code>(block::Code{})));
  notes.items = {Item{{para("n1")}, {}, {}}, Item{{para("n2")}, {}, {}}};
  Tab labelled{texts("label"), {para("t")}, {}, {}, false};
  // A tab without a label, to show that its empty run of inlines is visited too: the trace has
  // "i:?" before "b:u".
  Tab bare{{}, {para("u")}, {}, {}, true};

  struct Case {
    const char* what;
    Block block;
    const char* expected;
  };
  // Lists, tables and definitions are flattened: rows and items have no mark of their own, and
  // only the order of their contents shows. The definition entry without a term gives "i:?", as
  // the bare tab does. Code, rules and raw HTML have no children, so their trace is empty.
  const Case cases[] = {
      {"paragraph", para("p"), "i:p"},
      {"heading", of(block::Heading{"id", texts("h"), 2}), "i:h"},
      {"quote", of(block::Quote{{para("q1"), para("q2")}}), "b:q1 b:q2"},
      {"admonition", of(Box<block::Admonition>(admonition)), "b:a b:b"},
      {"footnote", of(block::Footnote{"n", 1, {para("f")}}), "b:f"},
      {"group", of(block::Group{{para("g")}}), "b:g"},
      {"container as written", of(block::Container{{para("c1"), para("c2")}, Layout::Grid}),
       "b:c1 b:c2"},
      {"list items",
       of(block::List{{Item{{para("l1"), para("l2")}, {}, {}}, Item{{para("l3")}, {}, {}}}}),
       "b:l1 b:l2 b:l3"},
      {"terms then their definitions",
       of(block::Definitions{{DefinitionItem{texts("term"),
                                             {},
                                             {Definition{{para("d1")}, {}, false},
                                              Definition{{para("d2")}, {}, false}},
                                             {}},
                              DefinitionItem{{}, {}, {Definition{{para("d3")}, {}, false}}, {}}}}),
       "i:term b:d1 b:d2 i:? b:d3"},
      {"table cells by row",
       of(block::Table{{},
                       {Row{{Cell{texts("h1"), {}}, Cell{texts("h2"), {}}}, {}, true},
                        Row{{Cell{texts("c"), {}}}, {}, false}}}),
       "i:h1 i:h2 i:c"},
      {"tab labels then blocks", of(block::Tabs{{labelled, bare}}), "i:label b:t i:? b:u"},
      {"annotated code then notes", of(block::Annotated{notes}), "b:other b:n1 b:n2"},
      {"code", of(Box<block::Code>(block::Code{})), ""},
      {"rule", of(block::Rule{}), ""},
      {"raw html", of(block::Html{"<hr>"}), ""},
  };
  // The name of the case goes into the failure message, since the traces alone would not tell
  // which block was walked.
  for (const Case& c : cases) EXPECT_EQ(trace(c.block), c.expected) << c.what;
}

TEST(Children, OfInlinesThatHoldInlinesOnly) {
  // All holders share these inlines, so one comparison fits each of them, whether the kind is
  // boxed, as links and images are, or not.
  const Inlines inner = texts("x");
  const std::vector<Inline> holders = {
      Inline{inl::Emphasis{inner}, {}},
      Inline{inl::Strong{inner}, {}},
      Inline{inl::Strikethrough{inner}, {}},
      Inline{inl::Span{inner}, {}},
      Inline{Box<inl::Link>(inl::Link{{}, "u", "", inner, {}}), {}},
      Inline{Box<inl::Image>(inl::Image{"u", "", "x", inner, {}}), {}},
  };
  for (const Inline& in : holders) {
    const Inlines* got = children(in);
    // Must stop the test here, because the next line dereferences the pointer. The index in the
    // message tells which alternative of the variant failed.
    ASSERT_NE(got, nullptr) << in.kind.index();
    EXPECT_EQ(*got, inner) << in.kind.index();
  }
  const std::vector<Inline> leaves = {
      text("t"),
      Inline{inl::SoftBreak{}, {}},
      Inline{inl::Code{"c"}, {}},
      Inline{inl::Math{"x", false, true}, {}},
      Inline{inl::FootnoteRef{"n", 1, 1}, {}},
      Inline{inl::Html{"<b>"}, {}},
  };
  // A kind that cannot hold inlines gives a null pointer, not an empty list, so callers have to
  // test the result before using it.
  for (const Inline& in : leaves) EXPECT_EQ(children(in), nullptr) << in.kind.index();
}

}  // namespace
}  // namespace quarnel::doc
