// The structure tree builder on hand-made marker runs: the tree it gives as indented text,
// and the errors of markers left open.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/generated/emph.hpp"
#include "morvane/library/generated/figure.hpp"
#include "morvane/library/generated/footnote.hpp"
#include "morvane/library/generated/grid.hpp"
#include "morvane/library/generated/image.hpp"
#include "morvane/library/generated/heading.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/outline.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/quote.hpp"
#include "morvane/library/generated/raw.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/generated/table.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/generated/title.hpp"
#include "morvane/library/pdf/pdf.hpp"
#include "tags.hpp"

namespace morvane::pdf {
namespace {

namespace lib = library;

// The single letter matters to the expected trees: heading takes this as its default body, and the
// title made from it is printed as T=x.
lib::Content text() { return lib::Content::make(lib::TextElem{lib::Str{lib::SharedString("x")}}); }

// One step: a start (element), an end (by location), or drawn content.
struct Step {
  // 's' start, 'e' end, 'c' content, 't' text of 10pt; 'g' a frame group naming the element
  // at `loc` as its logical parent begins, 'l' the innermost such group ends
  char op;
  // For 's' and 'e' this is the element's own location, for 'g' that of the logical parent. An end
  // finds its start by this number alone, so two elements of one case share a number only where
  // the case is about that. The other steps leave it 0 and build makes no use of it there.
  std::uint64_t loc = 0;
  // Read for 's' alone; an end marker carries no element.
  lib::Content elem{};
};
Step start(std::uint64_t loc, lib::Content e) { return {'s', loc, std::move(e)}; }
Step end(std::uint64_t loc) { return {'e', loc, {}}; }
Step content() { return {'c', 0, {}}; }
// Unlike content(), this reaches the builder with a font size. Strong, emphasis, highlights,
// decorations and scripts show in the tree only around such text, so a case about them has to use
// this step, and a case that wants plain content uses the other.
Step text_run() { return {'t', 0, {}}; }
Step group_of(std::uint64_t parent) { return {'g', parent, {}}; }
Step group_end() { return {'l', 0, {}}; }

lib::Content par() { return lib::Content::make(lib::ParElem{}); }
lib::Content strong() { return lib::Content::make(lib::StrongElem{}); }
lib::Content emphasis() { return lib::Content::make(lib::EmphElem{}); }
lib::Content list() { return lib::Content::make(lib::ListElem{}); }
// The level goes into a NonZero, so callers pass 1 or more. An empty body is what the cases about
// missing titles hand in; with the default the title is x.
lib::Content heading(std::uint64_t level, lib::Content body = text()) {
  lib::HeadingElem h;
  h.level = lib::Smart<lib::NonZero<std::uint64_t>>::custom({level});
  h.body = std::move(body);
  return lib::Content::make(std::move(h));
}

lib::SourceResult<pdfw::TagTree> build(const std::vector<Step>& steps, bool ua1 = false,
                                       std::string standards = "PDF/UA-1") {
  // The standards text is what error messages begin with: "PDF/A-2a, PDF/UA-1" gives "PDF/A-2a,
  // PDF/UA-1 error: ...". Whether the rules of PDF/UA-1 are applied hangs on ua1 alone, which is
  // why the default text can stay in place for builds without them.
  TagBuilder b(ua1, std::move(standards));
  // Content items are numbered from 0 in the order they are drawn, across the whole run and not
  // per element.
  std::size_t id = 0;
  // One entry for each open 'g', holding what enter_logical_child returned. It is a stack because
  // groups may nest and 'l' ends the innermost one.
  std::vector<std::optional<std::size_t>> groups;
  for (const Step& s : steps) {
    lib::TagItem tag;
    tag.location = lib::Location{{s.loc, 0}};
    if (s.op == 'g') {
      groups.push_back(b.enter_logical_child(tag.location));
    } else if (s.op == 'l') {
      // leave_logical_child takes the value that entering gave, so it is called only where there
      // was one. The entry is popped in either case; otherwise the next 'l' would be matched with
      // the wrong group. An 'l' with no open group does nothing.
      if (!groups.empty() && groups.back()) b.leave_logical_child(*groups.back());
      if (!groups.empty()) groups.pop_back();
    } else if (s.op == 's') {
      tag.kind = lib::TagItem::Kind::Start;
      tag.element = s.elem;
      b.start(tag);
    } else if (s.op == 'e') {
      tag.kind = lib::TagItem::Kind::End;
      b.end(tag);
    } else if (!b.in_artifact()) {
      // The condition above keeps content drawn inside an artifact away from the builder, and
      // since id++ is then not evaluated such content uses up no number. Only 't' gives a size,
      // the 10 from which the cases on decorations and scripts work out their points.
      b.add_content(id++, s.op == 't' ? std::optional<float>(10) : std::nullopt);
    }
  }
  // finish is called on an rvalue and ends the builder's use. It gives either the settled tree or
  // the diagnostics, and markers still open at this point are reported here rather than by an
  // earlier step.
  return std::move(b).finish();
}

// Roles indented by depth; content as "*".
std::string describe(const pdfw::TagTree& t) {
  std::string out;
  struct Item {
    pdfw::TagKid kid;
    int depth;
  };
  // A stack of its own instead of recursion, so the depth of a tree does not load the call stack.
  // Kids are pushed last to first, since the last one pushed is printed first: for roots 4 and 7,
  // 7 goes in, then 4, and 4 comes out on top.
  std::vector<Item> stack;
  for (auto it = t.root.rbegin(); it != t.root.rend(); ++it)
    stack.push_back({{pdfw::TagKid::Kind::Node, *it}, 0});
  while (!stack.empty()) {
    // Copied before the pop, which destroys the entry on the stack.
    const Item i = stack.back();
    stack.pop_back();
    out += std::string(static_cast<std::size_t>(i.depth) * 2, ' ');
    // Whatever is not a node prints as a star without its number. An expected tree therefore fixes
    // how many items an element holds and between which elements they stand, but not which item is
    // which.
    if (i.kid.kind != pdfw::TagKid::Kind::Node) {
      out += "*\n";
      continue;
    }
    const auto& n = t.nodes[i.kid.index];
    out += n.role;
    if (n.id) out += " #" + *n.id;
    if (n.title) out += " T=" + *n.title;
    // Attributes print in the order they are stored, after the id and the title, so the expected
    // strings also pin that order: Headers before RowSpan before ColSpan, for one. Alternative
    // text and language are not printed; the tests about those look at the nodes directly.
    for (const auto& a : n.attrs) {
      out += " " + a.key + "=";
      if (a.kind == pdfw::TagAttr::Kind::Name) out += a.name;
      // A single number is cut to a whole one, so a span of two columns reads ColSpan=2. Lists of
      // numbers go through the loop below and keep their fractions.
      if (a.kind == pdfw::TagAttr::Kind::Number) out += std::to_string(static_cast<int>(a.number));
      for (std::size_t k = 0; k < a.strings.size(); ++k) out += (k ? "," : "") + a.strings[k];
      for (std::size_t k = 0; k < a.numbers.size(); ++k) {
        // The longest text %g makes of a double, such as -1.79769e+308, has 13 characters; with
        // the comma and the terminator that is 15 of the 32 bytes. %g also drops trailing zeros,
        // which is why a thickness or a box can be written as 1 or 0,2,3,6 in the expected trees.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%g", k ? "," : "", static_cast<double>(a.numbers[k]));
        out += buf;
      }
    }
    out += "\n";
    // Pushed in reverse like the roots, one level deeper. The kids land above the node's later
    // siblings, so a whole subtree is printed before the next sibling.
    for (auto it = n.kids.rbegin(); it != n.kids.rend(); ++it) stack.push_back({*it, i.depth + 1});
  }
  return out;
}

TEST(TagBuilder, TreesOfMarkerRuns) {
  // No step starts an LI, yet the expected trees have them: the builder makes the item around a
  // label and the body that follows. A second label closes an item that has no body and gives it
  // an empty LBody, while the end of the list leaves the last item with its label alone. A body
  // that comes first gets an empty Lbl.
  const lib::Content label = lib::pdf::list_item_label(text());
  const lib::Content body = lib::pdf::list_item_body(text());
  const lib::Content term_label = lib::pdf::terms_item_label(text());
  const lib::Content term_body = lib::pdf::terms_item_body(text());
  // Content inside this one is dropped by build, because in_artifact holds between its start and
  // end.
  const lib::Content furniture = lib::pdf::artifact(text(), lib::pdf::ArtifactKind::Footer);
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* want;
  };
  // In the case of strong across a paragraph end, the first text gives P with a Strong inside.
  // end(1) closes the paragraph while the strong is open, so the second text gets a second Strong
  // node at the top of the tree; standing among blocks there, it is marked Placement=Block. Two
  // elements in the input can thus be three nodes in the output, and one strong can be two.
  const Case cases[] = {
      {"no tagged element: nothing", {}, ""},
      {"content outside elements joins a block span of its own",
       {content(), content()},
       "Span Placement=Block\n  *\n  *\n"},
      {"content after an element holding none is read after it",
       {content(), start(1, heading(1)), end(1), content()},
       "Span Placement=Block\n  *\nH1 T=x\nSpan Placement=Block\n  *\n"},
      {"strong across a paragraph end goes on after it",
       {start(1, par()), start(2, strong()), text_run(), end(1), text_run(), end(2)},
       "P\n  Strong\n    *\nStrong Placement=Block\n  *\n"},
      {"strong or emphasised text runs say so, emphasis outermost; other content does not",
       {start(1, par()), start(2, strong()), text_run(), start(3, emphasis()), text_run(),
        content(), end(3), text_run(), end(2), end(1)},
       "P\n  Strong\n    *\n  Em\n    Strong\n      *\n  *\n  Strong\n    *\n"},
      {"two strong elements side by side are two runs",
       {start(1, par()), start(2, strong()), text_run(), end(2), start(3, strong()), text_run(),
        end(3), end(1)},
       "P\n  Strong\n    *\n  Strong\n    *\n"},
      {"an element inside strong text holds its own run",
       {start(1, par()), start(2, strong()), text_run(),
        start(3, lib::Content::make(lib::LinkMarker{})), text_run(), end(3), text_run(), end(2),
        end(1)},
       "P\n  Strong\n    *\n  Link\n    Strong\n      *\n  Strong\n    *\n"},
      {"label and body make one item each",
       {start(1, list()), start(2, label), content(), end(2), start(3, body), content(), end(3),
        start(4, label), content(), end(4), start(5, body), content(), end(5), end(1)},
       "L ListNumbering=Circle\n  LI\n    Lbl\n      *\n    LBody\n      *\n  LI\n    Lbl\n      *\n    LBody\n"
       "      *\n"},
      {"a label-only item gets an empty body when the next label comes",
       {start(1, list()), start(2, label), content(), end(2), start(3, label), content(), end(3),
        start(4, body), content(), end(4), end(1)},
       "L ListNumbering=Circle\n  LI\n    Lbl\n      *\n    LBody\n  LI\n    Lbl\n      *\n    LBody\n      *\n"},
      {"the last label-only item keeps only its label",
       {start(1, list()), start(2, label), content(), end(2), end(1)},
       "L ListNumbering=Circle\n  LI\n    Lbl\n      *\n"},
      {"a body without a label gets an empty label",
       {start(1, list()), start(2, body), content(), end(2), end(1)},
       "L ListNumbering=Circle\n  LI\n    Lbl\n    LBody\n      *\n"},
      {"a nested list ending an item follows the item",
       {start(1, list()), start(2, label), content(), end(2), start(3, body), start(4, par()),
        content(), end(4), start(5, list()), start(6, label), content(), end(6), start(7, body),
        content(), end(7), end(5), end(3), end(1)},
       "L ListNumbering=Circle\n  LI\n    Lbl\n      *\n    LBody\n      P\n        *\n  L ListNumbering=Circle\n    LI\n      Lbl\n"
       "        *\n      LBody\n        *\n"},
      {"a nested list inside a body keeps its place when text follows it",
       {start(1, list()), start(3, body), start(5, list()), start(7, body), content(), end(7),
        end(5), start(4, par()), content(), end(4), end(3), end(1)},
       "L ListNumbering=Circle\n  LI\n    Lbl\n    LBody\n      L ListNumbering=Circle\n        LI\n          Lbl\n          LBody\n"
       "            *\n      P\n        *\n"},
      {"a term's label and body in one item, the body holding the label",
       {start(1, list()), start(2, term_body), start(3, term_label), content(), end(3), content(),
        end(2), end(1)},
       "L ListNumbering=Circle\n  LI\n    Lbl\n      *\n    LBody\n      *\n"},
      {"the parts of an item outside a list are plain elements",
       {start(2, label), content(), end(2), start(3, body), content(), end(3)},
       "Lbl\n  *\nLBody\n  *\n"},
      {"artifacts are left out, and elements holding only them",
       {start(1, par()), start(2, furniture), content(), end(2), end(1), start(3, par()), content(),
        end(3)},
       "P\n  *\n"},
      {"elements are said when empty, paragraphs and text styles are not",
       {start(1, heading(1)), end(1), start(2, par()), end(2), start(3, strong()), end(3)},
       "H1 T=x\n"},
      {"hidden content is not read",
       {start(1, par()), start(2, lib::Content::make(lib::HideElem{})), content(), end(2),
        content(), end(1)},
       "P\n  *\n"},
      {"an end of no open element changes nothing",
       {start(1, par()), end(9), content(), end(1)},
       "P\n  *\n"},
  };
  for (const Case& c : cases) {
    // The cases share the assertions below, so a failure's line does not tell which case broke;
    // the trace adds its name.
    SCOPED_TRACE(c.what);
    auto tree = build(c.steps);
    // An ASSERT, because the next line dereferences the tree. It returns from the test, so the
    // cases after a refused one are not run, while a tree that merely differs lets the loop go on.
    // The streamed message is evaluated only on failure, when there is an error to read.
    ASSERT_TRUE(tree) << tree.error()[0].message.view();
    EXPECT_EQ(describe(*tree), c.want);
  }
}

// Elements of inline kinds laid out as blocks say so: figures, block equations and code,
// and whatever inline element stands directly among blocks.
TEST(TagBuilder, BlocksOfInlineKindsArePlacedAsBlocks) {
  // The same element in both forms: the role is Formula either way, and the flag decides whether
  // it counts as a block inside a paragraph. Directly in the document even the inline form gets
  // Placement=Block, as the last case shows.
  const auto equation = [](bool block) {
    lib::EquationElem e;
    e.block = block;
    return lib::Content::make(std::move(e));
  };
  const auto raw = [](bool block) {
    lib::RawElem e;
    e.block = block;
    return lib::Content::make(std::move(e));
  };
  lib::QuoteElem q;
  // Without this flag the quote would not be the block form, whose role the cases expect as
  // BlockQuote.
  q.block = true;
  const lib::Content block_quote = lib::Content::make(std::move(q));
  const lib::Content figure = lib::Content::make(lib::FigureElem{});
  // What a line becomes depends on the code around it. In a code block each line is a P, kept even
  // when empty; in inline code the line adds no node and its content stands directly in Code.
  const lib::Content line = lib::Content::make(lib::RawLine{});
  const lib::Content title = lib::Content::make(lib::TitleElem{});
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* want;
  };
  // Placement has two sources here. A Figure carries it even inside a P, because of its kind.
  // Strong gets it from where it stands: of the three strong runs in one case, those at the top
  // and directly in the BlockQuote are marked, and the one inside the quote's P is not.
  const Case cases[] = {
      {"a block equation, and an inline one in a paragraph",
       {start(1, equation(true)), content(), end(1), start(2, par()), start(3, equation(false)),
        content(), end(3), end(2)},
       "Formula Placement=Block\n  *\nP\n  Formula\n    *\n"},
      {"a code block, and inline code in a paragraph",
       {start(1, raw(true)), content(), end(1), start(2, par()), start(3, raw(false)), content(),
        end(3), end(2)},
       "Code Placement=Block\n  *\nP\n  Code\n    *\n"},
      {"the lines of a code block are paragraphs, even empty; of inline code only text",
       {start(1, raw(true)), start(2, line), content(), end(2), start(3, line), end(3), end(1),
        start(4, par()), start(5, raw(false)), start(6, line), content(), end(6), end(5), end(4)},
       "Code Placement=Block\n  P\n    *\n  P\n"
       "P\n  Code\n    *\n"},
      {"the title of the document", {start(1, title), content(), end(1)}, "Title\n  *\n"},
      {"a figure, wherever it stands",
       {start(1, par()), start(2, figure), content(), end(2), end(1)},
       "P\n  Figure Placement=Block\n    *\n"},
      {"strong directly in the document and in a block quote, not in a paragraph",
       {start(1, strong()), text_run(), end(1), start(2, block_quote), start(3, strong()),
        text_run(), end(3), start(4, par()), start(5, strong()), text_run(), end(5), end(4),
        end(2)},
       "Strong Placement=Block\n  *\nBlockQuote\n  Strong Placement=Block\n    *\n  P\n"
       "    Strong\n      *\n"},
      {"an inline equation directly in the document",
       {start(1, equation(false)), content(), end(1)},
       "Formula Placement=Block\n  *\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto tree = build(c.steps);
    ASSERT_TRUE(tree) << tree.error()[0].message.view();
    EXPECT_EQ(describe(*tree), c.want);
  }
}

// Text directly in an element that only groups blocks is read as blocks of its own: each
// run of it that no element interrupts is one block span.
TEST(TagBuilder, TextAmongBlocksIsReadInBlockSpans) {
  lib::QuoteElem q;
  // Set so that the quote is a BlockQuote, one of the elements whose direct text has to be wrapped
  // in a span.
  q.block = true;
  const lib::Content quote = lib::Content::make(std::move(q));
  const lib::Content caption = lib::Content::make(lib::FigureCaption{});
  const lib::Content link = lib::Content::make(lib::LinkMarker{});
  const lib::Content furniture = lib::pdf::artifact(text(), lib::pdf::ArtifactKind::Other);
  const lib::Content toc = lib::pdf::outline_body(text());
  lib::OutlineEntry e;
  // Set explicitly because entries are nested by level; level 1 puts the TOCI directly into the
  // TOC of the body.
  e.level = lib::NonZero<std::uint64_t>{1};
  const lib::Content entry = lib::Content::make(std::move(e));
  const lib::Content figure = lib::Content::make(lib::FigureElem{});
  lib::PlaceElem p;
  // A float's frame is drawn apart from its anchor. The case shows this as an empty start and end
  // at location 5 and, after the quote has closed, a group naming 5 as its logical parent.
  p.float_ = true;
  const lib::Content place = lib::Content::make(std::move(p));
  // The line break is part of the constant, so a case puts the indentation in front of it and goes
  // on with the next line right after it.
  const std::string span = "Span Placement=Block\n";
  struct Case {
    const char* what;
    std::vector<Step> steps;
    // A string and not a const char*, since most of these are joined with span at run time and a
    // pointer into the temporary would dangle.
    std::string want;
  };
  // Two cases differ in one point. An artifact between two texts leaves them in one span, as if
  // nothing had stood there. An empty paragraph is missing from the tree as well, but it still
  // ends the first span, so two spans follow each other. The float's text joins the texts on both
  // sides of its anchor, giving three items in a single span although one was drawn after the
  // quote's end.
  const std::vector<Case> cases = {
      {"the text of a caption",
       {start(1, caption), content(), content(), end(1)},
       "Caption\n  " + span + "    *\n    *\n"},
      {"text before and after a paragraph of a quote",
       {start(1, quote), content(), start(2, par()), content(), end(2), content(), end(1)},
       "BlockQuote\n  " + span + "    *\n  P\n    *\n  " + span + "    *\n"},
      {"a link or a strong run between texts stands as a block of its own",
       {start(1, caption), content(), start(2, link), content(), end(2), start(3, strong()),
        text_run(), end(3), content(), end(1)},
       "Caption\n  " + span +
           "    *\n  Link Placement=Block\n    *\n  Strong Placement=Block\n    *\n  " + span +
           "    *\n"},
      {"an artifact between texts is not read: one span",
       {start(1, caption), content(), start(2, furniture), content(), end(2), content(), end(1)},
       "Caption\n  " + span + "    *\n    *\n"},
      {"a paragraph left out for holding nothing still stood between two texts",
       {start(1, caption), content(), start(2, par()), end(2), content(), end(1)},
       "Caption\n  " + span + "    *\n  " + span + "    *\n"},
      {"the text of an outline entry, beside its reference",
       {start(1, toc), start(2, entry), content(), start(3, link), content(), end(3), end(2),
        end(1)},
       "TOC\n  TOCI\n    " + span +
           "      *\n    Reference Placement=Block\n      Link\n        *\n"},
      {"a float's text, drawn elsewhere, joins the text around its anchor",
       {start(1, quote), content(), start(5, place), end(5), content(), end(1), group_of(5),
        content(), group_end()},
       "BlockQuote\n  " + span + "    *\n    *\n    *\n"},
      {"a figure of text and a paragraph",
       {start(1, figure), content(), start(2, par()), content(), end(2), end(1)},
       "Div Placement=Block\n  " + span + "    *\n  P\n    *\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto tree = build(c.steps);
    ASSERT_TRUE(tree) << tree.error()[0].message.view();
    EXPECT_EQ(describe(*tree), c.want);
  }
  // The span is only the text's place: the caption keeps its language, the span has none.
  TagBuilder b;
  // Steps cannot express languages, so this part drives the builder directly. The document is en
  // and the text fr, which makes the text's language one that some element has to carry.
  b.set_document_language("en");
  lib::TagItem tag;
  tag.kind = lib::TagItem::Kind::Start;
  tag.location = lib::Location{{1, 0}};
  tag.element = caption;
  b.start(tag);
  // Asked while the caption is open and before the content is added. An empty answer means the
  // text needs no language of its own, because the caption takes fr for itself, as the check on
  // cap.lang confirms.
  EXPECT_FALSE(b.content_language("fr"));
  b.add_content(0);
  tag.kind = lib::TagItem::Kind::End;
  b.end(tag);
  auto tree = std::move(b).finish();
  ASSERT_TRUE(tree);
  // The sizes are asserted before the elements are indexed here and below, so a tree of another
  // shape fails the test instead of being read out of range.
  ASSERT_EQ(tree->root.size(), 1U);
  const auto& cap = tree->nodes[tree->root[0]];
  EXPECT_EQ(cap.lang, std::optional<std::string>("fr"));
  ASSERT_EQ(cap.kids.size(), 1U);
  // kids[0].index is used as a node number, which holds because the caption's text is expected
  // inside a span and not as direct content.
  EXPECT_EQ(tree->nodes[cap.kids[0].index].role, "Span");
  EXPECT_FALSE(tree->nodes[cap.kids[0].index].lang);
}

// Text under a highlight or a line decoration goes into spans that carry them; runs with
// the same ones share a span.
TEST(TagBuilder, HighlightsAndDecorationsGiveTextItsSpans) {
  lib::HighlightElem hl;
  // One grey value goes in and three components come out: luma 1 is printed as
  // BackgroundColor=1,1,1.
  hl.fill =
      std::optional<lib::Paint>(lib::Paint::solid(lib::make_color(lib::ProcessColor::luma(1))));
  const lib::Content highlight = lib::Content::make(std::move(hl));
  lib::UnderlineElem ul;
  lib::Stroke thick;
  // The absolute part is 0 and the relative part 0.1em. At the 10pt that text_run passes this is
  // 0.1 x 10 = 1, the TextDecorationThickness=1 of the second case.
  thick.thickness = lib::Smart<lib::Length>::custom(lib::Length{0, 0.1});
  ul.stroke = lib::Smart<lib::Stroke>::custom(thick);
  const lib::Content underline = lib::Content::make(std::move(ul));
  // Has no stroke of its own, and the expected span then names the decoration but no thickness.
  const lib::Content strike = lib::Content::make(lib::StrikeElem{});
  const lib::Content sub = lib::Content::make(lib::SubElem{});
  lib::SuperElem sup;
  // This size and the baseline below replace the default figures for a script. They come out as
  // LineHeight=6 and BaselineShift=3: the baseline is negative for text that is raised, while the
  // shift in the tree is positive upwards, so the sign turns.
  sup.size =
      lib::Smart<lib::text::TextSize>::custom(lib::text::TextSize{lib::Length{6 * 127.0, 0}});
  sup.baseline = lib::Smart<lib::Length>::custom(lib::Length{-3 * 127.0, 0});
  const lib::Content raised = lib::Content::make(std::move(sup));
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* want;
  };
  // Default scripts at 10pt work out as 0.6 x 10 = 6 for the height and 0.5 x 10 = 5 up or 0.2 x
  // 10 = 2 down for the shift. Where a superscript stands inside a subscript the two are not
  // added: the shift is the inner 3, not 3 - 2. Strong lies outside the span that carries the
  // highlight, so one highlight around plain and strong text gives two spans.
  const Case cases[] = {
      {"two highlighted runs share a span; strong inside gets its own",
       {start(1, par()), start(2, highlight), text_run(), text_run(), start(3, strong()),
        text_run(), end(3), end(2), text_run(), end(1)},
       "P\n  Span BackgroundColor=1,1,1\n    *\n    *\n  Strong\n    Span BackgroundColor=1,1,1\n"
       "      *\n  *\n"},
      {"an underline of 0.1em at 10pt, its thickness in points",
       {start(1, par()), start(2, underline), text_run(), end(2), end(1)},
       "P\n  Span TextDecorationType=Underline TextDecorationThickness=1\n    *\n"},
      {"shapes in a highlight are not text",
       {start(1, par()), start(2, highlight), content(), end(2), end(1)},
       "P\n  *\n"},
      {"the innermost decoration is kept outside PDF/UA-1",
       {start(1, par()), start(2, underline), start(3, strike), text_run(), end(3), end(2), end(1)},
       "P\n  Span TextDecorationType=LineThrough\n    *\n"},
      // Without the font's metrics, scripts stand 0.6em high, 0.5em up or 0.2em down.
      {"a subscript of 10pt text: its height and shift in points",
       {start(1, par()), start(2, sub), text_run(), end(2), end(1)},
       "P\n  Span LineHeight=6 BaselineShift=-2\n    *\n"},
      {"a superscript's own size and baseline; the innermost script counts",
       {start(1, par()), start(2, sub), start(3, raised), text_run(), end(3), end(2), end(1)},
       "P\n  Span LineHeight=6 BaselineShift=3\n    *\n"},
      {"a highlighted superscript: the script first, then the highlight",
       {start(1, par()), start(2, highlight), start(3, lib::Content::make(lib::SuperElem{})),
        text_run(), end(3), end(2), end(1)},
       "P\n  Span LineHeight=6 BaselineShift=5 BackgroundColor=1,1,1\n    *\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto tree = build(c.steps);
    ASSERT_TRUE(tree) << tree.error()[0].message.view();
    EXPECT_EQ(describe(*tree), c.want);
  }
  // The nested decorations that a case above accepts are refused once ua1 is on. Two runs of text
  // are drawn under both, and the size check below wants a single error for them.
  auto refused = build({start(1, par()), start(2, underline), start(3, strike), text_run(),
                        text_run(), end(3), end(2), end(1)},
                       true);
  ASSERT_FALSE(refused);
  ASSERT_EQ(refused.error().size(), 1u);
  EXPECT_EQ(refused.error()[0].message.view(),
            "PDF/UA-1 error: cannot combine underline, overline, or strike");
}

TEST(TagBuilder, ChildrenEachStructureMayHoldUnderPdfUa1) {
  // The label and body are the children a list may hold; the refused cases put a paragraph, a
  // figure or bare content in their place.
  const lib::Content label = lib::pdf::list_item_label(text());
  const lib::Content body = lib::pdf::list_item_body(text());
  const lib::Content table = lib::Content::make(lib::TableElem{});
  const lib::Content caption = lib::Content::make(lib::FigureCaption{});
  const lib::Content toc = lib::pdf::outline_body(text());
  const lib::Content entry = lib::Content::make(lib::OutlineEntry{});
  // Most of the refusals end with this hint. It starts with a line break because it is appended to
  // the hint before it; the case of two captions ends with another hint and leaves it out.
  const std::string show = "\n  hint: this is probably caused by a show rule";
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string want;  // each error with its hints; empty: the tree is accepted
  };
  // The names in the errors are those of the settled tree, not of the input. A figure holding only
  // a paragraph is settled as a Div, so the list complains of a division. Text directly in an
  // outline entry is first wrapped in a span, and the entry then refuses that span. A second
  // offence of the same sort in the same element, as with two items of content in a list, adds no
  // second error.
  const std::vector<Case> cases = {
      {"items of labels and bodies",
       {start(1, list()), start(2, label), content(), end(2), start(3, body), content(), end(3),
        end(1)},
       ""},
      {"a paragraph wrapped around an item",
       {start(1, list()), start(2, par()), content(), end(2), end(1)},
       "PDF/UA-1 error: invalid list (L) structure\n  hint: list (L) may not contain paragraph "
       "(P)" +
           show},
      {"a figure of a paragraph in a list, read as a division",
       {start(1, list()), start(2, lib::Content::make(lib::FigureElem{})), start(3, par()),
        content(), end(3), end(2), end(1)},
       "PDF/UA-1 error: invalid list (L) structure\n  hint: list (L) may not contain division "
       "(Div)" +
           show},
      {"text directly in a list, twice: one error",
       {start(1, list()), content(), content(), end(1)},
       "PDF/UA-1 error: invalid list (L) structure\n  hint: list (L) may not contain marked "
       "content directly" +
           show},
      {"text directly in a table",
       {start(1, table), content(), end(1)},
       "PDF/UA-1 error: invalid table (Table) structure\n  hint: table (Table) may not contain "
       "marked content directly" +
           show},
      {"two captions of a table, one without a place: one error",
       {start(1, table), start(2, caption), content(), end(2), start(3, caption), content(), end(3),
        end(1)},
       "PDF/UA-1 error: invalid table (Table) structure\n  hint: table (Table) may not contain "
       "multiple caption (Caption) tags\n  hint: avoid manually calling `figure.caption`"},
      {"an outline entry holding a paragraph and an outline",
       {start(1, toc), start(2, entry), start(3, par()), content(), end(3), start(4, toc),
        start(5, entry), start(6, par()), content(), end(6), end(5), end(4), end(2), end(1)},
       ""},
      {"an outline entry holding text: its block span is refused",
       {start(1, toc), start(2, entry), content(), end(2), end(1)},
       "PDF/UA-1 error: invalid outline entry (TOCI) structure\n  hint: outline entry (TOCI) may "
       "not contain span (Span)" +
           show},
      {"an outline entry holding a strong span",
       {start(1, toc), start(2, entry), start(3, strong()), text_run(), end(3), end(2), end(1)},
       "PDF/UA-1 error: invalid outline entry (TOCI) structure\n  hint: outline entry (TOCI) may "
       "not contain strong (Strong/Span)" +
           show},
      {"a strong span holding anything is not examined",
       {start(1, strong()), start(2, list()), start(3, label), content(), end(3), end(2), end(1)},
       ""},
  };
  // Joins the messages with their hints into one text, with line breaks between the parts and none
  // at the end, so that an unexpected further error also shows up in the comparison.
  const auto text_of = [](const lib::Diagnostics& ds) {
    std::string out;
    for (const auto& d : ds) {
      if (!out.empty()) out += "\n";
      out += std::string(d.message.view());
      for (const auto& h : d.hints) out += "\n  hint: " + std::string(h.text.view());
    }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto tree = build(c.steps, true);
    // An accepted tree counts as the empty string, so one comparison covers acceptance as well as
    // refusal.
    EXPECT_EQ(tree ? std::string() : text_of(tree.error()), c.want);
    // Without PDF/UA-1 nothing is examined.
    EXPECT_TRUE(build(c.steps, false));
  }
  // The prefix names every selected standard.
  auto both = build({start(1, list()), content(), end(1)}, true, "PDF/A-2a, PDF/UA-1");
  // The input is that of bare content in a list, so only the start of the message differs from the
  // case above.
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error()[0].message.view(), "PDF/A-2a, PDF/UA-1 error: invalid list (L) structure");
}

