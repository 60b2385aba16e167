/*
 * Exercises the state that evaluation carries along: routes that measure nesting and know the
 * files being visited, the sink that gathers warnings, values, delayed errors and queries, and the
 * engine that joins them. A nested route keeps a tracked reference to its outer route, so outer
 * routes are built first and must outlive it. Several tests put a read recorder between two
 * objects and count the questions that get through, which shows what a cache would have to check
 * again. The memoised function combines the two halves: a cached result holds while the route
 * gives the same answers, and its warnings are sent to the new sink.
 */
#include "morvane/library/introspection/convergence.hpp"
#include "morvane/library/engine.hpp"

#include <deque>
#include <string>

#include <gtest/gtest.h>

#include "fake_world.hpp"
#include "morvane/memo/memoize.hpp"

namespace morvane::library {
namespace {

using testing::node;

// A chain of `levels` nested routes (calls), innermost last; the deque keeps addresses.
struct Chain {
  // Starts with the outermost route, so a chain of n levels holds n + 1 routes and its top has
  // depth n.
  std::deque<Route> routes{Route()};
  explicit Chain(std::size_t levels) {
    // Growing a vector would move the routes and leave the earlier tracked references dangling;
    // push_back on a deque leaves existing elements in place.
    for (std::size_t i = 0; i < levels; ++i) routes.push_back(Route::nested(routes.back().track()));
  }
  const Route& top() const { return routes.back(); }
};

TEST(Route, TheOutermostRouteIsWithinEveryDepth) {
  const Route outer;
  // The last value is the largest size_t. Passing at 0 shows that an untouched outermost route has
  // no depth of its own.
  for (std::size_t d : {std::size_t{0}, std::size_t{1}, std::size_t{80}, ~std::size_t{0}})
    EXPECT_TRUE(outer.within(d));
}

TEST(Route, TheOutermostRouteCountsTheLevelsRealizationAdds) {
  // Realization of a document raises the outermost route itself; a show rule that
  // matches its own output must still run into the limit there.
  Route outer;
  // The table in the next test puts this limit at 64: after 64 raises the check still passes, and
  // the 65th makes it fail.
  for (std::size_t i = 0; i < Route::kMaxShowRuleDepth; ++i) outer.increase();
  EXPECT_TRUE(outer.check_show_depth().has_value());
  outer.increase();
  EXPECT_FALSE(outer.check_show_depth().has_value());
  // Once raised, the outermost route has a length like any other and no longer fits a depth of 0.
  EXPECT_FALSE(outer.within(0));
  // One decrease undoes one increase, which brings the route back to exactly the limit.
  outer.decrease();
  EXPECT_TRUE(outer.within(Route::kMaxShowRuleDepth));
}

TEST(Route, DepthChecksAtTheirLimits) {
  struct Case {
    std::size_t depth;
    bool call_ok, show_ok, layout_ok;
  };
  // The limits are inclusive: show rules stop after 64, layout after 72 and calls after 80. Each
  // is tried at its last good depth and one beyond, so at 73 layout fails while a call is still
  // allowed.
  const Case cases[] = {{0, true, true, true},    {64, true, true, true},
                        {65, true, false, true},  {72, true, false, true},
                        {73, true, false, false}, {80, true, false, false},
                        {81, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    const Chain chain(c.depth);
    const auto call = chain.top().check_call_depth();
    EXPECT_EQ(call.has_value(), c.call_ok);
    if (!call) {
      EXPECT_EQ(call.error().view(), "maximum function call depth exceeded");
    }
    const auto show = chain.top().check_show_depth();
    EXPECT_EQ(show.has_value(), c.show_ok);
    if (!show) {
      // Stops the test here on a mismatch, because the lines below index the message and its two
      // hints.
      ASSERT_EQ(show.error().parts().size(), 3u);
      EXPECT_EQ(show.error().parts()[0].view(), "maximum show rule depth exceeded");
      EXPECT_EQ(show.error().parts()[1].view(), "maybe a show rule matches its own output");
      EXPECT_EQ(show.error().parts()[2].view(), "maybe there are too deeply nested elements");
    }
    const auto layout = chain.top().check_layout_depth();
    EXPECT_EQ(layout.has_value(), c.layout_ok);
    if (!layout) {
      EXPECT_EQ(
          layout.error().debug(),
          "HintedString([\"maximum layout depth exceeded\", \"try to reduce the amount of nesting in your layout\"])");
    }
  }
}

TEST(Route, WithinBelowTheOwnLevelsNeverAsksTheOuterRoute) {
  const Route outer;
  memo::ReadRecorder<Route> asked;
  // A nested route begins with length 1; the recorder sees what it asks of the outer route.
  Route r = Route::nested(memo::Tracked<Route>(outer, &asked));
  r.increase();  // a show rule's output is realized here: len 2
  // The route's own length of 2 already exceeds 0 and 1, so the answer is no whatever the outer
  // depth is. Keeping that read out of the record means a cached result does not depend on it.
  EXPECT_FALSE(r.within(0));
  EXPECT_FALSE(r.within(1));
  EXPECT_EQ(asked.size(), 0u);
  // The own 2 levels use up the whole depth, so the outer route is asked whether it fits within 0.
  EXPECT_TRUE(r.within(2));
  EXPECT_EQ(asked.size(), 1u);
}

TEST(Route, TheCachedBoundAnswersWithoutTheOuterRoute) {
  const Chain chain(3);
  memo::ReadRecorder<Route> asked;
  // The chain's top has depth 3, which puts this route at depth 4.
  const Route r = Route::nested(memo::Tracked<Route>(chain.top(), &asked));
  // The largest value stands for no known bound, so the first check that could pass has to ask.
  EXPECT_EQ(r.upper(), ~std::size_t{0});
  // One own level leaves 10 - 1 = 9 for the outer route. Its yes is kept as the new bound, even
  // though this route is const.
  EXPECT_TRUE(r.within(10));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(r.upper(), 9u);   // the outer route's depth, below this route's one level
  EXPECT_TRUE(r.within(10));  // 9 + 1 <= 10: the same question again is known
  EXPECT_TRUE(r.within(11));
  EXPECT_TRUE(r.within(50));
  EXPECT_EQ(asked.size(), 1u);
  // The bound of 9 cannot settle this: 9 + 1 is more than 3, yet the true depth might be less. The
  // outer route is asked about 2 and refuses.
  EXPECT_FALSE(r.within(3));  // depth 4 > 3: the outer route must say
  EXPECT_EQ(r.upper(), 9u);   // a failed check leaves the bound
  // A copy keeps the bound by value.
  const Route copy = r;
  EXPECT_EQ(copy.upper(), 9u);
}

TEST(Route, ContainsLooksThroughNestedFiles) {
  const auto a = syntax::FileId::from_raw(1), b = syntax::FileId::from_raw(2),
             other = syntax::FileId::from_raw(3);
  const Route outer;
  // File b is entered first, then a call that names no file, then file a inside that call.
  const Route in_b = Route::nested(outer.track(), b);
  const Route call = Route::nested(in_b.track());
  const Route in_a = Route::nested(call.track(), a);
  EXPECT_TRUE(in_a.contains(a));
  // The search passes through the call's route, which has no file, and goes on outward to b.
  EXPECT_TRUE(in_a.contains(b));
  EXPECT_FALSE(in_a.contains(other));
  // The search runs outward only, so a route does not see files entered inside it.
  EXPECT_FALSE(in_b.contains(a));
}

TEST(Route, ARouteThatAddsNothingIsTrackedAsItsOuterRoute) {
  const Route outer;
  const Route nested = Route::nested(outer.track());
  Route idle = Route::nested(nested.track());
  // Takes the initial length of 1 down to 0.
  idle.decrease();  // adds no level, names no file
  // Tracking skips the idle route and yields its outer one, compared here by address. A route that
  // does add a level is tracked as itself, as the next line shows.
  EXPECT_EQ(&idle.track().untracked(), &nested);
  EXPECT_EQ(&nested.track().untracked(), &nested);
}

// A null hint leaves the warning without hints.
SourceDiagnostic warning(Span at, const char* message, const char* hint = nullptr) {
  SourceDiagnostic d = SourceDiagnostic::warning(at, message);
  if (hint) d.hint(hint);
  return d;
}

// Four warnings go in and three stay: the second has the place and message of the first, so it is
// dropped along with its differing hint.
TEST(Sink, WarningsAreOneByPlaceAndMessage) {
  Sink sink;
  sink.warn(warning(node(1, 5), "unused", "first hint"));
  sink.warn(warning(node(1, 5), "unused", "other hint"));
  sink.warn(warning(node(1, 6), "unused"));
  sink.warn(warning(node(1, 5), "unused twice"));
  // Takes the list out of the sink, which is not used afterwards.
  const Diagnostics w = std::move(sink).warnings();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].hints[0].text.view(), "first hint");
}

TEST(Sink, TheWarningKeyIsPlaceWordsMessageAndTerminator) {
  const SourceDiagnostic w =
      warning(node(7, 12345), "a message that is long").with_hint("hints do not count");
  utils::StableHasher h;
  unsigned char bytes[16];
  const std::uint64_t words[2] = {w.span.span().into_raw(), w.span.second()};
  // Lays both words out with the low byte first on any host: byte 9, for example, is bits 8 to 15
  // of the second word.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(words[i / 8] >> (8 * (i % 8)));
  h.write(bytes, sizeof bytes);
  // The length 22 covers the text without its closing zero byte.
  h.write("a message that is long", 22);
  // The byte 0xFF cannot occur in UTF-8 text, so it marks the end of the message without
  // ambiguity.
  const unsigned char ff = 0xFF;
  h.write(&ff, 1);
  EXPECT_EQ(Sink::warning_key(w), h.finish128());
}

TEST(Sink, DeduplicatesManyWarnings) {
  Sink sink;
  // i % 5000 gives 5000 different places, each sent 20 times.
  for (int i = 0; i < 100000; ++i) sink.warn(warning(node(1, 2 + i % 5000), "same text"));
  EXPECT_EQ(sink.warning_list().size(), 5000u);
}

// The values are capped at ten: the 5 already there stay in front, then 100 to 104 are taken and
// 105 and 106 are lost. Of the three warnings one is a duplicate across the two sinks.
TEST(Sink, ExtendKeepsTenValuesAndMergesWarnings) {
  Sink mine, theirs;
  for (int i = 0; i < 5; ++i) mine.value(Value(std::int64_t{i}), std::nullopt);
  for (int i = 0; i < 7; ++i) theirs.value(Value(std::int64_t{100 + i}), std::nullopt);
  mine.warn(warning(node(1, 3), "w"));
  theirs.warn(warning(node(1, 3), "w"));
  theirs.warn(warning(node(1, 4), "w"));
  theirs.delayed_error(SourceDiagnostic::error(node(1, 9), "late"));
  mine.extend_from_sink(theirs);
  ASSERT_EQ(mine.values().size(), 10u);
  EXPECT_EQ(*mine.values()[4].value.get_if<std::int64_t>(), 4);
  EXPECT_EQ(*mine.values()[5].value.get_if<std::int64_t>(), 100);
  EXPECT_EQ(*mine.values()[9].value.get_if<std::int64_t>(), 104);
  EXPECT_EQ(mine.warning_list().size(), 2u);
  EXPECT_EQ(mine.delayed().size(), 1u);
  // A full sink ignores a further value instead of pushing an older one out.
  mine.value(Value(true), std::nullopt);
  EXPECT_EQ(mine.values().size(), 10u);
}

TEST(Engine, DelayKeepsTheErrorsAndGoesOnWithEmptyContent) {
  testing::FakeWorld world;
  Traced traced;
  Sink sink;
  struct NoIntrospector : EmptyIntrospector {
  } intro;
  Engine engine(memo::Tracked<World>(world), nullptr, memo::Tracked<Introspector>(intro),
                memo::Tracked<Traced>(traced), memo::TrackedMut<Sink>(sink), Route());
  const Diagnostics errors(
      {SourceDiagnostic::error(node(1, 2), "one"), SourceDiagnostic::error(node(1, 3), "two")});
  // Both errors move on to the sink in their order, and the caller gets content to continue with
  // instead of a failure.
  const Content c = engine.delay(std::unexpected(errors));
  EXPECT_TRUE(c.elem() == Content::empty().elem());
  ASSERT_EQ(sink.delayed().size(), 2u);
  EXPECT_EQ(sink.delayed()[0].message.view(), "one");
  EXPECT_EQ(sink.delayed()[1].message.view(), "two");
  const Content ok = Content::empty();
  // A successful result comes back as the same block, and nothing is added to the sink.
  EXPECT_TRUE(engine.delay(ok).shares_block_with(ok));
  EXPECT_EQ(sink.delayed().size(), 2u);
  // The engine's warning sink hands warnings to the sink, with hints.
  WarningSink::at(engine, node(1, 4)).emit(HintedString("deprecated").with_hint("use y"));
  // This target discards what it is given, so the count below stays at one.
  WarningSink::none().emit(HintedString("dropped"));
  ASSERT_EQ(sink.warning_list().size(), 1u);
  EXPECT_EQ(sink.warning_list()[0].severity, Severity::Warning);
  EXPECT_EQ(sink.warning_list()[0].hints[0].text.view(), "use y");
}

// A memoised stand-in for a layout: asks its route and warns.
int runs = 0;
// The cache is a function-local static and outlives a single call. The key is constant, so what
// tells two calls apart is how their routes answer.
int layout(const Route& route, memo::TrackedMut<Sink> sink) {
  static auto& cache = memo::Cache<int, memo::Tracked<Route>, memo::TrackedMut<Sink>>::make();
  return memo::memoize(
      cache, memo::key(1),
      [](memo::Tracked<Route> r, memo::TrackedMut<Sink> s) {
        // Counts real executions; a cache hit does not run this body.
        ++runs;
        // Adds one level, so a chain of 71 would still pass the layout limit of 72 and a chain of
        // 72 does not.
        const Route inner = Route::nested(r);
        const bool ok = inner.check_layout_depth().has_value();
        // Warns through the tracked sink, which lets the cache store the warning with the result
        // and replay it.
        sink_warn(s, warning(node(1, 2), ok ? "shallow" : "deep"));
        return ok ? 1 : 0;
      },
      route.track(), sink);
}

TEST(Engine, AMemoisedCallerIsRevalidatedByItsRouteAnswersAndReplaysItsWarnings) {
  runs = 0;
  Sink first;
  const Chain shallow(3);
  EXPECT_EQ(layout(shallow.top(), memo::TrackedMut<Sink>(first)), 1);
  EXPECT_EQ(runs, 1);
  // At another depth whose answer is the same: reused, and the warning comes again.
  Sink second;
  // The check inside asks the outer route whether it fits within 72 - 1 = 71. Depths 3 and 40 both
  // say yes, so the stored result is valid for both.
  const Chain other(40);
  EXPECT_EQ(layout(other.top(), memo::TrackedMut<Sink>(second)), 1);
  EXPECT_EQ(runs, 1);
  ASSERT_EQ(second.warning_list().size(), 1u);
  EXPECT_EQ(second.warning_list()[0].message.view(), "shallow");
  // Too deep: the recorded answer differs, so it runs again.
  Sink third;
  // Depth 72 does not fit within 71.
  const Chain deep(72);
  EXPECT_EQ(layout(deep.top(), memo::TrackedMut<Sink>(third)), 0);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(third.warning_list()[0].message.view(), "deep");
}

}  // namespace
}  // namespace morvane::library

