// Locators hand out the same locations for the same places, and measurement resolves
// to its anchor.

#include <gtest/gtest.h>

#include <set>

#include "fake_world.hpp"
#include "morvane/library/introspection/convergence.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/library/introspection/tag.hpp"

namespace morvane::library {
namespace {

struct EngineFx {
  testing::FakeWorld world;
  Traced traced;
  Sink sink;
  EmptyIntrospector intro;
  Engine engine{memo::Tracked<World>(world),        nullptr,
                memo::Tracked<Introspector>(intro), memo::Tracked<Traced>(traced),
                memo::TrackedMut<Sink>(sink),       Route()};
};

TEST(Locator, ChildrenOfOneKeyDifferAndRepeatFromASecondSplit) {
  EngineFx fx;
  const Locator place(utils::Hash128{7, 9}, nullptr);
  const utils::Hash128 key{1, 2};
  std::vector<Location> first;
  SplitLocator a(place);
  for (int i = 0; i < 3; ++i) first.push_back(a.next_location(fx.engine, key, Span::detached()));
  const std::set<std::pair<std::uint64_t, std::uint64_t>> distinct{{first[0].v.lo, first[0].v.hi},
                                                                   {first[1].v.lo, first[1].v.hi},
                                                                   {first[2].v.lo, first[2].v.hi}};
  EXPECT_EQ(distinct.size(), 3u);
  SplitLocator b(place);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(b.next_location(fx.engine, key, Span::detached()), first[i]);
  // Another place gives the same content other locations.
  SplitLocator c(Locator(utils::Hash128{8, 9}, nullptr));
  EXPECT_NE(c.next_location(fx.engine, key, Span::detached()), first[0]);
  EXPECT_TRUE(fx.sink.introspections().empty());
}

// A stretch of children located apart continues its base's counts, key by key, and its
// own counts set back on the base let the base go on as if it had located them itself.
TEST(Locator, AContinuationCountsOnFromItsBaseAndHandsItsCountsBack) {
  EngineFx fx;
  const Locator place(utils::Hash128{7, 9}, nullptr);
  const utils::Hash128 a{1, 2}, b{3, 4}, c{5, 6};
  const auto at = [&](SplitLocator& s, utils::Hash128 k) {
    return s.next_location(fx.engine, k, Span::detached());
  };
  SplitLocator whole(place);
  const std::vector<Location> expected{at(whole, a), at(whole, b), at(whole, a),
                                       at(whole, c), at(whole, a), at(whole, b)};
  SplitLocator base(place);
  EXPECT_EQ(at(base, a), expected[0]);
  EXPECT_EQ(at(base, b), expected[1]);
  {
    SplitLocator stretch = SplitLocator::continuing(memo::Tracked<SplitLocator>(base));
    EXPECT_EQ(stretch.count_of(b), base.count_of(b));
    EXPECT_EQ(at(stretch, a), expected[2]);
    EXPECT_EQ(at(stretch, c), expected[3]);
    // The base is left alone until the counts are handed back.
    EXPECT_EQ(base.count_of(c), 0u);
    for (const auto& [key, count] : stretch.counts()) base.set_count(key, count);
  }
  EXPECT_EQ(at(base, a), expected[4]);
  EXPECT_EQ(at(base, b), expected[5]);
}

// Sizing the table up front, before or between keys, by too little, enough or far too
// much, hands out the same places as growing it key by key, repeats and all.
TEST(Locator, ReservingRoomLeavesThePlacesAlone) {
  const Locator place(utils::Hash128{7, 9}, nullptr);
  // 300 keys, each asked once and every third of them asked again further on.
  std::vector<utils::Hash128> keys;
  for (std::uint64_t i = 0; i < 300; ++i) {
    keys.push_back(utils::Hash128{i * 0x9e3779b97f4a7c15u, i});
    if (i % 3 == 0 && i >= 30)
      keys.push_back(utils::Hash128{(i - 30) * 0x9e3779b97f4a7c15u, i - 30});
  }
  const auto walk = [&](std::size_t reserve_first, std::size_t reserve_at) {
    SplitLocator s(place);
    s.reserve(reserve_first);
    std::vector<utils::Hash128> out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i == 100) s.reserve(reserve_at);
      out.push_back(s.next_inner(keys[i]).local());
    }
    return out;
  };
  const auto grown = walk(0, 0);
  std::set<std::pair<std::uint64_t, std::uint64_t>> distinct;
  for (const auto& h : grown) distinct.insert({h.lo, h.hi});
  EXPECT_EQ(distinct.size(), grown.size());
  const std::pair<std::size_t, std::size_t> cases[] = {
      {1, 0}, {7, 3}, {keys.size(), 0}, {0, keys.size()}, {5000, 5000}, {SIZE_MAX, SIZE_MAX}};
  for (const auto& [first, at] : cases)
    EXPECT_EQ(walk(first, at), grown) << "reserve " << first << " then " << at;
}