// A table cell at a grid position; `kind` 'h' a header (level, scope), 'f' a footer,
// anything else data.
lib::Content cell(std::uint64_t x, std::uint64_t y, char kind = 'd', std::uint32_t level = 1,
                  lib::TableHeaderScope scope = lib::TableHeaderScope::Column,
                  std::uint64_t colspan = 1, std::uint64_t rowspan = 1) {
  lib::TableCell c;
  // The position is given on the cell itself, for nothing else in the steps says where a cell
  // lies. Table tests use this to hand cells over in any order.
  c.x = lib::Smart<std::uint64_t>::custom(x);
  c.y = lib::Smart<std::uint64_t>::custom(y);
  // Spans count cells from 1 up. A cell at (0,1) with both spans 2 covers columns 0 and 1 in rows
  // 1 and 2.
  c.colspan = lib::NonZero<std::uint64_t>{colspan};
  c.rowspan = lib::NonZero<std::uint64_t>{rowspan};
  // Level and scope reach the cell only when kind is 'h'; calls that want spans on a data cell
  // still have to fill them in to get to the later arguments.
  c.kind =
      lib::Smart<lib::TableCellKind>::custom(kind == 'h' ? lib::TableCellKind::header(level, scope)
                                             : kind == 'f' ? lib::TableCellKind::footer()
                                                           : lib::TableCellKind::data());
  return lib::Content::make(std::move(c));
}

