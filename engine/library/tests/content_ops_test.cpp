// Building and combining content: the shared empty content, sequences and joining,
// attaching styles, traversal, plain text, repetition, representation.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_world.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/text.hpp"
#include "test_support.hpp"

namespace morvane::library {
namespace {

Content sym(const char* text) { return Content::make(SymbolElem{Str{SharedString(text)}}); }
Content text(const char* t) { return Content::make(TextElem{Str{SharedString(t)}}); }
// The content must be a sequence, and the reference points into its block. It stays usable only
// while some handle keeps that block alive, so loops over it need a named content and not a
// temporary.
const std::vector<Content>& children(const Content& c) {
  return c.elem_data<SequenceElem>().children;
}
Label label(const char* name) { return Label{utils::PicoStr::intern(name).into_raw()}; }

// Builds a style list with a single entry, which lets the tests below count merged lists by their
// size.
Styles level(std::int64_t v) {
  Styles s;
  s.set(SampleElem::elem(), SampleElem::k_level, v);
  return s;
}

TEST(ContentOps, TheEmptyContentIsSharedAndSequencesCollapse) {
  const Content a = Content::empty();
  const Content b;
  EXPECT_TRUE(a.shares_block_with(b));
  EXPECT_TRUE(a.is<SequenceElem>());
  EXPECT_TRUE(children(a).empty());
  EXPECT_TRUE(a.span().is_detached());

  // No items gives the shared empty block and a single item gives that item's own block, so
  // neither case wraps anything in a new sequence.
  EXPECT_TRUE(sequence({}).shares_block_with(a));
  const Content x = sym("x");
  EXPECT_TRUE(sequence({x}).shares_block_with(x)) << "one item is the item itself";
  const Content two = sequence({x, Content::empty()});
  ASSERT_TRUE(two.is<SequenceElem>());
  EXPECT_EQ(children(two).size(), 2u) << "empty items are kept";
}

TEST(ContentOps, JoiningMakesSequencesAndKeepsTheExtendedSequencesLabel) {
  const Content x = sym("x"), y = sym("y");
  Content labelled_seq = Content::make(SequenceElem{{x, y}});
  labelled_seq.set_label(label("here"));
  struct Case {
    const char* what;
    Content left, right;
    std::vector<std::string> texts;
    bool labelled;
  };
  // The label column follows whichever operand is a sequence being extended, on either side. With
  // x on the left, x goes in front of the labelled sequence's children, giving x, x, y, and the
  // label stays. In the last row both operands are sequences; their children are joined flat and
  // the left one's label is kept.
  const Case cases[] = {
      {"empty + x", Content::empty(), x, {"x"}, false},
      {"x + empty", x, Content::empty(), {"x"}, false},
      {"x + y", x, y, {"x", "y"}, false},
      {"labelled sequence + y", labelled_seq, y, {"x", "y", "y"}, true},
      {"x + labelled sequence", x, labelled_seq, {"x", "x", "y"}, true},
      {"sequence + sequence",
       labelled_seq,
       Content::make(SequenceElem{{y}}),
       {"x", "y", "y"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Content sum = content_add(c.left, c.right);
    // children() reads the block as a sequence, so the kind is asserted before the loop below uses
    // it.
    ASSERT_TRUE(sum.is<SequenceElem>());
    std::vector<std::string> texts;
    for (const Content& ch : children(sum)) texts.push_back(plain_text(ch));
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(sum.label().has_value(), c.labelled);
  }
  // The case table holds handles to the same block, so a join that wrote into it would show up
  // here as more than two children.
  EXPECT_EQ(children(labelled_seq).size(), 2u) << "the shared operand is not changed";
  // The first two rows joined onto the shared empty content. Had they extended it in place, each
  // later empty content would carry an x.
  EXPECT_TRUE(Content::empty().is<SequenceElem>() && children(Content::empty()).empty());
}

TEST(ContentOps, RepeatedJoiningExtendsOneBlockInPlace) {
  Content acc;
  content_add_assign(acc, sym("a"));
  // The address is taken after the first join, not before it: acc starts on the shared empty
  // block, which must not be extended. From here on acc is the only handle, so the 1000 further
  // joins may reuse the block, ending at 1 + 1000 children.
  const Inner* block = &acc.inner();
  for (int i = 0; i < 1000; ++i) content_add_assign(acc, sym("b"));
  EXPECT_EQ(&acc.inner(), block) << "a sequence held once is extended in place";
  EXPECT_EQ(children(acc).size(), 1001u);
  // The hash was cleared when the children changed.
  const Content fresh = Content::make(SequenceElem{children(acc)});
  EXPECT_EQ(acc.elem_hash(), fresh.elem_hash());
}

TEST(ContentOps, StylingMergesIntoStyledContentAndNeverNests) {
  const Content x = sym("x");
  // An empty style list adds nothing, so the same block comes back without a styled element around
  // it.
  EXPECT_TRUE(styled_with_map(x, Styles()).shares_block_with(x));
  const Content once = styled_with_map(x, level(2));
  ASSERT_TRUE(once.is<StyledElem>());
  EXPECT_TRUE(once.span().is_detached());
  const Content twice = styled_with_map(once, level(1));
  ASSERT_TRUE(twice.is<StyledElem>());
  const auto& data = twice.elem_data<StyledElem>();
  EXPECT_TRUE(data.child.is<SymbolElem>()) << "no second styled element";
  // One entry from each call: level 2 from the first and level 1 from the second, both in one list
  // around the symbol.
  ASSERT_EQ(data.styles.size(), 2u);
  // The new list is outermost: the existing entry still wins.
  EXPECT_EQ(
      StyleChain(data.styles).get_cloned<std::int64_t>(SampleElem::elem(), SampleElem::k_level, 0),
      2);
  // Adds a single style instead of a list. It merges in the same way, so the count goes from 2 to
  // 3 and the child is still not nested.
  const Content three = styled(twice, level(0).list[0]);
  EXPECT_EQ(three.elem_data<StyledElem>().styles.size(), 3u);
  EXPECT_EQ(once.elem_data<StyledElem>().styles.size(), 1u) << "the shared original is untouched";
  // Styles take no part in equality; they do in the hash.
  EXPECT_TRUE(once == twice);
  EXPECT_NE(once.hash128(), twice.hash128());
}

TEST(ContentOps, TraversalVisitsContentBeforeItsFieldsAndPlainTextJoins) {
  const Content tree =
      sequence({sym("a"), styled_with_map(sequence({text("b"), sym("c")}), level(1)), sym("d")});
  std::vector<std::string> order;
  // The visitor returns false to go on. Returning true stops the walk, and traverse then returns
  // true as well.
  traverse(tree, [&](const Content& c) {
    order.emplace_back(c.elem().name());
    return false;
  });
  // A parent comes before its children, and the styled element's child is visited before the
  // sibling that follows it. The last two symbols are c, from inside the styled part, and d.
  EXPECT_EQ(order, (std::vector<std::string>{"sequence", "symbol", "styled", "sequence", "text",
                                             "symbol", "symbol"}));
  EXPECT_EQ(plain_text(tree), "abcd");
  EXPECT_EQ(plain_text(sequence({sym("x"), sym("y")})), "xy");
  int visited = 0;
  // The comma expression counts the visit before testing the element. The walk sees sequence,
  // symbol, styled, sequence and then text, so it stops at the fifth visit and never reaches c or
  // d.
  EXPECT_TRUE(traverse(tree, [&](const Content& c) { return ++visited, c.is<TextElem>(); }));
  EXPECT_EQ(visited, 5);
}

TEST(ContentOps, TheNaiveQueryFindsTheFirstMatchInTraversalOrder) {
  Content labelled = sym("c");
  labelled.set_label(label("found"));
  const Content tree =
      sequence({text("a"), styled_with_map(sequence({sym("b"), labelled}), level(1)), sym("d")});
  struct Case {
    const char* what;
    Selector selector;
    std::optional<std::string> text;
  };
  // The expected text is the plain text of the match, so matching the root sequence yields the
  // whole "abcd". In the last row the label is listed first, but the text element "a" comes
  // earlier in the tree and wins: traversal order decides, not the order of the selector's
  // members.
  const Case cases[] = {
      {"the first symbol, inside the styled part", Selector::elem(SymbolElem::elem()), "b"},
      {"the tree itself comes first", Selector::elem(SequenceElem::elem()), "abcd"},
      {"a label", Selector::label(label("found")), "c"},
      {"no match", Selector::label(label("missing")), std::nullopt},
      {"the first member that matches anywhere",
       Selector::any_of({Selector::label(label("found")), Selector::elem(TextElem::elem())}), "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto found = query_first_naive(tree, c.selector);
    // Ends the test if only one side has a value, so both dereferences below are valid.
    ASSERT_EQ(found.has_value(), c.text.has_value());
    if (found) {
      EXPECT_EQ(plain_text(*found), *c.text);
    }
  }
  // Field filters are read without styles: a level set around the element is not seen,
  // one stored on it is.
  auto level_two = [] {
    SelectorFilters filters;
    filters.push(SelectorFilter{SampleElem::k_level, Value(std::int64_t{2})});
    return Selector::elem(SampleElem::elem(), std::move(filters));
  };
  const Content unset = styled_with_map(Content::make(SampleElem{Content::empty(), {}}), level(2));
  EXPECT_FALSE(query_first_naive(unset, level_two()));
  // Keeps the unset element first and adds one with level 2 stored in its own field. The query has
  // to pass over the first to reach the second, which is child 1 of the sequence.
  const Content stored = sequence({unset, Content::make(SampleElem{Content::empty(), {}, 2})});
  const auto found = query_first_naive(stored, level_two());
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->shares_block_with(children(stored)[1]))
      << "a clone of the content in the tree";
}

TEST(ContentOps, RepeatAndRepresentation) {
  const Content x = sym("x");
  // Repeating zero times gives the shared empty content and once gives the item's own block. Only
  // from two on is a sequence needed.
  EXPECT_TRUE(repeat(x, 0).shares_block_with(Content::empty()));
  EXPECT_TRUE(repeat(x, 1).shares_block_with(x));
  EXPECT_EQ(children(repeat(x, 3)).size(), 3u);
  struct Case {
    Content c;
    const char* repr;
  };
  // A lone symbol prints as its text in brackets, while a sequence of two prints as a call listing
  // its items. Styles are not spelled out; they appear as two dots after the child.
  const Case cases[] = {
      {Content::empty(), "[]"},
      {x, "[x]"},
      {sequence({x, sym("y")}), "sequence([x], [y])"},
      {styled_with_map(x, level(1)), "styled(child: [x], ..)"},
  };
  for (const auto& c : cases) EXPECT_EQ(repr(Value(c.c)), c.repr);
}

TEST(ContentOps, HeaderOperationsKeepTheElementHash) {
  Content c = sym("x");
  const auto h = c.elem_hash();
  // A second handle on the block, so the changes to c below must move it to a private copy. The
  // last two checks confirm that this handle saw none of them.
  const Content shared = c;
  c = std::move(c).labelled(label("l")).located(Location{{1, 2}}).guarded(3);
  c.mark_prepared();
  // Reads the cached cell directly instead of calling elem_hash(), which could compute the value
  // again and hide that the cache had been dropped along the way.
  EXPECT_EQ(c.inner().hash.get(), h);
  EXPECT_TRUE(c.is_prepared());
  EXPECT_TRUE(c.is_guarded(3));
  // Guards are kept by index: setting 3 must not make 2 look set.
  EXPECT_FALSE(c.is_guarded(2));
  EXPECT_EQ(c.location(), (Location{{1, 2}}));
  EXPECT_FALSE(shared.label().has_value()) << "made unique first";
  EXPECT_FALSE(shared.is_prepared());
}

// Prepared is a mark of the handle: marking a copy leaves the block shared and the
// other handles unprepared, while hashing reads the mark exactly as it reads the
// block's own bit, so keys and locations do not depend on where the mark is kept.
TEST(ContentOps, ThePreparedMarkIsTheHandlesAndHashesAsTheBlockBit) {
  const Content base = std::move(sym("x")).labelled(label("l"));
  Content marked = base;
  marked.mark_prepared();
  EXPECT_TRUE(marked.is_prepared());
  EXPECT_FALSE(base.is_prepared());
  EXPECT_TRUE(marked.shares_block_with(base));

  Content in_block = base;
  // Index 0 of the lifecycle set is the block's own prepared bit. Asking for a mutable header
  // first gives in_block a private copy, so base stays unprepared even though both started on one
  // block.
  in_block.header_mut().header.lifecycle.insert(0);
  EXPECT_TRUE(in_block.is_prepared());
  EXPECT_EQ(marked.hash128(), in_block.hash128());
  EXPECT_NE(marked.hash128(), base.hash128());
  EXPECT_TRUE(marked == base) << "equality compares elements, not lifecycles";

  // The mark goes with copies and moves and survives the copy a change makes.
  const Content copy = marked;
  EXPECT_TRUE(copy.is_prepared());
  // The block is still shared with base, so adding the guard forces a copy. The mark lives in the
  // handle and has to be carried over to the new block's handle.
  Content changed = std::move(marked).guarded(3).located(Location{{5, 6}});
  EXPECT_TRUE(changed.is_prepared());
  EXPECT_TRUE(changed.is_guarded(3));
  EXPECT_FALSE(changed.shares_block_with(base));
  EXPECT_FALSE(base.is_guarded(3));
  Content moved = std::move(changed);
  EXPECT_TRUE(moved.is_prepared());
  moved = base;
  EXPECT_FALSE(moved.is_prepared()) << "assignment takes the other handle's mark";
}

// Guards past the low word live apart from the header and are copied with it.
TEST(ContentOps, HighGuardsAreCopiedWithTheHeader) {
  Content a = sym("x");
  // Holds the block while a is guarded, so the guard must go into a copy. The checks at the end
  // show that this handle has neither the guard nor the changed hash.
  const Content shared = a;
  a = std::move(a).guarded(200);
  const Content b = a;
  // Starts from a temporary handle to b's block, so setting the location has to copy a header that
  // already has the high guard. This is where a copy that took only the low word would lose guard
  // 200.
  Content c = std::move(Content(b)).located(Location{{1, 1}});
  for (const Content* x : {static_cast<const Content*>(&a), &b, static_cast<const Content*>(&c)}) {
    EXPECT_TRUE(x->is_guarded(200));
    // The neighbouring index guards against a lookup that answers for a whole word instead of one
    // bit.
    EXPECT_FALSE(x->is_guarded(199));
  }
  EXPECT_FALSE(shared.is_guarded(200));
  EXPECT_EQ(a.hash128(), b.hash128());
  EXPECT_NE(a.hash128(), shared.hash128());
}

TEST(ContentOps, ContentListsBecomeArrays) {
  // Two inner lists, the second one empty. It must still appear as an item of its own, so the
  // outer array has two entries, not one.
  const Value v = content_lists_value({{sym("a")}, {}});
  const Array& outer = *v.get_if<Array>();
  ASSERT_EQ(outer.items.size(), 2u);
  EXPECT_EQ(outer.items[0].get_if<Array>()->items.size(), 1u);
  EXPECT_TRUE(outer.items[0].get_if<Array>()->items[0].get_if<Content>() != nullptr);
}

}  // namespace
}  // namespace morvane::library
