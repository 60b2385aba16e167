// The element index: document order, the combinators' rules, labels, pending items and
// deep selectors.

#include <gtest/gtest.h>

#include "morvane/library/foundations/label.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/generated/heading.hpp"
#include "morvane/library/generated/introspection.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/introspection/element_index.hpp"

namespace morvane::library {
namespace {

using Item = ElementIntrospectorBuilder::Item;

Label label(const char* name) { return Label{label_construct(name)->name.into_raw()}; }

Content meta(std::int64_t n, std::optional<Label> l = std::nullopt) {
  Content c = Content::make(MetadataElem{Value(n)});
  c.set_location(Location{{static_cast<std::uint64_t>(n), 77}});
  if (l) c.set_label(*l);
  return c;
}

std::vector<std::int64_t> values(const ContentList& list) {
  std::vector<std::int64_t> out;
  for (const auto& c : list)
    out.push_back(*c.elem_data<MetadataElem>().value.get_if<std::int64_t>());
  return out;
}

// Elements 1..n in a row, none inside another; `labels[i]` labels element i + 1.
ElementIntrospector flat(std::vector<std::optional<Label>> labels) {
  ElementIntrospectorBuilder b;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    Content c = meta(static_cast<std::int64_t>(i + 1), labels[i]);
    const Location loc = *c.location();
    b.visit(Item::start(std::move(c), PagedPosition{}));
    b.visit(Item::end(loc));
  }
  return std::move(b).finish();
}

TEST(ElementIndex, CombinatorsOfNothingAndOfOverlaps) {
  const Label a = label("a"), b = label("b");
  const auto index = flat({a, b, a, std::nullopt});
  EXPECT_TRUE(index.query(Selector::any_of({})).empty());
  EXPECT_TRUE(index.query(Selector::all_of({})).empty());
  EXPECT_EQ(values(index.query(
                Selector::any_of({Selector::label(b), Selector::label(a), Selector::label(b)}))),
            (std::vector<std::int64_t>{1, 2, 3}));
  const auto all = Selector::elem(MetadataElem::elem());
  EXPECT_EQ(values(index.query(Selector::all_of({all, Selector::label(a)}))),
            (std::vector<std::int64_t>{1, 3}));
  EXPECT_TRUE(index.query(Selector::can(type_id<Locatable>())).empty());
}

TEST(ElementIndex, BeforeAndAfterIncludeTheirBoundOnlyWhenInclusive) {
  const Label a = label("a"), b = label("b");
  const auto index = flat({a, b, a, a});
  const auto all = Selector::elem(MetadataElem::elem());
  struct Case {
    Selector s;
    std::vector<std::int64_t> want;
  };
  const Case cases[] = {
      {Selector::before(all, Selector::label(b), true), {1, 2}},
      {Selector::before(all, Selector::label(b), false), {1}},
      {Selector::after(all, Selector::label(b), true), {2, 3, 4}},
      {Selector::after(all, Selector::label(b), false), {3, 4}},
      {Selector::before(all, Selector::label(label("none")), false), {1, 2, 3, 4}},
      {Selector::after(Selector::label(a), Selector::label(b), true), {3, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(values(index.query(c.s)), c.want) << c.s.repr();
}

TEST(ElementIndex, WithinNeverCountsAnElementForItself) {
  // 1(anc) { 2(anc) { 3(x) } } 4(x)
  const Label anc = label("anc"), x = label("x");
  ElementIntrospectorBuilder b;
  b.visit(Item::start(meta(1, anc), {}));
  b.visit(Item::start(meta(2, anc), {}));
  b.visit(Item::start(meta(3, x), {}));
  b.visit(Item::end(Location{{3, 77}}));
  b.visit(Item::end(Location{{2, 77}}));
  b.visit(Item::end(Location{{1, 77}}));
  b.visit(Item::start(meta(4, x), {}));
  const auto index = std::move(b).finish();
  EXPECT_EQ(values(index.query(Selector::within(Selector::label(x), Selector::label(anc)))),
            (std::vector<std::int64_t>{3}));
  EXPECT_EQ(values(index.query(Selector::within(Selector::label(anc), Selector::label(anc)))),
            (std::vector<std::int64_t>{2}));
}

TEST(ElementIndex, ALabelOnTwoElements) {
  const Label a = label("a");
  const auto index = flat({a, std::nullopt, a});
  EXPECT_EQ(values(ContentList({*index.query_first(Selector::label(a))})),
            (std::vector<std::int64_t>{1}));
  ASSERT_FALSE(index.query_label(a));
  EXPECT_EQ(index.query_label(a).error().view(),
            "label `<a>` occurs multiple times in the document");
  EXPECT_EQ(index.label_count(a), 2u);
  EXPECT_EQ(index.query_unique(Selector::label(a)).error().view(),
            "label `<a>` occurs multiple times in the document");
  EXPECT_EQ(EmptyIntrospector::get().query_label(a).error().view(),
            "label `<a>` does not exist in the document");
  EXPECT_EQ(index.query_unique(Selector::location(Location{{99, 0}})).error().view(),
            "element does not exist in the document");
}

TEST(ElementIndex, CountBeforeAndLabelled) {
  const Label a = label("a");
  const auto index = flat({a, std::nullopt, a});
  const auto all = Selector::elem(MetadataElem::elem());
  EXPECT_EQ(index.query_count_before(all, Location{{2, 77}}), 2u);
  EXPECT_EQ(index.query_count_before(all, Location{{99, 0}}), 3u);
  EXPECT_EQ(values(index.query_labelled()), (std::vector<std::int64_t>{1, 3}));
}

TEST(ElementIndex, PendingItemsFollowTheirElementsStart) {
  ElementIntrospectorBuilder b;
  b.add_pending(Location{{1, 77}}, {Item::start(meta(5), {})});
  b.add_pending(Location{{9, 77}}, {Item::start(meta(6), {})});  // never starts
  b.visit(Item::start(meta(1), {}));
  b.visit(Item::start(meta(2), {}));
  const auto index = std::move(b).finish();
  EXPECT_EQ(values(index.query(Selector::elem(MetadataElem::elem()))),
            (std::vector<std::int64_t>{1, 5, 2}));
}

TEST(ElementIndex, AnswersAreCachedPerSelector) {
  const auto index = flat({std::nullopt, std::nullopt});
  const auto all = Selector::elem(MetadataElem::elem());
  (void)index.query(all);
  (void)index.query(all);
  (void)index.query(Selector::elem(MetadataElem::elem()));
  EXPECT_EQ(index.scans(), 1u);
  // The array items `query` hands out share one buffer, and asking for them scans nothing.
  const ValueList first = index.query_values(all);
  const ValueList second = index.query_values(Selector::elem(MetadataElem::elem()));
  EXPECT_EQ(first.size(), 2u);
  EXPECT_TRUE(first.shares_buffer_with(second));
  EXPECT_EQ(index.scans(), 1u);
}

// A counter's run reads only each match's location and the update it makes, so the
// number synthesis stores on a heading leaves that view of an answer alone, while the
// answer itself changes.
TEST(ElementIndex, ACountersViewOfAnAnswerLeavesOutStoredNumbers) {
  const auto heading = [](std::uint64_t level, const char* numbers) {
    HeadingElem h;
    h.level = Smart<NonZero<std::uint64_t>>::custom(NonZero<std::uint64_t>{level});
    h.numbering = std::optional<Numbering>(Numbering{*NumberingPattern::parse("1.1")});
    if (numbers != nullptr) h.numbers = Str{SharedString(numbers)};
    Content c = Content::make(std::move(h));
    c.set_location(Location{{5, 77}});
    return c;
  };
  const auto one = [](Content c) {
    ElementIntrospectorBuilder b;
    const Location loc = *c.location();
    b.visit(Item::start(std::move(c), PagedPosition{}));
    b.visit(Item::end(loc));
    return std::move(b).finish();
  };
  const auto unnumbered = one(heading(1, nullptr));
  const auto numbered = one(heading(1, "1"));
  const auto deeper = one(heading(2, "0.1"));
  const auto all = Selector::elem(HeadingElem::elem());
  EXPECT_NE(unnumbered.query_hash(all), numbered.query_hash(all));
  EXPECT_EQ(unnumbered.query_updates_hash(all), numbered.query_updates_hash(all));
  EXPECT_NE(numbered.query_updates_hash(all), deeper.query_updates_hash(all));
  // The empty answer differs from both.
  EXPECT_NE(EmptyIntrospector::get().query_updates_hash(all), numbered.query_updates_hash(all));
}

// A query for one kind of element finds that kind wherever it is: nested in another
// kind, claimed by a pending list, or with field filters; and none of an absent kind.
TEST(ElementIndex, OneKindIsFoundAmongOthersInDocumentOrder) {
  const auto heading = [](std::uint64_t at, std::uint64_t depth) {
    HeadingElem h;
    h.depth = NonZero<std::uint64_t>{depth};
    Content c = Content::make(std::move(h));
    c.set_location(Location{{at, 77}});
    return c;
  };
  const auto at = [](const Content& c) { return c.location()->v.lo; };
  // 1 { h101 { 2 } } h102 [pending: 4, h104] 3 h103
  ElementIntrospectorBuilder b;
  b.add_pending(Location{{102, 77}}, {Item::start(meta(4), {}), Item::start(heading(104, 2), {})});
  b.visit(Item::start(meta(1), {}));
  b.visit(Item::start(heading(101, 1), {}));
  b.visit(Item::start(meta(2), {}));
  for (const std::uint64_t n : {2u, 101u, 1u}) b.visit(Item::end(Location{{n, 77}}));
  b.visit(Item::start(heading(102, 2), {}));
  b.visit(Item::start(meta(3), {}));
  b.visit(Item::start(heading(103, 3), {}));
  const auto index = std::move(b).finish();

  const auto metas = Selector::elem(MetadataElem::elem());
  const auto headings = Selector::elem(HeadingElem::elem());
  SelectorFilters second;
  second.push(SelectorFilter{HeadingElem::k_depth, Value(std::int64_t{2})});
  struct Case {
    Selector s;
    std::vector<std::uint64_t> want;  // the locations' first words
  };
  const Case cases[] = {
      {metas, {1, 2, 4, 3}},
      {headings, {101, 102, 104, 103}},
      {Selector::elem(HeadingElem::elem(), second), {102, 104}},
      {Selector::any_of({headings, metas}), {1, 101, 2, 102, 4, 104, 3, 103}},
      {Selector::within(metas, headings), {2}},
      {Selector::elem(CounterUpdateElem::elem()), {}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint64_t> got;
    for (const auto& e : index.query(c.s)) got.push_back(at(e));
    EXPECT_EQ(got, c.want) << c.s.repr();
  }
}

TEST(ElementIndex, DeeplyNestedSelectorsAreAnsweredWithoutRecursion) {
  const Label a = label("a");
  const auto index = flat({a, std::nullopt});
  Selector s = Selector::label(a);
  for (int i = 0; i < 100000; ++i) s = Selector::any_of({s, Selector::label(a)});
  EXPECT_EQ(values(index.query(s)), (std::vector<std::int64_t>{1}));
}

TEST(ElementIndex, LocationSpansKeepEveryLocationThroughGrowth) {
  // Locations whose slots collide, the zero location and one never added.
  LocationSpans spans;
  const Location zero{};
  for (std::uint64_t i = 1; i <= 1000; ++i) spans[Location{{i << 20, 0}}] = {i, i + 1};
  spans[zero] = {7, 9};
  spans[Location{{1 << 20, 0}}].end = 5;
  for (std::uint64_t i = 2; i <= 1000; ++i) {
    const ElementSpan* s = spans.find(Location{{i << 20, 0}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->start, i);
  }
  EXPECT_EQ(spans.find(Location{{1 << 20, 0}})->end, 5u);
  EXPECT_EQ(spans.find(zero)->end, 9u);
  EXPECT_EQ(spans.find(Location{{3, 3}}), nullptr);
  EXPECT_EQ(LocationSpans().find(zero), nullptr);
  EXPECT_EQ(LocationSpans().find(Location{{3, 3}}), nullptr);
}

// A start that brings its element's location and label indexes the element as one
// whose parts are read from the element itself, nested elements and labels alike.
TEST(ElementIndex, AStartGivenItsPartsIndexesAsOneReadFromTheElement) {
  const Label a = label("a"), b = label("b");
  // 1(a) { 2 { 3(b) } } 4(a)
  const std::optional<Label> labels[] = {a, std::nullopt, b, a};
  const auto build = [&](bool given) {
    ElementIntrospectorBuilder builder;
    const auto start = [&](std::int64_t n) {
      Content c = meta(n, labels[n - 1]);
      const PagedPosition at{static_cast<std::uint64_t>(n), {}};
      builder.visit(given ? Item::start(c, at, *c.location(), c.label()) : Item::start(c, at));
    };
    const auto end = [&](std::int64_t n) {
      builder.visit(Item::end(Location{{static_cast<std::uint64_t>(n), 77}}));
    };
    for (const std::int64_t n : {1, 2, 3}) start(n);
    for (const std::int64_t n : {3, 2, 1}) end(n);
    start(4);
    end(4);
    return std::move(builder).finish();
  };
  const auto read = build(false), given = build(true);
  const auto all = Selector::elem(MetadataElem::elem());
  for (const Selector& s :
       {Selector::label(a), Selector::label(b), all, Selector::within(all, Selector::label(a))})
    EXPECT_EQ(values(given.query(s)), values(read.query(s))) << s.repr();
  EXPECT_EQ(given.label_count(a), 2u);
  for (std::uint64_t n = 1; n <= 4; ++n) {
    const Location l{{n, 77}};
    ASSERT_NE(given.element_at(l), nullptr) << n;
    EXPECT_EQ(given.element_at(l)->second.page, n);
    EXPECT_EQ(given.span_of(l)->start, read.span_of(l)->start) << n;
    EXPECT_EQ(given.span_of(l)->end, read.span_of(l)->end) << n;
  }
}

// A query for the elements whose field has a value asks one element of each group of
// alike values: it must answer as asking every element would, for values that are equal
// without hashing alike (an integer and a float) and for elements without the value,
// whether equal elements come apart or in runs (as a counter's updates do).
class FieldQuery : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(FieldQuery, AnswersAsEachElementWould) {
  const std::uint64_t run = GetParam();
  const std::vector<Value> kinds = {Value(std::int64_t{2}), Value(2.0), Value(Str{"2"}),
                                    Value(std::int64_t{3}), Value()};
  ElementIntrospectorBuilder b;
  std::vector<Content> all;
  for (std::uint64_t i = 0; i < 300; ++i) {
    Content c = Content::make(MetadataElem{kinds[(i / run * 7) % kinds.size()]});
    c.set_location(Location{{i + 1, 5}});
    all.push_back(c);
    b.visit(Item::start(std::move(c), PagedPosition{}));
    b.visit(Item::end(Location{{i + 1, 5}}));
  }
  const auto index = std::move(b).finish();
  const Value asked[] = {Value(std::int64_t{2}), Value(2.0), Value(Str{"2"}),
                         Value(std::int64_t{4}), Value()};
  for (const Value& v : asked) {
    SelectorFilters f;
    f.push(SelectorFilter{0, v});
    const Selector s = Selector::elem(MetadataElem::elem(), std::move(f));
    std::vector<std::size_t> want;
    std::vector<utils::Hash128> want_at, got_at;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!s.matches(all[i], nullptr)) continue;
      want.push_back(i);
      want_at.push_back(all[i].location()->v);
    }
    for (const Content& c : index.query(s)) got_at.push_back(c.location()->v);
    EXPECT_EQ(got_at, want_at) << s.repr();
    // Asked again, the groups are reused.
    const auto before =
        std::count_if(want.begin(), want.end(), [](std::size_t i) { return i <= 150; });
    EXPECT_EQ(index.query_count_before(s, *all[150].location()), static_cast<std::size_t>(before))
        << s.repr();
  }
}

INSTANTIATE_TEST_SUITE_P(ElementIndex, FieldQuery, ::testing::Values(1, 4, 300));

// The groups of a field's values are kept for the next introspector built from the same
// elements: one whose elements differ in a single value must not answer from them.
TEST(ElementIndex, FieldGroupsAreReusedOnlyForTheSameElements) {
  const auto build = [](std::size_t changed) {
    ElementIntrospectorBuilder b;
    std::vector<Content> all;
    for (std::uint64_t i = 0; i < 200; ++i) {
      const std::int64_t v = i == changed ? 9 : static_cast<std::int64_t>(i % 3);
      Content c = Content::make(MetadataElem{Value(v)});
      c.set_location(Location{{i + 1, 6}});
      all.push_back(c);
      b.visit(Item::start(std::move(c), PagedPosition{}));
      b.visit(Item::end(Location{{i + 1, 6}}));
    }
    return std::pair{std::move(b).finish(), std::move(all)};
  };
  constexpr std::size_t kNone = 1000;
  for (const std::size_t changed : {kNone, kNone, std::size_t{4}, std::size_t{5}, kNone}) {
    const auto [index, all] = build(changed);
    for (const std::int64_t asked : {1, 2, 9}) {
      SelectorFilters f;
      f.push(SelectorFilter{0, Value(asked)});
      const Selector s = Selector::elem(MetadataElem::elem(), std::move(f));
      std::vector<utils::Hash128> want_at, got_at;
      for (const Content& c : all)
        if (s.matches(c, nullptr)) want_at.push_back(c.location()->v);
      for (const Content& c : index.query(s)) got_at.push_back(c.location()->v);
      EXPECT_EQ(got_at, want_at) << s.repr() << " changed " << changed;
    }
  }
}

// An `or` of many members merges their answers in rounds: each element once, in document
// order, whatever the number of members and however their answers overlap.
TEST(ElementIndex, AnOrOfManyMembersKeepsDocumentOrder) {
  std::vector<Label> labels;
  for (int k = 0; k < 10; ++k) labels.push_back(label(("l" + std::to_string(k)).c_str()));
  std::vector<std::optional<Label>> of;
  for (int i = 0; i < 200; ++i) of.push_back(labels[(i * 7) % 10]);
  const auto index = flat(of);
  for (const std::size_t members : {2u, 3u, 5u, 37u, 64u}) {
    std::vector<Selector> any;
    for (std::size_t j = 0; j < members; ++j) any.push_back(Selector::label(labels[(j * 3) % 10]));
    std::vector<std::int64_t> want;
    for (int i = 0; i < 200; ++i) {
      for (std::size_t j = 0; j < members; ++j) {
        if ((i * 7) % 10 == static_cast<int>((j * 3) % 10)) {
          want.push_back(i + 1);
          break;
        }
      }
    }
    EXPECT_EQ(values(index.query(Selector::any_of(std::move(any)))), want) << members;
  }
}

// Keys' locations come back in the order they were added, through growth, for a key of
// one location, a key of many and the zero key.
TEST(ElementIndex, KeyLocationsKeepTheirOrderThroughGrowth) {
  KeyLocations keys;
  std::vector<std::vector<Location>> want(500);
  for (std::uint64_t round = 0; round < 3; ++round) {
    for (std::uint64_t k = 0; k < want.size(); ++k) {
      if (round > 0 && k % (round + 1) != 0) continue;
      const Location l{{k * 31 + round, round}};
      keys.insert(utils::Hash128{k, k * 7}, l);
      want[k].push_back(l);
    }
  }
  for (std::uint64_t k = 0; k < want.size(); ++k) {
    const auto got = keys.get(utils::Hash128{k, k * 7});
    ASSERT_TRUE(got) << k;
    std::vector<Location> list;
    for (std::size_t i = 0; i < got->size(); ++i) list.push_back((*got)[i]);
    EXPECT_EQ(list, want[k]) << k;
  }
  EXPECT_FALSE(keys.get(utils::Hash128{1, 1}));
  EXPECT_FALSE(KeyLocations().get(utils::Hash128{}));
}

}  // namespace
}  // namespace morvane::library