// A table of the given cells, each holding one content item, in the order given.
std::vector<Step> table_of(const std::vector<lib::Content>& cells) {
  std::vector<Step> steps{start(1, lib::Content::make(lib::TableElem{}))};
  // Cells count up from 10, clear of the table's own location 1. The first cell is 10, the second
  // 11, and so on in the order given, which need not be the order of the grid.
  std::uint64_t loc = 10;
  for (const auto& c : cells) {
    steps.push_back(start(loc, c));
    steps.push_back(content());
    steps.push_back(end(loc++));
  }
  steps.push_back(end(1));
  return steps;
}

TEST(TagBuilder, TableStructure) {
  using S = lib::TableHeaderScope;
  struct Case {
    const char* what;
    std::vector<lib::Content> cells;
    const char* want;
  };
  // Header ids are made of table number, column and row: U1x1y0 is column 1, row 0 of the first
  // table. A cell names its nearest headers and not the whole chain: below a level-1 and a level-2
  // header the data cell lists the level-2 one, which lists the level-1 one itself. Two headers of
  // one level are both listed if they lie in one THead; without row groups the lower one replaces
  // the upper.
  const Case cases[] = {
      {"a header row and two data rows",
       {cell(0, 0, 'h'), cell(1, 0, 'h'), cell(0, 1), cell(1, 1), cell(0, 2), cell(1, 2)},
       "Table\n  THead\n    TR\n      TH #U1x0y0 Scope=Column\n        *\n"
       "      TH #U1x1y0 Scope=Column\n        *\n  TBody\n    TR\n"
       "      TD Headers=U1x0y0\n        *\n      TD Headers=U1x1y0\n        *\n    TR\n"
       "      TD Headers=U1x0y0\n        *\n      TD Headers=U1x1y0\n        *\n"},
      {"only data rows: rows directly in the table",
       {cell(0, 0), cell(1, 0), cell(0, 1), cell(1, 1)},
       "Table\n  TR\n    TD\n      *\n    TD\n      *\n  TR\n    TD\n      *\n    TD\n"
       "      *\n"},
      {"a first header of scope both: no row groups, headers still resolved",
       {cell(0, 0, 'h', 1, S::Both), cell(1, 0, 'h'), cell(0, 1), cell(1, 1)},
       "Table\n  TR\n    TH #U1x0y0 Scope=Both\n      *\n    TH #U1x1y0 Scope=Column "
       "Headers=U1x0y0\n      *\n  TR\n    TD Headers=U1x0y0\n      *\n"
       "    TD Headers=U1x1y0\n      *\n"},
      {"a header row between data rows opens a body before and after it",
       {cell(0, 0), cell(0, 1, 'h'), cell(0, 2)},
       "Table\n  TBody\n    TR\n      TD\n        *\n  TBody\n    TR\n"
       "      TH #U1x0y1 Scope=Column\n        *\n  TBody\n    TR\n"
       "      TD Headers=U1x0y1\n        *\n"},
      {"two same-level headers in one header block: both apply below",
       {cell(0, 0, 'h'), cell(0, 1, 'h'), cell(0, 2)},
       "Table\n  THead\n    TR\n      TH #U1x0y0 Scope=Column\n        *\n    TR\n"
       "      TH #U1x0y1 Scope=Column\n        *\n  TBody\n    TR\n"
       "      TD Headers=U1x0y0,U1x0y1\n        *\n"},
      {"outside a header block the lower same-level header replaces the upper",
       {cell(0, 0, 'h'), cell(1, 0), cell(0, 1, 'h'), cell(1, 1), cell(0, 2), cell(1, 2)},
       "Table\n  TR\n    TH #U1x0y0 Scope=Column\n      *\n    TD\n      *\n  TR\n"
       "    TH #U1x0y1 Scope=Column\n      *\n    TD\n      *\n  TR\n"
       "    TD Headers=U1x0y1\n      *\n    TD\n      *\n"},
      {"a level-2 header below a level-1 header",
       {cell(0, 0, 'h'), cell(0, 1, 'h', 2), cell(0, 2)},
       "Table\n  THead\n    TR\n      TH #U1x0y0 Scope=Column\n        *\n    TR\n"
       "      TH #U1x0y1 Scope=Column Headers=U1x0y0\n        *\n  TBody\n    TR\n"
       "      TD Headers=U1x0y1\n        *\n"},
      {"a row header: the cells to its right take it, those below do not",
       {cell(0, 0, 'h', 1, S::Row), cell(1, 0), cell(0, 1), cell(1, 1)},
       "Table\n  TR\n    TH #U1x0y0 Scope=Row\n      *\n    TD Headers=U1x0y0\n      *\n"
       "  TR\n    TD\n      *\n    TD\n      *\n"},
      {"a 2 x 2 data cell under two column headers takes both; its second row is empty",
       {cell(0, 0, 'h'), cell(1, 0, 'h'), cell(0, 1, 'd', 1, S::Column, 2, 2)},
       "Table\n  THead\n    TR\n      TH #U1x0y0 Scope=Column\n        *\n"
       "      TH #U1x1y0 Scope=Column\n        *\n  TBody\n    TR\n"
       "      TD Headers=U1x0y0,U1x1y0 RowSpan=2 ColSpan=2\n        *\n    TR\n"},
      {"a hole: the cells in reading order, no rows",
       {cell(1, 1), cell(0, 0, 'h'), cell(1, 0)},
       "Table\n  TD\n    *\n  TD\n    *\n  TD\n    *\n"},
      {"a footer row after the data opens a footer",
       {cell(0, 0, 'h'), cell(0, 1), cell(0, 2, 'f')},
       "Table\n  THead\n    TR\n      TH #U1x0y0 Scope=Column\n        *\n  TBody\n    TR\n"
       "      TD Headers=U1x0y0\n        *\n  TFoot\n    TR\n      TD Headers=U1x0y0\n"
       "        *\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case with a hole hands over (1,1), (0,0) and (1,0), leaving (0,1) out. Such a grid gets
    // no TR, and its header cell is a plain TD without id or scope. For the 2 x 2 cell the
    // opposite holds: its second row has no cell of its own but still gets an empty TR.
    auto tree = build(table_of(c.cells));
    ASSERT_TRUE(tree) << tree.error()[0].message.view();
    EXPECT_EQ(describe(*tree), c.want);
  }
}

// A grid's cells are read row by row, whatever order the layout drew them in; a cell
// repeated on a later page is furniture, one outside any grid only what it holds.
TEST(TagBuilder, GridCellsAreReadInTheirRows) {
  const auto gcell = [](std::uint64_t x, std::uint64_t y, bool repeated = false) {
    lib::GridCell c;
    c.x = lib::Smart<std::uint64_t>::custom(x);
    c.y = lib::Smart<std::uint64_t>::custom(y);
    // Set only on request, so that an ordinary cell keeps the element's default.
    if (repeated) c.is_repeated = true;
    return lib::Content::make(std::move(c));
  };
  const lib::Content grid = lib::Content::make(lib::GridElem{});
  // Cells, each holding one content item, drawn in the order given.
  const auto cells = [&](std::vector<lib::Content> cs) {
    std::vector<Step> steps;
    // Starts at 10 in each call, so the outer element of a case must use a number below that, and
    // a case that calls this twice would repeat its locations.
    std::uint64_t loc = 10;
    for (auto& c : cs) {
      steps.push_back(start(loc, std::move(c)));
      steps.push_back(content());
      steps.push_back(end(loc++));
    }
    return steps;
  };
  const auto within = [](std::vector<Step> outer_start, std::vector<Step> inner, Step outer_end) {
    // outer_start is the function's own copy, so it is extended in place: the inner steps follow
    // what it opened, and outer_end closes it.
    outer_start.insert(outer_start.end(), inner.begin(), inner.end());
    outer_start.push_back(std::move(outer_end));
    return outer_start;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* want;
  };
  // Four cells of a grid become four Div side by side in the grid's Div, without elements for the
  // rows. The repeated cell is an artifact, so build drops its content and one Div remains. Inside
  // a paragraph the cell adds no node. In the list, neither the grid nor its cells leave a trace,
  // and the label and body from two cells meet in one LI.
  const std::vector<Case> cases = {
      {"cells in their rows",
       within({start(1, grid)}, cells({gcell(1, 0), gcell(0, 1), gcell(0, 0), gcell(1, 1)}),
              end(1)),
       "Div\n  Div\n    Span Placement=Block\n      *\n  Div\n    Span Placement=Block\n      *\n"
       "  Div\n    Span Placement=Block\n      *\n  Div\n    Span Placement=Block\n      *\n"},
      {"a repeated cell is an artifact",
       within({start(1, grid)}, cells({gcell(0, 0), gcell(0, 0, true)}), end(1)),
       "Div\n  Div\n    Span Placement=Block\n      *\n"},
      {"a cell outside a grid is what it holds",
       within({start(1, par())}, cells({gcell(0, 0)}), end(1)), "P\n  *\n"},
      {"a grid laid out for a list's items is the list's",
       {start(1, list()), start(2, grid), start(10, gcell(0, 0)),
        start(20, lib::pdf::list_item_label(text())), content(), end(20), end(10),
        start(11, gcell(1, 0)), start(21, lib::pdf::list_item_body(text())), content(), end(21),
        end(11), end(2), end(1)},
       "L ListNumbering=Circle\n  LI\n    Lbl\n      *\n    LBody\n      *\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built with the rules of PDF/UA-1 on, so the list around a grid also has to pass the check of
    // what an L may contain.
    auto tree = build(c.steps, true);
    ASSERT_TRUE(tree);
    EXPECT_EQ(describe(*tree), c.want);
  }
}

TEST(TagBuilder, TablesAreNumberedInTheirOrder) {
  std::vector<Step> steps = table_of({cell(0, 0, 'h'), cell(0, 1)});
  std::vector<Step> second = table_of({cell(0, 0, 'h'), cell(0, 1)});
  // Keeps the locations of the two tables apart: 1 becomes 101, and the cells 10 and 11 become 110
  // and 111. Without it both tables would be the same element to the builder.
  for (auto& st : second) st.loc += 100;
  steps.insert(steps.end(), second.begin(), second.end());
  auto tree = build(steps);
  ASSERT_TRUE(tree);
  const std::string d = describe(*tree);
  // Both tables have their header at (0,0), so the ids differ in the table number alone. The whole
  // tree goes into the message on failure.
  EXPECT_NE(d.find("TH #U1x0y0"), std::string::npos) << d;
  EXPECT_NE(d.find("TH #U2x0y0"), std::string::npos) << d;
}

TEST(TagBuilder, ElementsInAnotherLanguageCarryTheirOwn) {
  // (document language, per paragraph the languages of its text) -> the document's
  // language, each paragraph's own, and which texts' spans carry one.
  struct Case {
    const char* what;
    std::optional<std::string> doc;
    std::vector<std::vector<std::string>> pars;
    std::string want;
  };
  // In the third case the first text sets the paragraph to en, which is the document's language
  // and is printed as a dash. de-CH then differs from its paragraph and is reported for its own
  // span, and the last en needs nothing again. With no language set, the first text's en becomes
  // the document's, so only the fr paragraph carries one.
  const std::vector<Case> cases = {
      {"no document language: the first met becomes it",
       std::nullopt,
       {{"en"}, {"fr"}},
       "doc en | - | fr"},
      {"the document's language is not repeated", "en", {{"en"}, {"fr", "fr"}}, "doc en | - | fr"},
      {"a span in another language than its paragraph",
       "en",
       {{"en", "de-CH", "en"}},
       "doc en | - span de-CH"},
      {"a paragraph in the document's language after others",
       "fr",
       {{"en"}, {"fr"}},
       "doc fr | en | -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TagBuilder b;
    b.set_document_language(c.doc);
    std::size_t id = 0;
    // Collected while walking and put behind the languages of the tree at the end, which gives one
    // line to compare.
    std::string spans;
    std::uint64_t loc = 1;
    for (const auto& par_langs : c.pars) {
      lib::TagItem tag;
      tag.kind = lib::TagItem::Kind::Start;
      tag.location = lib::Location{{loc, 0}};
      tag.element = par();
      b.start(tag);
      for (const auto& l : par_langs) {
        // Asked once for each text, before it is added. A value comes back only where the text has
        // to carry a language that its element does not already give it.
        if (auto own = b.content_language(l)) spans += " span " + *own;
        b.add_content(id++);
      }
      tag.kind = lib::TagItem::Kind::End;
      b.end(tag);
      ++loc;
    }
    auto tree = std::move(b).finish();
    ASSERT_TRUE(tree);
    std::string got = "doc " + tree->lang.value_or("-");
    for (auto r : tree->root) got += " | " + tree->nodes[r].lang.value_or("-");
    EXPECT_EQ(got + spans, c.want);
  }
}

std::string errors_of(const lib::Diagnostics& ds) {
  std::string out;
  for (const auto& d : ds) {
    if (!out.empty()) out += "\n";
    // An internal error names the place in the source that found it.
    std::string message(d.message.view());
    // find returns npos when the message has no such part, and substr then keeps all of it, so
    // ordinary errors pass unchanged. Cutting the place off keeps the expected texts independent
    // of where in the source an error is raised.
    message = message.substr(0, message.find(" (occurred at "));
    out += message;
    for (const auto& h : d.hints) out += "\n  hint: " + std::string(h.text.view());
  }
  return out;
}

// Markers that do not nest: the element that binds less strongly is ended and continued,
// and what cannot be split is refused.
TEST(TagBuilder, MisnestedMarkersSplitTheWeakerElement) {
  const lib::Content emph = lib::Content::make(lib::EmphElem{});
  const lib::Content link = lib::Content::make(lib::LinkMarker{});
  const std::string split = "invalid document structure, this element's PDF tag would be split up";
  // This hint goes with the split that PDF/UA-1 forbids. The heading that cannot be split even
  // without it ends in the hint to report a bug instead.
  const std::string grouping =
      "\n  hint: this is probably caused by paragraph grouping\n  hint: maybe you've used a "
      "`parbreak`, `colbreak`, or `pagebreak`";
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool ua1;
    std::string want;  // the tree, or "!" and the error with its hints
  };
  // The third case ends its outermost element first. Strong opens around the paragraph and the
  // emphasis, and end(1) comes while both are open. The paragraph stays one P, and the styles are
  // moved inside it: the first text, under both, is Em with Strong in it, and the second, after
  // the strong's end, is in an Em alone. The link case gives two Link nodes in the same way, which
  // PDF/UA-1 refuses.
  const std::vector<Case> cases = {
      {"strong over a paragraph break: each paragraph whole, the strong in both",
       {start(1, par()), start(2, strong()), text_run(), end(1), start(3, par()), text_run(),
        end(2), content(), end(3)},
       false,
       "P\n  Strong\n    *\nP\n  Strong\n    *\n  *\n"},
      {"the same under PDF/UA-1, where paragraphs may not be split",
       {start(1, par()), start(2, strong()), text_run(), end(1), start(3, par()), text_run(),
        end(2), content(), end(3)},
       true,
       "P\n  Strong\n    *\nP\n  Strong\n    *\n  *\n"},
      {"a strong ending inside a paragraph and an emphasis: both lifted out of it",
       {start(1, strong()), start(2, par()), start(3, emph), text_run(), end(1), text_run(), end(3),
        end(2)},
       false,
       "P\n  Em\n    Strong\n      *\n  Em\n    *\n"},
      {"a link over a paragraph break is split",
       {start(1, par()), start(2, link), content(), end(1), start(3, par()), content(), end(2),
        end(3)},
       false,
       "P\n  Link\n    *\nP\n  Link\n    *\n"},
      {"but not under PDF/UA-1",
       {start(1, par()), start(2, link), content(), end(1), start(3, par()), content(), end(2),
        end(3)},
       true,
       "!PDF/UA-1 error: " + split + grouping},
      {"a heading ending inside a list",
       {start(1, heading(1)), start(2, list()), content(), end(1), content(), end(2)},
       false,
       "!" + split + "\n  hint: please report this as a bug"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto tree = build(c.steps, c.ua1);
    // The exclamation mark tells an error from a tree, so a case cannot pass by giving the right
    // words in the wrong way.
    EXPECT_EQ(tree ? describe(*tree) : "!" + errors_of(tree.error()), c.want);
  }
}

// Content laid out away from its element (a float's frame, a footnote's entry) is read
// where the element stands; the pieces of a table cell broken over pages are one cell.
TEST(TagBuilder, LogicalChildrenJoinTheirParents) {
  const auto place = [] {
    lib::PlaceElem p;
    p.float_ = true;
    return lib::Content::make(std::move(p));
  };
  const auto entry = [](std::uint64_t note) {
    lib::FootnoteEntry e;
    // The entry knows its reference only through the location on this copy of the footnote.
    // entry(2) meets the footnote started at 2; entry(9) meets nothing and its Note stays where it
    // was drawn.
    e.note = lib::Content::make(lib::FootnoteElem{}).located(lib::Location{{note, 0}});
    return lib::Content::make(std::move(e));
  };
  const lib::Content footnote = lib::Content::make(lib::FootnoteElem{});
  const lib::Content table = lib::Content::make(lib::TableElem{});
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool ua1;
    std::string want;
  };
  // In the case of the broken cell, the first group closes with cell 10 and its paragraph 11 still
  // open. Cell 12 is drawn in between, then a second group naming 10 takes the first cell up
  // again: end(11) closes the paragraph, the next content stands directly in the cell, and end(10)
  // closes it. One TD comes out, in front of the cell that was drawn meanwhile. A piece left open
  // this way and never resumed is an error.
  const std::vector<Case> cases = {
      {"a float drawn before its anchor is read at the anchor",
       {group_of(5), start(6, par()), content(), end(6), group_end(), start(1, par()), content(),
        end(1), start(5, place()), end(5), start(2, par()), content(), end(2)},
       false,
       "P\n  *\nP\n  *\nP\n  *\n"},
      {"loose content of a float is a block span at its anchor",
       {group_of(5), content(), group_end(), start(1, par()), content(), end(1), start(5, place()),
        end(5)},
       false,
       "P\n  *\nSpan Placement=Block\n  *\n"},
      {"a footnote's entry is read inside the paragraph of its reference",
       {start(1, par()), content(), start(2, footnote), content(), end(2), content(), end(1),
        start(3, entry(2)), content(), end(3)},
       false,
       "P\n  *\n  *\n  Note\n    *\n  *\n"},
      {"an entry of a footnote met nowhere stays where it is",
       {start(1, par()), content(), end(1), start(3, entry(9)), content(), end(3)},
       false,
       "P\n  *\nNote Placement=Block\n  *\n"},
      {"a cell broken over two pages, its paragraph open at the break",
       {start(1, table), group_of(10), start(10, cell(0, 0)), start(11, par()), content(),
        group_end(), start(12, cell(1, 0)), content(), end(12), group_of(10), end(11), content(),
        end(10), group_end(), end(1)},
       false,
       "Table\n  TR\n    TD\n      P\n        *\n      *\n    TD\n      *\n"},
      {"a float opened twice is ambiguous under PDF/UA-1",
       {start(5, place()), end(5), start(5, place()), end(5), group_of(5), start(1, par()),
        content(), end(1), group_end()},
       true,
       "!PDF/UA-1 error: ambiguous logical parent\n  hint: please report this as a bug"},
      {"and read at its first place otherwise",
       {start(5, place()), end(5), start(5, place()), end(5), group_of(5), start(1, par()),
        content(), end(1), group_end()},
       false,
       "P\n  *\n"},
      {"an element left open in a piece that never goes on",
       {group_of(10), start(11, par()), content(), group_end()},
       false,
       "!internal error: tags weren't properly closed\n  hint: please report this as a bug"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto tree = build(c.steps, c.ua1);
    EXPECT_EQ(tree ? describe(*tree) : "!" + errors_of(tree.error()), c.want);
  }
}

// A figure is tagged by what it holds; its captions go before it, or into its table.
TEST(TagBuilder, FiguresAreTaggedByWhatTheyHold) {
  const auto figure = [](std::optional<std::string> alt) {
    lib::FigureElem f;
    // An empty argument, written {} in the cases, leaves the figure without alternative text.
    // Setting it changes the outcome, because a described figure keeps only the content and links
    // of what it holds.
    if (alt) f.alt = std::optional<lib::Str>(lib::Str{lib::SharedString(*alt)});
    return lib::Content::make(std::move(f));
  };
  const lib::Content image = lib::Content::make(lib::ImageElem{});
  const lib::Content caption = lib::Content::make(lib::FigureCaption{});
  const lib::Content table = lib::Content::make(lib::TableElem{});
  const lib::Content link = lib::Content::make(lib::LinkMarker{});
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* want;
  };
  // The order drawn is not the order read: each caption here comes after the image or table and is
  // placed first. With an image the two sit in a Div; with a table the caption becomes the table's
  // first child and the figure adds no node. In the described figure the paragraph, heading and
  // image vanish as elements, leaving four items of content, one of them inside the Link.
  const Case cases[] = {
      {"only an image: the image stands for the figure",
       {start(1, figure({})), start(2, image), content(), end(2), end(1)},
       "Figure Placement=Block\n  *\n"},
      {"an image and a caption: both in a Div, the caption first",
       {start(1, figure({})), start(2, image), content(), end(2), start(3, caption), content(),
        end(3), end(1)},
       "Div\n  Caption\n    Span Placement=Block\n      *\n  Figure Placement=Block\n    *\n"},
      {"a table and a caption: the caption opens the table",
       {start(1, figure({})), start(2, table), start(10, cell(0, 0)), content(), end(10), end(2),
        start(3, caption), content(), end(3), end(1)},
       "Table\n  Caption\n    Span Placement=Block\n      *\n  TR\n    TD\n      *\n"},
      {"alternative text and a link: a Figure around the link",
       {start(1, figure("A map")), start(4, link), content(), end(4), end(1)},
       "Figure Placement=Block\n  Link\n    *\n"},
      {"text and a link in a paragraph: a Div",
       {start(1, figure({})), start(5, par()), content(), start(4, link), content(), end(4), end(5),
        end(1)},
       "Div Placement=Block\n  P\n    *\n    Link\n      *\n"},
      {"content alone: a Figure",
       {start(1, figure({})), content(), end(1)},
       "Figure Placement=Block\n  *\n"},
      {"alternative text says it all: what it holds gives only its content, and its links",
       {start(1, figure("A map")), start(5, par()), content(), start(4, link), content(), end(4),
        end(5), start(6, heading(1)), content(), end(6), start(2, image), content(), end(2),
        end(1)},
       "Figure Placement=Block\n  *\n  Link\n    *\n  *\n  *\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto tree = build(c.steps);
    ASSERT_TRUE(tree) << tree.error()[0].message.view();
    EXPECT_EQ(describe(*tree), c.want);
  }
}

// Under PDF/UA-1 a table, figure or formula says where its text stands on its page; the
// innermost such element takes the text, and one met on two pages says nothing.
TEST(TagBuilder, BoundingBoxesOfTablesFiguresAndFormulas) {
  // Each text is a page number with its rectangle, drawn one after another in a single table cell,
  // or in a caption inside that cell. The builder is driven directly because steps carry no boxes.
  const auto run = [](bool ua1, const std::vector<std::pair<std::size_t, pdfw::Rect>>& texts,
                      bool caption) {
    TagBuilder b(ua1);
    const auto tag = [](lib::TagItem::Kind kind, std::uint64_t loc, lib::Content e = {}) {
      lib::TagItem t;
      t.kind = kind;
      t.location = lib::Location{{loc, 0}};
      t.element = std::move(e);
      return t;
    };
    b.start(tag(lib::TagItem::Kind::Start, 1, lib::Content::make(lib::TableElem{})));
    b.start(tag(lib::TagItem::Kind::Start, 2, cell(0, 0)));
    if (caption)
      b.start(tag(lib::TagItem::Kind::Start, 3, lib::Content::make(lib::FigureCaption{})));
    std::size_t id = 0;
    for (const auto& [page, rect] : texts) {
      // The rectangle is handed over just before the content it belongs to, and only while the
      // builder asks for boxes.
      if (b.wants_boxes()) b.extend_box(page, rect);
      b.add_content(id++);
    }
    if (caption) b.end(tag(lib::TagItem::Kind::End, 3));
    b.end(tag(lib::TagItem::Kind::End, 2));
    b.end(tag(lib::TagItem::Kind::End, 1));
    auto tree = std::move(b).finish();
    return tree ? describe(*tree) : std::string("error");
  };
  // The box is the union of both rectangles on page 0: the smaller of 1 and 0, the smaller of 2
  // and 5, the larger of 3 and 2, the larger of 4 and 6, which makes 0,2,3,6.
  EXPECT_EQ(run(true, {{0, {1, 2, 3, 4}}, {0, {0, 5, 2, 6}}}, false),
            "Table BBox=0,2,3,6\n  TR\n    TD\n      *\n      *\n");
  // The same rectangles, the second now on page 1. One box cannot describe two pages, so the
  // attribute is left out altogether.
  EXPECT_EQ(run(true, {{0, {1, 2, 3, 4}}, {1, {0, 5, 2, 6}}}, false),
            "Table\n  TR\n    TD\n      *\n      *\n");
  // A caption (in a cell here) takes the text; a caption's tag has no box.
  EXPECT_EQ(run(true, {{0, {1, 2, 3, 4}}}, true),
            "Table\n  TR\n    TD\n      Caption\n        Span Placement=Block\n          *\n");
  // The rectangle is offered as before, but without PDF/UA-1 no box is written.
  EXPECT_EQ(run(false, {{0, {1, 2, 3, 4}}}, false), "Table\n  TR\n    TD\n      *\n");
}

// An outline's entries nest by level, each link a reference; the fill dots are layout.
TEST(TagBuilder, OutlineEntriesNestByLevel) {
  const auto entry = [](std::uint64_t level) {
    lib::OutlineEntry e;
    e.level = lib::NonZero<std::uint64_t>{level};
    return lib::Content::make(std::move(e));
  };
  const lib::Content outline = lib::Content::make(lib::OutlineElem{});
  const lib::Content body = lib::pdf::outline_body(text());
  const lib::Content link = lib::Content::make(lib::LinkMarker{});
  // Counts as an artifact, so build drops the content inside it. That is why the link is drawn
  // with two items and printed with one.
  const lib::Content dots = lib::Content::make(lib::RepeatElem{});
  // The outline itself opens nothing: its title is a heading before the TOC of its body,
  // which may hold only outlines and their entries.
  const std::vector<Step> steps = {start(7, outline),
                                   start(8, heading(1)),
                                   content(),
                                   end(8),
                                   start(1, body),
                                   start(2, entry(1)),
                                   start(3, link),
                                   content(),
                                   start(4, dots),
                                   content(),
                                   end(4),
                                   end(3),
                                   end(2),
                                   start(5, entry(3)),
                                   content(),
                                   end(5),
                                   start(6, entry(2)),
                                   content(),
                                   end(6),
                                   end(1),
                                   end(7)};
  auto tree = build(steps);
  ASSERT_TRUE(tree);
  // The levels come as 1, 3, 2. Level 1 is a TOCI directly in the TOC. Level 3 sits two lists
  // deeper, with a TOC opened for the level that was skipped. Level 2 then goes back into that
  // middle TOC, after the deeper one. The first entry's text lies in a link and is wrapped as
  // Reference and Link; the other two hold bare text and get a block span.
  EXPECT_EQ(describe(*tree),
            "H1 T=x\n  *\nTOC\n  TOCI\n    Reference Placement=Block\n      Link\n        *\n"
            "  TOC\n    TOC\n      TOCI\n        Span Placement=Block\n          *\n    TOCI\n"
            "      Span Placement=Block\n        *\n");
}

TEST(TagBuilder, MarkersLeftOpenAreAnInternalError) {
  // The paragraph has no end step, so the error can only come from finish.
  auto tree = build({start(1, par()), content()});
  ASSERT_FALSE(tree);
  const std::string message(tree.error()[0].message.view());
  // Searched for and not compared whole, because an internal error goes on to name a place in the
  // source.
  EXPECT_NE(message.find("tags weren't properly closed"), std::string::npos) << message;
}

TEST(TagBuilder, HeadingLevelsUnderPdfUa1) {
  struct Case {
    std::vector<std::uint64_t> levels;
    bool ua1;
    const char* want;  // the first error, or "" for none
  };
  // Going deeper is allowed one level at a time, going back by any number: 1, 2, 3, 1, 2 passes
  // although it falls from 3 to 1. In the first case 1 to 2 is fine and 2 to 4 is refused. A lone
  // level 2 is refused for not starting at 1, and the last case shows the same skip accepted when
  // ua1 is off.
  const Case cases[] = {
      {{1, 2, 4}, true, "PDF/UA-1 error: skipped from heading level 2 to 4"},
      {{2}, true, "PDF/UA-1 error: the first heading must be of level 1"},
      {{1, 2, 3, 1, 2}, true, ""},
      {{1, 2, 4}, false, ""},
  };
  for (const Case& c : cases) {
    std::vector<Step> steps;
    std::uint64_t loc = 1;
    for (auto level : c.levels) {
      steps.push_back(start(loc, heading(level)));
      steps.push_back(content());
      // The location moves on only here, after the start has used it, so both markers of a heading
      // share one number.
      steps.push_back(end(loc++));
    }
    auto tree = build(steps, c.ua1);
    if (*c.want == '\0') {
      EXPECT_TRUE(tree);
    } else {
      ASSERT_FALSE(tree);
      // Compares the message of the first error alone; hints and any further errors are not looked
      // at.
      EXPECT_EQ(tree.error()[0].message.view(), c.want);
    }
  }
}

// Heading levels are read in the order of the settled tree: a float's heading where the
// float stands, nothing inside an alternative text or an artifact.
TEST(TagBuilder, HeadingLevelsFollowTheTree) {
  const lib::Content place = [] {
    lib::PlaceElem p;
    p.float_ = true;
    return lib::Content::make(std::move(p));
  }();
  lib::FigureElem described;
  // Makes the figure one whose inside is replaced by its description, so a heading in it is not
  // read as one.
  described.alt = std::optional<lib::Str>(lib::Str{lib::SharedString("A map")});
  const lib::Content figure = lib::Content::make(std::move(described));
  const lib::Content furniture = lib::pdf::artifact(text(), lib::pdf::ArtifactKind::Header);
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string want;  // the errors; empty: accepted
  };
  // In the first case the drawing order is 3, 1, 2, but the float stands at its anchor after the
  // first heading, so the levels are read 1, 3, 2 and the step from 1 to 3 is refused. The second
  // case draws 2 before 1 and reads 1, 2, which passes; checked in drawing order it would fail for
  // starting at 2.
  const std::vector<Case> cases = {
      {"a float of level 3 drawn first, anchored after a level 1",
       {group_of(5), start(6, heading(3)), content(), end(6), group_end(), start(1, heading(1)),
        content(), end(1), start(5, place), end(5), start(2, heading(2)), content(), end(2)},
       "PDF/UA-1 error: skipped from heading level 1 to 3\n"
       "  hint: heading levels must be consecutive"},
      {"a float of level 2 drawn first, anchored after a level 1",
       {group_of(5), start(6, heading(2)), content(), end(6), group_end(), start(1, heading(1)),
        content(), end(1), start(5, place), end(5)},
       ""},
      {"inside an alternative text",
       {start(1, heading(1)), content(), end(1), start(2, figure), start(3, heading(4)), content(),
        end(3), end(2)},
       ""},
      {"inside an artifact",
       {start(1, heading(1)), content(), end(1), start(2, furniture), start(3, heading(4)),
        content(), end(3), end(2)},
       ""},
      {"a level beyond six is told as it is",
       {start(1, heading(1)), content(), end(1), start(2, heading(9)), content(), end(2)},
       "PDF/UA-1 error: skipped from heading level 1 to 9\n"
       "  hint: heading levels must be consecutive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto tree = build(c.steps, true);
    EXPECT_EQ(tree ? std::string() : errors_of(tree.error()), c.want);
  }
}

// The errors of the walk come first (headings without title, decorations), then those of
// the settled tree in reading order (heading levels before an element, the rules of its
// children after it), then the images and equations without alternative text.
TEST(TagBuilder, ErrorsComeInTheirOrder) {
  const lib::Content image = lib::Content::make(lib::ImageElem{});
  // The steps are laid out almost in reverse of the errors. The image without alternative text
  // comes first and is reported last, and the heading without a title is the last step and the
  // first error. In between, the level 3 heading inside the list is judged for its level before
  // the list is judged for holding a heading, since a list's children are checked once they have
  // been walked.
  auto tree = build({start(1, image), content(), end(1), start(2, heading(1)), content(), end(2),
                     start(3, list()), start(4, heading(3)), content(), end(4), end(3),
                     start(5, heading(2, lib::Content::empty())), end(5)},
                    true);
  ASSERT_FALSE(tree);
  EXPECT_EQ(errors_of(tree.error()),
            "PDF/UA-1 error: heading title is empty\n"
            "PDF/UA-1 error: skipped from heading level 1 to 3\n"
            "  hint: heading levels must be consecutive\n"
            "PDF/UA-1 error: invalid list (L) structure\n"
            "  hint: list (L) may not contain heading (Hn)\n"
            "  hint: this is probably caused by a show rule\n"
            "PDF/UA-1 error: missing alt text\n"
            "  hint: make sure your images and equations have alt text");
}

// A heading is announced by its title, the plain text of its body; under PDF/UA-1 one
// without any is refused, and one whose text a context expression gives only when shown
// is told apart. Neither stops the walk: every heading is reported.
TEST(TagBuilder, HeadingsWithoutTitleUnderPdfUa1) {
  const auto context = [] { return lib::Content::make(lib::ContextElem{}); };
  const auto strong_of = [](lib::Content body) {
    lib::StrongElem s;
    // Puts a body inside a strong, to show that the title is looked for in nested content as well.
    s.body = std::move(body);
    return lib::Content::make(std::move(s));
  };
  const auto seq = [](std::vector<lib::Content> items) { return lib::sequence(std::move(items)); };
  const std::string empty = "PDF/UA-1 error: heading title is empty";
  const std::string undetermined =
      "PDF/UA-1 error: heading title could not be determined\n  hint: this seems to be caused by "
      "a context expression within the heading\n  hint: consider wrapping the entire heading "
      "in a context expression instead";
  struct Case {
    const char* what;
    lib::Content body;
    std::string want;  // the errors with their hints; empty: accepted
  };
  // A context expression matters only when no plain text is found: beside the text x the heading
  // has a title and is accepted. Without text the error depends on whether such an expression is
  // there, even inside a strong.
  const std::vector<Case> cases = {
      {"text", text(), ""},
      {"no content", lib::Content::empty(), empty},
      {"an empty strong", strong_of(lib::Content::empty()), empty},
      {"a context expression", context(), undetermined},
      {"a context expression inside a strong", strong_of(context()), undetermined},
      {"text beside a context expression", seq({text(), context()}), ""},
  };
  const auto text_of = [](const lib::Diagnostics& ds) {
    std::string out;
    for (const auto& d : ds) {
      if (!out.empty()) out += "\n";
      out += std::string(d.message.view());
      for (const auto& h : d.hints) out += "\n  hint: " + std::string(h.text.view());
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Step> steps = {start(1, heading(1, c.body)), content(), end(1)};
    auto tree = build(steps, true);
    EXPECT_EQ(tree ? std::string() : text_of(tree.error()), c.want);
    // The same headings are accepted without PDF/UA-1, with or without a title.
    EXPECT_TRUE(build(steps, false));
  }
  // Two headings without title: both said, in their order.
  auto two = build({start(1, heading(1, lib::Content::empty())), end(1),
                    start(2, heading(2, context())), end(2)},
                   true);
  ASSERT_FALSE(two);
  // The second heading is of level 2, one below the first, so no error about levels mixes in and
  // the two about titles are compared alone.
  EXPECT_EQ(text_of(two.error()), empty + "\n" + undetermined);
}

TEST(TagBuilder, DeepNestingAndManyElementsStayLinear) {
  std::vector<Step> steps;
  const lib::Content quote = lib::Content::make(lib::QuoteElem{});
  for (std::uint64_t i = 1; i <= 10000; ++i) steps.push_back(start(i, quote));
  steps.push_back(text_run());
  // Stops after 1, so the unsigned counter never has to pass below 0. Ending in reverse order
  // keeps the quotes properly nested.
  for (std::uint64_t i = 10000; i >= 1; --i) steps.push_back(end(i));
  auto deep = build(steps);
  ASSERT_TRUE(deep);
  // One node for each quote: the text inside the innermost one adds none.
  EXPECT_EQ(deep->nodes.size(), 10000u);
  // The structure checks walk it without recursion.
  EXPECT_TRUE(build(steps, true));
  // Strong text as deep: one run for the text of each level, however many are open.
  steps.clear();
  // The text at level k has k strong elements open. One Strong node for each text makes 10,000; a
  // node for each open element around each text would make 10,000 x 10,001 / 2 = 50,005,000.
  for (std::uint64_t i = 1; i <= 10000; ++i) {
    steps.push_back(start(i, strong()));
    steps.push_back(text_run());
  }
  for (std::uint64_t i = 10000; i >= 1; --i) steps.push_back(end(i));
  auto styled = build(steps, true);
  ASSERT_TRUE(styled);
  EXPECT_EQ(styled->nodes.size(), 10000u);
  steps.clear();
  // All of level 1, so the check of heading levels has nothing to refuse in the build under
  // PDF/UA-1 below.
  for (std::uint64_t i = 1; i <= 100000; ++i) {
    steps.push_back(start(i, heading(1)));
    steps.push_back(content());
    steps.push_back(end(i));
  }
  auto many = build(steps, true);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->root.size(), 100000u);
}

// Ends of deep nestings that cross again and again would continue every element inside
// each time: past a bound that grows with the markers, the structure is refused.
TEST(TagBuilder, MisnestingGrowsOnlyWithTheMarkers) {
  std::vector<Step> steps{start(1, par())};
  // Ten thousand strong elements, at locations 2 to 10001, inside the paragraph at 1. The new
  // paragraph gets 20000 to stay clear of them.
  for (std::uint64_t i = 2; i <= 10001; ++i) steps.push_back(start(i, strong()));
  steps.push_back(content());
  // Once: every strong goes on after the paragraph.
  steps.push_back(end(1));
  steps.push_back(start(20000, par()));
  steps.push_back(content());
  // Copied here so that both halves of the test share the same beginning and differ only in the
  // order in which the strongs end.
  auto once = steps;
  for (std::uint64_t i = 10001; i >= 2; --i) once.push_back(end(i));
  once.push_back(end(20000));
  auto fine = build(once);
  ASSERT_TRUE(fine);
  // The bound leaves room for each strong to appear on both sides of the paragraph's end, but not
  // for growth with the square of the depth.
  EXPECT_LE(fine->nodes.size(), 3u * 10001u);
  // Outermost first: each end lifts the paragraph out of all the strongs still open.
  for (std::uint64_t i = 2; i <= 10001; ++i) steps.push_back(end(i));
  steps.push_back(end(20000));
  // After the first of these ends 9,999 strongs are still open, after the second 9,998, and so on:
  // together 49,995,000 to be continued, against some twenty thousand markers. The refusal comes
  // without PDF/UA-1 too, as ua1 is left off here.
  auto refused = build(steps);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error()[0].message.view(),
            "invalid document structure, this element's PDF tag would be split up");
}

// Each footnote's entry finds its reference by a lookup, not a search.
TEST(TagBuilder, ManyFootnotesStayLinear) {
  constexpr std::uint64_t kNotes = 100000;
  std::vector<Step> steps;
  for (std::uint64_t i = 0; i < kNotes; ++i) {
    // Paragraphs, references and entries take their locations from three ranges a million apart.
    // With 100,000 of each the ranges cannot meet.
    steps.push_back(start(1'000'000 + i, par()));
    steps.push_back(start(2'000'000 + i, lib::Content::make(lib::FootnoteElem{})));
    steps.push_back(content());
    steps.push_back(end(2'000'000 + i));
    steps.push_back(end(1'000'000 + i));
  }
  for (std::uint64_t i = 0; i < kNotes; ++i) {
    lib::FootnoteEntry e;
    // The location has to equal that of the reference started above, 2,000,000 + i, for the entry
    // to find its way into paragraph i.
    e.note = lib::Content::make(lib::FootnoteElem{}).located(lib::Location{{2'000'000 + i, 0}});
    steps.push_back(start(3'000'000 + i, lib::Content::make(std::move(e))));
    steps.push_back(content());
    steps.push_back(end(3'000'000 + i));
  }
  auto tree = build(steps);
  ASSERT_TRUE(tree);
  // As many roots as paragraphs: no entry is left over at the top, although all of them are drawn
  // after the last paragraph.
  ASSERT_EQ(tree->root.size(), kNotes);
  for (std::size_t r : tree->root) {
    const auto& kids = tree->nodes[r].kids;
    // The reference's own content comes first and the Note second, so kids[1] is the one that
    // names a node. Asserting in the loop stops at the first wrong paragraph instead of repeating
    // the failure up to 100,000 times.
    ASSERT_EQ(kids.size(), 2u);
    ASSERT_EQ(tree->nodes[kids[1].index].role, "Note");
  }
}

// An alternative text of 10 MB is carried as it is, once, by the element it describes.
TEST(TagBuilder, AHugeAlternativeTextIsCarriedOnce) {
  lib::FigureElem f;
  f.alt = std::optional<lib::Str>(lib::Str{lib::SharedString(std::string(10'000'000, 'a'))});
  const lib::Content figure = lib::Content::make(std::move(f));
  auto tree = build({start(1, figure), start(2, lib::Content::make(lib::LinkMarker{})), content(),
                     end(2), start(3, par()), content(), end(3), end(1)},
                    true);
  ASSERT_TRUE(tree);
  EXPECT_EQ(describe(*tree), "Figure Placement=Block\n  Link\n    *\n  *\n");
  // The printed tree does not show alternative texts, so they are counted on the nodes: one for
  // the figure and none for the link or the content inside.
  std::size_t with_alt = 0;
  for (const auto& n : tree->nodes) with_alt += n.alt.has_value();
  EXPECT_EQ(with_alt, 1U);
  EXPECT_EQ(tree->nodes[tree->root[0]].alt->size(), 10'000'000U);
}

TEST(TagBuilder, ALargeTableGetsItsStructure) {
  // 1,000 columns of 250 rows under a header row: every data cell names its column's
  // header once.
  constexpr std::uint64_t n = 1000, m = 250;
  std::vector<lib::Content> cells;
  cells.reserve(n * m);
  // The header row is one of the m rows, which leaves m - 1 = 249 rows of data and 1,000 x 249 =
  // 249,000 cells that must name a header.
  for (std::uint64_t y = 0; y < m; ++y)
    for (std::uint64_t x = 0; x < n; ++x) cells.push_back(cell(x, y, y == 0 ? 'h' : 'd'));
  auto tree = build(table_of(cells));
  ASSERT_TRUE(tree);
  std::size_t rows = 0, with_headers = 0;
  for (const auto& node : tree->nodes) {
    rows += node.role == "TR";
    // A comparison adds 1 or 0. A data cell counts if it has exactly one attribute holding exactly
    // one string, so a cell that listed its header twice, or listed two, would be missing from the
    // sum.
    with_headers +=
        node.role == "TD" && node.attrs.size() == 1 && node.attrs[0].strings.size() == 1;
  }
  EXPECT_EQ(rows, m);
  EXPECT_EQ(with_headers, n * (m - 1));
}

// The outermost open artifact says what the drawing inside it is, however it nests.
TEST(TagBuilder, ArtifactsKeepTheKindOfTheOutermost) {
  using A = pdfw::Surface::ArtifactType;
  const lib::Content footer = lib::pdf::artifact(text(), lib::pdf::ArtifactKind::Footer);
  const lib::Content numbers = lib::pdf::artifact(text(), lib::pdf::ArtifactKind::PageNumber);
  const lib::Content fill = lib::Content::make(lib::RepeatElem{});
  const lib::Content hidden = lib::Content::make(lib::HideElem{});
  lib::TableCell repeated;
  // Marks the cell as one drawn again on a later page, which makes it an artifact; without the
  // flag it would be ordinary table content.
  repeated.is_repeated = true;
  const lib::Content cell = lib::Content::make(std::move(repeated));
  TagBuilder b;
  std::vector<A> seen;
  // Notes the kind at this moment. The calls below are joined by commas, which evaluate from left
  // to right, so each look sees the state just after the marker before it.
  const auto look = [&] { seen.push_back(b.artifact_type()); };
  const auto at = [&](char op, std::uint64_t loc, const lib::Content& e = {}) {
    lib::TagItem tag;
    tag.location = lib::Location{{loc, 0}};
    tag.kind = op == 's' ? lib::TagItem::Kind::Start : lib::TagItem::Kind::End;
    if (op == 's') tag.element = e;
    // Chosen by the same letters as the steps, but sent straight to the builder, because build
    // would not let the test look in between.
    op == 's' ? b.start(tag) : b.end(tag);
  };
  look();                                  // nothing open
  at('s', 1, footer), look();              // footer
  at('s', 2, fill), look();                // a fill inside the footer is the footer's
  at('e', 2), look();                      // footer
  at('e', 1), look();                      // nothing
  at('s', 3, fill), look();                // layout
  at('s', 4, numbers), look();             // still the layout outside it
  at('e', 4), at('e', 3), look();          // nothing
  at('s', 5, cell), look();                // a repeated cell is pagination
  at('e', 5), at('s', 6, hidden), look();  // hidden content has no kind
  at('e', 6), b.enter_artifact(), look();  // a tiling's cell, none either
  b.leave_artifact(), look();
  // One entry for each of the twelve looks above, in their order. Unspecified stands for nothing
  // open as well as for hidden content and for an artifact entered without a kind.
  EXPECT_EQ(seen, (std::vector<A>{A::Unspecified, A::Footer, A::Footer, A::Footer, A::Unspecified,
                                  A::Layout, A::Layout, A::Unspecified, A::Pagination,
                                  A::Unspecified, A::Unspecified, A::Unspecified}));
  // Needed besides the last entry, since Unspecified alone does not tell whether an artifact is
  // still open.
  EXPECT_FALSE(b.in_artifact());
}

}  // namespace
}  // namespace morvane::pdf
