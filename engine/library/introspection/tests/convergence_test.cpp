// The analysis of recorded questions against six introspectors.

#include <gtest/gtest.h>

#include "fake_world.hpp"
#include "morvane/library/introspection/convergence.hpp"

namespace morvane::library {
namespace {

// An introspector whose page count is scripted.
struct PagesIntrospector final : EmptyIntrospector {
  std::uint64_t n = 0;
  // The location is ignored, so the scripted count is the answer for whichever place is asked
  // about.
  std::optional<std::uint64_t> pages(Location) const override { return n; }
};

// A question whose identity is its span alone: equality and hash both rest on it, so two questions
// with the same span are duplicates, and different spans make them distinct.
struct PagesQuestion {
  using Answer = std::optional<std::uint64_t>;
  static constexpr const char* kName = "PagesQuestion";
  Span span = Span::detached();
  Answer introspect(Engine&, const memo::Tracked<Introspector>& i) const {
    return introspector_pages(i, Location{});
  }
  // The history is ignored and the text is fixed, so warnings from two questions differ only in
  // their span.
  SourceDiagnostic diagnose(const History<Answer>&) const {
    return SourceDiagnostic::warning(span, SharedString("pages did not stabilize"));
  }
  static void hash_answer(utils::StableHasher& h, const Answer& a) { utils::hash_value(h, a); }
  friend bool operator==(const PagesQuestion&, const PagesQuestion&) = default;
  void hash(utils::StableHasher& h) const { h.write_u64(span.into_raw()); }
  void debug(std::string& out) const { out += "PagesQuestion"; }
};

struct Fx {
  testing::FakeWorld world;
  std::array<PagesIntrospector, 6> runs;
  std::array<const Introspector*, 6> all{};
  explicit Fx(std::array<std::uint64_t, 6> answers) {
    for (std::size_t i = 0; i < 6; ++i) {
      runs[i].n = answers[i];
      // These pointers refer to this object's own runs, so they hold only while the Fx stays where
      // it was built.
      all[i] = &runs[i];
    }
  }
  Diagnostics analyze_spans(const std::vector<Span>& spans) {
    utils::CowVec<std::shared_ptr<const Introspection>> list;
    for (Span s : spans)
      list.push_back(std::make_shared<const IntrospectionOf<PagesQuestion>>(PagesQuestion{s}));
    const Library lib = LibraryBuilder().build();
    // A world that supplies just the library; lib is declared before it and outlives the analysis.
    struct LibWorld final : World {
      const Library* lib;
      const Library& library() const override { return *lib; }
    } w;
    w.lib = &lib;
    return analyze(memo::Tracked<World>(w), all, list);
  }
};

TEST(Convergence, OnlyTheLastTwoAnswersCount) {
  // Early changes are forgiven: the last two answers are both 3, so nothing is reported.
  EXPECT_TRUE(Fx({1, 2, 3, 3, 3, 3}).analyze_spans({testing::node(1, 5)}).empty());
  // The last two answers are 1 and 2, which gives the summary plus one warning for the question.
  // With no questions, as below, the same answers report nothing.
  EXPECT_EQ(Fx({1, 1, 1, 1, 1, 2}).analyze_spans({testing::node(1, 5)}).size(), 2u);
  EXPECT_TRUE(Fx({1, 1, 1, 1, 1, 2}).analyze_spans({}).empty());
}

TEST(Convergence, SummaryCountsDistinctWarnings) {
  struct Case {
    std::vector<Span> spans;
    std::string count_hint;
  };
  const Span a = testing::node(1, 5), b = testing::node(1, 6), c = testing::node(1, 7);
  for (const auto& k : {Case{{a}, "see 1 additional warning for more details"},
                        Case{{a, b, c}, "see 3 additional warnings for more details"},
                        Case{{a, a}, "see 1 additional warning for more details"}}) {
    // The last two answers, 5 and 6, differ, so each question in the case fails to settle.
    const auto d = Fx({1, 2, 3, 4, 5, 6}).analyze_spans(k.spans);
    // Fatal on failure, because the lines below read d[0].
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d[0].message.view(), "document did not converge within five attempts");
    // The summary comes first and belongs to no place in the source; the questions' warnings
    // follow it.
    EXPECT_TRUE(d[0].span.span().is_detached());
    ASSERT_EQ(d[0].hints.size(), 2u);
    EXPECT_EQ(d[0].hints[0].text.view(), k.count_hint);
    EXPECT_EQ(d[0].hints[1].text.view(), "see engine/docs/layout-convergence.md for help");
    // The case with two spans is the one that repeats a span, so it counts as one warning. With
    // the summary added, the sizes are 2 for {a}, 4 for {a, b, c} and 2 for {a, a}.
    EXPECT_EQ(d.size(), (k.spans.size() == 2 ? 1 : k.spans.size()) + 1);
  }
}

// Six values give five numbered runs and a final one. Repeated values are listed again, not
// merged, so each line still matches its run.
TEST(Convergence, ObservedValuesHint) {
  EXPECT_EQ(observed_values_hint("page numbers",
                                 {"page 1", "page 1", "page 2", "page 2", "page 3", "page 2"})
                .view(),
            "the following page numbers were observed:\n- run 1: page 1\n- run 2: page 1\n- run "
            "3: page 2\n- run 4: page 2\n- run 5: page 3\n- final: page 2");
}

}  // namespace
}  // namespace morvane::library
