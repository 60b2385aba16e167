// A long document realized after another in the same process, its stretches partly
// reused, against the same document realized with every cache emptied first.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "morvane/memo/evict.hpp"
#include "realize_support.hpp"

namespace morvane::realize::testing {
namespace {

// Realizes an edited document twice, once with the memo caches still holding its unedited form and
// once right after memo::evict(0), and expects the same outcome. walk() takes markup through
// evaluation, display and realization and boils the result down to a Walk of plain values that can
// be compared with ==. edits() supplies the before and after markup for the first test, while the
// second realizes one document twice without emptying the caches in between. The runs are tied
// together through the caches, so the order of the evict and walk calls decides what each test
// proves.
struct Walk {
  std::string listing;
  std::vector<std::string> errors;
  // The location of every tag, in order: where reuse counted the locator wrong, two
  // elements share one or an element moves.
  std::vector<utils::Hash128> tags;
  std::vector<utils::Hash128> starts;  // of the start tags only
  std::optional<std::string> title;
};

// Depth first, so locations come out in document order. It descends into sequences, styled content
// and paragraph bodies only; tags inside other elements are not collected.
void tag_locations(const library::Content& c, Walk& out) {
  if (c.is<library::TagElem>()) {
    const library::Tag& tag = c.elem_data<library::TagElem>().tag;
    out.tags.push_back(tag.location_of().v);
    // The uniqueness check reads these alone, so an element's end tag is never compared with its
    // own start.
    if (tag.kind == library::Tag::Kind::Start) out.starts.push_back(tag.location_of().v);
  } else if (c.is<library::SequenceElem>()) {
    for (const auto& child : c.elem_data<library::SequenceElem>().children)
      tag_locations(child, out);
  } else if (c.is<library::StyledElem>()) {
    tag_locations(c.elem_data<library::StyledElem>().child, out);
  } else if (c.is<library::ParElem>()) {
    tag_locations(c.elem_data<library::ParElem>().body, out);
  }
}

// Markup without spans: alike paragraphs are alike contents, so they share locator keys.
Walk walk(std::string_view markup) {
  const library::Library& lib = test_library();
  // World, sink, engine, locator and arenas are made anew in each call, so an earlier walk can't
  // reach this one through them.
  const library::World world;
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const library::EmptyIntrospector none;
  Walk out;
  auto v = eval::eval_string(memo::Tracked<library::World>(world), lib, tracked_sink,
                             memo::Tracked<library::Introspector>(none), library::empty_context(),
                             markup, library::Span::detached(), syntax::SyntaxMode::Markup,
                             library::Scope());
  if (!v) {
    messages(v.error(), out.errors);
    return out;
  }
  const library::Content content = library::display(*v);
  const library::Traced traced;
  library::Engine engine(memo::Tracked<library::World>(world), &lib,
                         memo::Tracked<library::Introspector>(none),
                         memo::Tracked<library::Traced>(traced), tracked_sink, library::Route());
  library::SplitLocator locator;
  library::Arenas arenas;
  // Realization gets this by pointer, so the title is read only after the call has succeeded.
  library::DocumentInfo info;
  const library::Styles empty;
  auto pairs = lib.routines.realize(library::RealizationKind{library::RealizeDocument{&info}},
                                    engine, locator, arenas, content, library::StyleChain(empty));
  if (!pairs) {
    messages(pairs.error(), out.errors);
    return out;
  }
  // Every span is written as an empty string, which keeps source positions out of the comparison.
  // The listing is built here because the pairs are local, while the Walk outlives them.
  out.listing = describe(*pairs, [](library::Span) { return std::string(); });
  for (const auto& p : *pairs) tag_locations(*p.content, out);
  out.title = info.title;
  return out;
}

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// `before` is realized to fill the caches, `after` is the document whose two realizations are
// compared.
struct Edit {
  const char* name;
  std::string before;
  std::string after;
};

// Every case is long enough to be realized in stretches.
std::vector<Edit> edits() {
  const std::string para = "Some words in a paragraph.\n\n";
  const std::string fig = "#figure([F], caption: [C])\n\n";
  // Inserted between two copies, "- inserted" is followed by a blank line and the next "- a", so
  // list items meet across a paragraph break.
  const std::string lists = "- a\n- b\n\n+ c\n\nAfter the lists.\n\n";
  // Runs without a paragraph break, cut only by what reads the document.
  const std::string run = "= Head\nWords #context [in a context] and more.\n";
  const std::string heads = "= Head\nWords.\n";
  // Some edits keep the length, as 10 + 1 + 29 = 40 paragraphs or 15 + 1 + 14 = 30 headings, so
  // what follows keeps its count. Others add or remove something and shift all that follows.
  return {
      // The alike figures after the edit are counted one further.
      {"a figure added before alike ones", repeat(para, 20) + repeat(fig, 20),
       fig + repeat(para, 20) + repeat(fig, 20)},
      {"a figure removed before alike ones", fig + repeat(para, 20) + repeat(fig, 20),
       repeat(para, 20) + repeat(fig, 20)},
      {"a paragraph changed among alike ones", repeat(para, 40),
       repeat(para, 10) + "Other words.\n\n" + repeat(para, 29)},
      {"lists over paragraph breaks", repeat(lists, 12),
       repeat(lists, 5) + "- inserted\n\n" + repeat(lists, 7)},
      {"a document title in the middle",
       repeat(para, 20) + "#set document(title: [One])\n" + repeat(para, 20),
       repeat(para, 20) + "#set document(title: [Two])\n" + repeat(para, 20)},
      {"a show rule put in the middle", repeat(para + "= Head\n\n", 20),
       repeat(para + "= Head\n\n", 10) + "#show heading: it => [(#it.body)]\n" +
           repeat(para + "= Head\n\n", 10)},
      {"a heading labelled twice", repeat(para, 20) + "= H <h>\n\n" + repeat(para, 20),
       repeat(para, 20) + "= H <h>\n\n= H <h>\n\n" + repeat(para, 20)},
      {"a paragraph added among inline contexts", repeat(run, 20),
       repeat(run, 10) + "= Head\nOther words.\n" + repeat(run, 10)},
      {"a context put at the top of a run", repeat(heads, 30),
       "#context [One]\n" + repeat(heads, 30)},
      {"a paragraph changed under an outline", "#outline()\n" + repeat(heads, 30),
       "#outline()\n" + repeat(heads, 15) + "= Head\nOther words.\n" + repeat(heads, 14)},
      {"a block context added in a run", repeat(heads, 30),
       repeat(heads, 15) + "#context block[Shown]\n" + repeat(heads, 15)},
  };
}

TEST(Reuse, ARealizationAfterAnotherIsTheSameAsOneFromNothing) {
  for (const Edit& e : edits()) {
    SCOPED_TRACE(e.name);
    // Clears what earlier cases left, so that only `before` can feed the reused walk.
    memo::evict(0);
    const Walk first = walk(e.before);
    ASSERT_TRUE(first.errors.empty()) << first.errors.front();
    const Walk reused = walk(e.after);
    // Must stand between the two walks of `after`: without it the second would find the entries of
    // the first, and reuse would be compared with itself.
    memo::evict(0);
    const Walk fresh = walk(e.after);
    // A failed walk has an empty listing and no tags, so two failures would otherwise compare
    // equal.
    ASSERT_TRUE(fresh.errors.empty()) << fresh.errors.front();
    EXPECT_EQ(reused.listing, fresh.listing);
    EXPECT_EQ(reused.tags, fresh.tags);
    EXPECT_EQ(reused.title, fresh.title);
    // And the edit made a difference, so that the case tests something.
    EXPECT_NE(first.listing + first.title.value_or(""), fresh.listing + fresh.title.value_or(""));
    // No two elements share a location, alike as they are.
    std::vector<utils::Hash128> sorted = reused.starts;
    // Comparing hi and then lo orders by the whole hash, so equal locations become neighbours, as
    // adjacent_find needs: (1,2), (2,0), (1,2) sorts to (1,2), (1,2), (2,0).
    std::sort(sorted.begin(), sorted.end(), [](utils::Hash128 a, utils::Hash128 b) {
      return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
    });
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  }
}

TEST(Reuse, TheSameDocumentAgainGivesTheSamePairs) {
  const std::string markup =
      repeat("Some words.\n\n#figure([F], caption: [C])\n\n- a\n- b\n\nText.\n\n", 20);
  memo::evict(0);
  const Walk first = walk(markup);
  // No eviction comes before this walk, so it may reuse everything the first one stored.
  const Walk again = walk(markup);
  EXPECT_EQ(first.listing, again.listing);
  EXPECT_EQ(first.tags, again.tags);
}

}  // namespace
}  // namespace morvane::realize::testing