namespace morvane::library {
namespace {

// Gives the same page count for any location.
struct CountingIntrospector : EmptyIntrospector {
  std::uint64_t count = 3;
  std::optional<std::uint64_t> pages(Location) const override { return count; }
};
// A query without parameters that supplies what the engine needs to run, compare, hash and print
// it.
struct PageCount {
  using Answer = std::optional<std::uint64_t>;
  static constexpr const char* kName = "PageCount";
  Answer introspect(Engine&, const memo::Tracked<Introspector>& i) const {
    // Reads through the tracked introspector, so a recorder attached to it would see the question.
    return introspector_pages(i, Location{});
  }
  SourceDiagnostic diagnose(const History<Answer>&) const {
    return SourceDiagnostic::warning(Span::detached(), SharedString("pages"));
  }
  static void hash_answer(utils::StableHasher& h, const Answer& a) { utils::hash_value(h, a); }
  friend bool operator==(const PageCount&, const PageCount&) = default;
  // There are no fields to hash, and for the same reason any two of these queries are equal.
  void hash(utils::StableHasher&) const {}
  void debug(std::string& out) const { out += "PageCount"; }
};

TEST(Engine, IntrospectAnswersAndKeepsTheQueryInTheSink) {
  testing::FakeWorld world;
  Traced traced;
  Sink sink;
  CountingIntrospector intro;
  Engine engine(memo::Tracked<World>(world), nullptr, memo::Tracked<Introspector>(intro),
                memo::Tracked<Traced>(traced), memo::TrackedMut<Sink>(sink), Route());
  EXPECT_EQ(engine.introspect(PageCount{}), 3u);
  ASSERT_EQ(sink.introspections().size(), 1u);
  // Compares by type and query, so a freshly wrapped equal query matches the stored one.
  EXPECT_TRUE(sink.introspections()[0]->dyn_eq(IntrospectionOf<PageCount>(PageCount{})));
}

TEST(Traced, AnswersOnlyForItsOwnFile) {
  const Span s = node(4, 20);
  const Traced traced{s};
  memo::ReadRecorder<Traced> rec;
  const memo::Tracked<Traced> t(traced, &rec);
  EXPECT_EQ(traced_get(t, syntax::FileId::from_raw(4)), s);
  EXPECT_EQ(traced_get(t, syntax::FileId::from_raw(5)), std::nullopt);
  // An empty trace has no span for any file. This call has no recorder, so the count below stays
  // at 2.
  EXPECT_EQ(traced_get(memo::Tracked<Traced>(Traced{}), syntax::FileId::from_raw(4)), std::nullopt);
  EXPECT_EQ(rec.size(), 2u);
  // The recorded answers replay to the same hashes.
  EXPECT_TRUE(rec.validate(traced));
  // Span 21 is in the same file, but the recorded answer for file 4 was span 20, so the replay no
  // longer matches.
  EXPECT_FALSE(rec.validate(Traced{node(4, 21)}));
}

}  // namespace
}  // namespace morvane::library