// A child passed over still counts: the children after it, of its key or another, get
// what they would get had it asked, the first of a key as well as a repeat.
TEST(Locator, PassingOverAChildKeepsTheLaterPlaces) {
  const Locator place(utils::Hash128{7, 9}, nullptr);
  const utils::Hash128 a{1, 2}, b{3, 4};
  const utils::Hash128 order[] = {a, b, a, a, b, a};
  SplitLocator asked(place);
  std::vector<utils::Hash128> all;
  for (const auto& k : order) all.push_back(asked.next_inner(k).local());
  for (std::size_t skip = 0; skip < std::size(order); ++skip) {
    SplitLocator s(place);
    for (std::size_t i = 0; i < std::size(order); ++i) {
      if (i == skip) {
        s.pass_inner(order[i]);
      } else {
        EXPECT_EQ(s.next_inner(order[i]).local(), all[i]) << "passed " << skip << ", at " << i;
      }
    }
  }
  // Through the span, as the flow passes its blocks.
  const Span span = Span::from_raw(12345);
  SplitLocator spans(place), passed(place);
  (void)spans.next(span);
  passed.pass(span);
  EXPECT_EQ(passed.next(span).local(), spans.next(span).local());
}

TEST(Locator, WithoutALinkAPlaceResolvesToItsKey) {
  const Locator l(utils::Hash128{5, 6}, nullptr);
  EXPECT_EQ(l.resolve(), Resolved::key(utils::Hash128{5, 6}));
}

TEST(Locator, ResolutionThroughALinkIsRecordedAndComputedOnce) {
  const Locator outer(utils::Hash128{3, 0}, nullptr);
  memo::ReadRecorder<Locator> rec;
  const LocatorLink link{memo::Tracked<Locator>(outer, &rec)};
  const Locator a(utils::Hash128{1, 0}, &link);
  const Locator b(utils::Hash128{2, 0}, &link);
  const auto ra = a.resolve();
  const auto rb = b.resolve();
  EXPECT_EQ(ra.kind, Resolved::Kind::Key);
  EXPECT_NE(ra, rb);
  EXPECT_EQ(rec.size(), 1u);
  EXPECT_TRUE(rec.validate(outer));
  EXPECT_FALSE(rec.validate(Locator(utils::Hash128{4, 0}, nullptr)));
}

TEST(Locator, MeasuredElementsWithoutCounterpartGetTheAnchor) {
  EngineFx fx;
  const Location anchor{{42, 43}};
  const Span measuring = testing::node(3, 10);
  const LocatorLink link = LocatorLink::measure(anchor, measuring);
  SplitLocator split(Locator(utils::Hash128{1, 1}, &link));
  EXPECT_EQ(split.next_location(fx.engine, {9, 9}, Span::detached()), anchor);
  EXPECT_EQ(split.next_location(fx.engine, {9, 8}, Span::detached()), anchor);
  // Each hand-out while measuring is a recorded question.
  ASSERT_EQ(fx.sink.introspections().size(), 2u);
}

TEST(Locator, MeasureWarningHasTheElementHintOnlyWithASpan) {
  for (const bool with_span : {false, true}) {
    MeasureIntrospection m{{1, 2},
                           Location{{3, 4}},
                           testing::node(2, 5),
                           with_span ? testing::node(2, 9) : Span::detached()};
    const auto w = m.diagnose(History<std::optional<Location>>{});
    EXPECT_EQ(w.message.view(), "a measured element did not stabilize");
    ASSERT_EQ(w.hints.size(), with_span ? 2u : 1u);
    EXPECT_EQ(w.hints[0].text.view(),
              "measurement tries to resolve introspections by finding the closest matching "
              "elements in the real document");
    if (with_span) {
      EXPECT_EQ(w.hints[1].text.view(), "the closest match for this element did not stabilize");
    }
  }
}

TEST(Location, VariantsDifferFromEachOtherAndTheLocation) {
  const Location l{{11, 12}};
  EXPECT_NE(location_variant(l, 0), location_variant(l, 1));
  EXPECT_NE(location_variant(l, 0), l);
  EXPECT_NE(location_variant(l, 1), l);
  EXPECT_EQ(location_variant(l, 1), location_variant(l, 1));
}

TEST(Tag, EndTagsCarryKeyAndFlagsInTheirHash) {
  const Tag a = Tag::end(Location{{1, 0}}, {2, 0}, TagFlags{true, false});
  const Tag b = Tag::end(Location{{1, 0}}, {3, 0}, TagFlags{true, false});
  const Tag c = Tag::end(Location{{1, 0}}, {2, 0}, TagFlags{true, true});
  EXPECT_NE(utils::hash128(a), utils::hash128(b));
  EXPECT_NE(utils::hash128(a), utils::hash128(c));
  const Content packed = TagElem::packed(a);
  EXPECT_TRUE(packed.is_prepared());
  EXPECT_TRUE(packed.span().is_detached());
  EXPECT_EQ(packed.location(), std::nullopt);
  EXPECT_EQ(packed.elem_data<TagElem>().tag.location_of(), (Location{{1, 0}}));
}

}  // namespace
}  // namespace morvane::library
