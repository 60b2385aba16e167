// The convergence loop over a fake output whose introspector answers what a test
// scripts, and the entry's small services.

#include <gtest/gtest.h>

#include "morvane/layout/rules.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "morvane/compile/compile.hpp"
#include "morvane/library/generated/document.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/syntax/path.hpp"
#include "morvane/syntax/rooted_path.hpp"

namespace morvane::compile::testing {

using utils::SharedString;

// Answers its scripted value as the page count and, when it knows pages, page 1 for
// every location but the moved one's, on page 2; knows nothing else.
struct FakeIntrospector final : library::EmptyIntrospector {
  std::uint64_t value = 0;
  bool knows_pages = false;
  std::optional<std::uint64_t> moved;
  std::optional<std::uint64_t> pages(library::Location) const override { return value; }
  std::optional<std::uint64_t> page(library::Location l) const override {
    if (!knows_pages) return std::nullopt;
    return moved && l.v.lo == *moved ? 2 : 1;
  }
};

struct FakeDoc {
  std::shared_ptr<FakeIntrospector> introspector = std::make_shared<FakeIntrospector>();
  std::size_t attempt = 0;
  // What the pages would be: the introspector does not need it.
  std::shared_ptr<int> body = std::make_shared<int>(0);
};

using AskingCache = memo::Cache<int, memo::Tracked<library::Introspector>>;
// A step asks the page count, which the scripted documents answer, or a page number,
// which no document answers.
struct AskingStep {
  int n;
  bool pages;
};

// What each attempt does: whether layout asks its question, what the made document
// answers, and what it reports.
struct Script {
  bool ask = true;
  std::vector<std::uint64_t> answers;  // by attempt; the last one repeats
  bool explaining = false;
  bool delayed_error_last = false;
  std::size_t layouts = 0;
  // Memoised steps each attempt takes, by attempt (the last one repeats), under `salt`.
  std::vector<std::vector<int>> steps{};
  int salt = 0;
  // Memoised steps that ask the introspector, taken by every attempt through `asking`:
  // the entries it holds when each attempt starts, what each step gave, how often each
  // step's body ran.
  AskingCache* asking = nullptr;
  std::vector<AskingStep> asking_steps{};
  std::vector<std::size_t> asking_entries{};
  std::vector<int> asking_results{};
  std::map<int, int> asking_runs{};
  // Pages asked by every attempt, of locations 0 up to this; the documents after the
  // first move the page of `moved_page`.
  std::uint64_t page_questions = 0;
  std::optional<std::uint64_t> moved_page{};
  // Each attempt's body, and how many earlier bodies were alive when each attempt began.
  std::vector<std::weak_ptr<int>> bodies{};
  std::vector<std::size_t> earlier_bodies_alive{};
};
Script* g_script = nullptr;

std::atomic<int> g_step_runs{0};

// A memoised layout step: counts the runs of its body.
int step(int salt, int n) {
  static auto& cache = memo::Cache<int>::make();
  return memo::memoize(cache, memo::key(salt, n), [&] {
    g_step_runs.fetch_add(1);
    return n;
  });
}

int asking_step(AskingCache& cache, AskingStep step,
                const memo::Tracked<library::Introspector>& introspector) {
  return memo::memoize(
      cache, memo::key(step.n, step.pages),
      [&](const memo::Tracked<library::Introspector>& i) {
        ++g_script->asking_runs[step.n];
        const auto answer = step.pages ? library::introspector_pages(i, library::Location{})
                                       : library::introspector_page(i, library::Location{});
        return step.n * 100 + static_cast<int>(answer.value_or(0));
      },
      introspector);
}

// A recorded question about the page count that explains itself when it did not settle.
struct ExplainingQuery {
  using Answer = std::optional<std::uint64_t>;
  static constexpr const char* kName = "ExplainingQuery";
  Answer introspect(library::Engine&, const memo::Tracked<library::Introspector>& i) const {
    return library::introspector_pages(i, library::Location{});
  }
  library::SourceDiagnostic diagnose(const library::History<Answer>&) const {
    return library::SourceDiagnostic::warning(library::Span::detached(),
                                              SharedString("the answer kept changing"));
  }
  static void hash_answer(utils::StableHasher& h, const Answer& a) { utils::hash_value(h, a); }
  friend bool operator==(const ExplainingQuery&, const ExplainingQuery&) = default;
  void hash(utils::StableHasher&) const {}
  void debug(std::string& out) const { out += "ExplainingQuery"; }
};

}  // namespace morvane::compile::testing

namespace morvane::library {
template <>
struct Output<compile::testing::FakeDoc> {
  static constexpr Target target = Target::Paged;
  static SourceResult<compile::testing::FakeDoc> create(Engine& engine, const Content&,
                                                        const StyleChain&) {
    auto& s = *compile::testing::g_script;
    compile::testing::FakeDoc doc;
    doc.attempt = s.layouts++;
    s.earlier_bodies_alive.push_back(static_cast<std::size_t>(
        std::ranges::count_if(s.bodies, [](const auto& b) { return !b.expired(); })));
    s.bodies.push_back(doc.body);
    if (s.ask) (void)introspector_pages(engine.introspector, Location{});
    if (!s.steps.empty())
      for (int n : s.steps[std::min(doc.attempt, s.steps.size() - 1)])
        (void)compile::testing::step(s.salt, n);
    if (s.asking != nullptr) {
      s.asking_entries.push_back(s.asking->entries());
      for (const auto step : s.asking_steps)
        s.asking_results.push_back(
            compile::testing::asking_step(*s.asking, step, engine.introspector));
    }
    for (std::uint64_t l = 0; l < s.page_questions; ++l)
      (void)introspector_page(engine.introspector, Location{{l, 0}});
    doc.introspector->knows_pages = s.page_questions > 0;
    if (doc.attempt > 0) doc.introspector->moved = s.moved_page;
    doc.introspector->value =
        s.answers.empty() ? 0 : s.answers[std::min(doc.attempt, s.answers.size() - 1)];
    engine.sink_warn(SourceDiagnostic::warning(
        Span::detached(), utils::SharedString("attempt " + std::to_string(doc.attempt + 1))));
    if (s.explaining) (void)engine.introspect(compile::testing::ExplainingQuery{});
    if (s.delayed_error_last && doc.attempt == 4) {
      sink_delayed_error(engine.sink,
                         SourceDiagnostic::error(Span::detached(), utils::SharedString("delayed")));
    }
    return doc;
  }
  static const Introspector& introspector(const compile::testing::FakeDoc& d) {
    return *d.introspector;
  }
  static void keep_introspector_only(compile::testing::FakeDoc& d) { d.body.reset(); }
};
}  // namespace morvane::library

namespace morvane::compile::testing {
namespace {

syntax::FileId file_id(const std::string& path) {
  return *syntax::RootedPath(std::nullopt, *syntax::VirtualPath().join(path)).intern();
}

const library::Library& test_library() {
  static const library::Library lib = library_builder().build();
  return lib;
}

class TestWorld final : public library::World {
 public:
  syntax::FileId main_id = file_id("/main.mrv");
  std::map<std::uint16_t, std::optional<std::string>> files;  // none: not UTF-8
  std::atomic<bool> cancelled{false};

  const library::Library& library() const override { return test_library(); }
  syntax::FileId main() const override { return main_id; }
  library::FileResult<syntax::Source> source(syntax::FileId id) const override {
    auto it = files.find(id.into_raw());
    if (it == files.end())
      return std::unexpected(library::FileError{library::FileError::NotFound{"/missing"}});
    if (!it->second) return std::unexpected(library::FileError{library::FileError::InvalidUtf8{}});
    return syntax::Source(id, *it->second);
  }
  const std::atomic<bool>* cancellation() const override { return &cancelled; }
};

std::vector<std::string> messages(const Diagnostics& d) {
  std::vector<std::string> out;
  for (const auto& x : d) out.emplace_back(x.message.view());
  return out;
}

CompileResult<FakeDoc> run(Script& script, CompileSettings settings = {}) {
  TestWorld world;
  world.files[world.main_id.into_raw()] = "Hello";
  g_script = &script;
  auto r = compile<FakeDoc>(world, settings);
  g_script = nullptr;
  return r;
}

TEST(Converge, OneAttemptWhenNothingIsAsked) {
  Script s{false, {1}};
  auto r = run(s);
  ASSERT_TRUE(r.output);
  EXPECT_EQ(s.layouts, 1u);
  EXPECT_EQ(messages(r.warnings), std::vector<std::string>{"attempt 1"});
}

TEST(Converge, TwoAttemptsWhenTheAnswersSettle) {
  Script s{true, {7}};
  auto r = run(s);
  ASSERT_TRUE(r.output);
  EXPECT_EQ(s.layouts, 2u);
  EXPECT_EQ(r.output->attempt, 1u);
  EXPECT_EQ(messages(r.warnings), std::vector<std::string>{"attempt 2"});
}

// Questions enough to be checked in several batches: a moved answer anywhere among them,
// the first, one in a middle batch or the last, takes one more attempt.
TEST(Converge, ADifferenceAmongManyQuestionsIsFoundWhereverItIs) {
  struct Case {
    std::optional<std::uint64_t> moved;
    std::size_t layouts;
  };
  for (const auto& c : {Case{std::nullopt, 2}, Case{0, 3}, Case{130, 3}, Case{199, 3}}) {
    Script s{false, {1}};
    s.page_questions = 200;
    s.moved_page = c.moved;
    auto r = run(s);
    ASSERT_TRUE(r.output);
    EXPECT_EQ(s.layouts, c.layouts) << "moved " << c.moved.value_or(999);
    EXPECT_EQ(r.output->attempt + 1, c.layouts);
  }
}

TEST(Converge, FiveAttemptsAtMost) {
  struct Case {
    bool explaining;
    std::vector<std::string> warnings;
  };
  for (const auto& c : {Case{false, {"attempt 5"}},
                        Case{true,
                             {"attempt 5", "document did not converge within five attempts",
                              "the answer kept changing"}}}) {
    Script s{true, {1, 2, 3, 4, 5}, c.explaining};
    auto r = run(s);
    ASSERT_TRUE(r.output);
    EXPECT_EQ(s.layouts, 5u);
    EXPECT_EQ(r.output->attempt, 4u);
    EXPECT_EQ(messages(r.warnings), c.warnings);
    if (c.explaining) {
      EXPECT_EQ(r.warnings[1].hints[0].text.view(), "see 1 additional warning for more details");
    }
  }
}

// A document kept for the next attempt's questions keeps only its introspector: none of
// the rest is alive beside the next document, and the last document is whole.
TEST(Converge, EarlierDocumentsKeepOnlyTheirIntrospectors) {
  for (const bool explaining : {false, true}) {
    Script s{true, {1, 2, 3, 4, 5}, explaining};
    auto r = run(s);
    ASSERT_TRUE(r.output);
    EXPECT_EQ(s.earlier_bodies_alive, (std::vector<std::size_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(r.output->body, s.bodies.back().lock());
    EXPECT_NE(r.output->body, nullptr);
    EXPECT_EQ(messages(r.warnings).size(), explaining ? 3u : 1u);
  }
}

TEST(Converge, DelayedErrorsWinOverTheDocument) {
  Script s{true, {1, 2, 3, 4, 5}, false, true};
  auto r = run(s);
  ASSERT_FALSE(r.output);
  EXPECT_EQ(messages(r.output.error()), std::vector<std::string>{"delayed"});
}

// Attempt 1 takes steps 1 and 2, attempt 2 steps 2 and 3; afterwards each step is asked
// for again and whether its body ran counted.
TEST(Converge, DroppingUnusedResultsKeepsWhatTheLastAttemptUsed) {
  struct Case {
    bool drop;
    std::vector<bool> runs_again;  // steps 1, 2, 3
  };
  int salt = 1000;
  for (const auto& c : {Case{false, {false, false, false}}, Case{true, {true, false, false}}}) {
    Script s{true, {7}};
    s.steps = {{1, 2}, {2, 3}};
    s.salt = ++salt;
    auto r = run(s, {.drop_unused_results = c.drop});
    ASSERT_TRUE(r.output);
    EXPECT_EQ(s.layouts, 2u);
    EXPECT_EQ(messages(r.warnings), std::vector<std::string>{"attempt 2"});
    for (int n = 1; n <= 3; ++n) {
      const int before = g_step_runs.load();
      EXPECT_EQ(step(s.salt, n), n);
      EXPECT_EQ(g_step_runs.load() - before == 1, c.runs_again[n - 1])
          << "drop " << c.drop << ", step " << n;
    }
  }
}

// The host hears of each attempt that another follows, after it and before the next.
TEST(Converge, TheHostHearsBetweenAttempts) {
  struct Case {
    bool ask;
    std::vector<std::uint64_t> answers;
    std::vector<std::size_t> heard;  // the attempts laid out at each call
  };
  const Case cases[] = {
      {false, {1}, {}},
      {true, {7}, {1}},
      {true, {1, 2}, {1, 2}},
      {true, {1, 2, 3, 4, 5}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    for (const bool drop : {false, true}) {
      Script s{c.ask, c.answers};
      std::vector<std::size_t> heard;
      CompileSettings settings;
      settings.drop_unused_results = drop;
      settings.between_attempts = [&] { heard.push_back(s.layouts); };
      auto r = run(s, std::move(settings));
      ASSERT_TRUE(r.output);
      EXPECT_EQ(heard, c.heard) << "attempts " << s.layouts << ", drop " << drop;
    }
  }
}

// A second compile after dropping reuses what the first one's last attempt used.
TEST(Converge, ACompileAfterDroppingReusesTheLastAttemptsResults) {
  Script first{true, {7}};
  first.steps = {{1, 2}, {2, 3}};
  first.salt = 2000;
  ASSERT_TRUE(run(first, {.drop_unused_results = true}).output);
  Script again{true, {7}};
  again.steps = {{2, 3}};
  again.salt = 2000;
  const int before = g_step_runs.load();
  ASSERT_TRUE(run(again, {.drop_unused_results = true}).output);
  EXPECT_EQ(g_step_runs.load(), before);
}

// Step 1 asks the page count, which each document answers anew until two agree; step 2
// asks what no document answers. Dropping stale results removes step 1's entry before the
// next attempt and keeps step 2's, which every attempt reuses; the results are the same.
TEST(Converge, DroppingStaleResultsBeforeTheNextAttempt) {
  struct Case {
    std::vector<std::uint64_t> answers;
    bool drop;
    std::vector<std::size_t> entries;  // when each attempt starts
    std::vector<int> results;
  };
  const Case cases[] = {
      {{7}, false, {0, 2}, {100, 200, 107, 200}},
      {{7}, true, {0, 1}, {100, 200, 107, 200}},
      {{1, 2}, false, {0, 2, 3}, {100, 200, 101, 200, 102, 200}},
      {{1, 2}, true, {0, 1, 1}, {100, 200, 101, 200, 102, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "attempts " << c.entries.size() << ", drop " << c.drop);
    Script s{true, c.answers};
    s.asking = &AskingCache::make();
    s.asking_steps = {{1, true}, {2, false}};
    auto r = run(s, {.drop_unused_results = c.drop});
    ASSERT_TRUE(r.output);
    EXPECT_EQ(s.layouts, c.entries.size());
    EXPECT_EQ(s.asking_entries, c.entries);
    EXPECT_EQ(s.asking_results, c.results);
    EXPECT_EQ(s.asking_runs, (std::map<int, int>{{1, static_cast<int>(c.entries.size())}, {2, 1}}));
  }
}

TEST(Deduplicate, KeepsTheFirstOfEqualSpanAndMessage) {
  const auto at = library::Span::from_number(file_id("/d.mrv"), 8);
  auto a = library::SourceDiagnostic::error(at, SharedString("x"));
  a.hint(SharedString("first"));
  auto b = library::SourceDiagnostic::error(at, SharedString("x"));
  b.hint(SharedString("second"));
  const auto c = library::SourceDiagnostic::error(library::Span::from_number(file_id("/d.mrv"), 9),
                                                  SharedString("x"));
  const auto out = deduplicate(Diagnostics(std::vector<library::SourceDiagnostic>{a, b, c}));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].hints[0].text.view(), "first");
  EXPECT_EQ(out[1], c);
}

TEST(MainFile, Hints) {
  struct Case {
    const char* main;
    bool utf8;
    const char* also;  // another file the world has
    std::vector<std::string> hints;
  };
  const Case cases[] = {
      {"/notes", false, nullptr, {"a file without an extension is not usually a Morvane file"}},
      {"/notes",
       false,
       "/notes.mrv",
       {"a file without an extension is not usually a Morvane file",
        "check if you meant to use the `.mrv` extension instead"}},
      {"/notes.TXT",
       false,
       nullptr,
       {"a file with the `.TXT` extension is not usually a Morvane file"}},
      {"/notes.mrv", false, nullptr, {}},
      {"/absent.mrv", true, nullptr, {}},
  };
  for (const auto& c : cases) {
    TestWorld world;
    world.main_id = file_id(c.main);
    if (std::string_view(c.main) != "/absent.mrv")
      world.files[world.main_id.into_raw()] = std::nullopt;
    if (c.also != nullptr) world.files[file_id(c.also).into_raw()] = "ok";
    Script s;
    g_script = &s;
    auto r = compile<FakeDoc>(world);
    g_script = nullptr;
    ASSERT_FALSE(r.output) << c.main;
    ASSERT_EQ(r.output.error().size(), 1u);
    std::vector<std::string> hints;
    for (const auto& h : r.output.error()[0].hints) hints.emplace_back(h.text.view());
    EXPECT_EQ(hints, c.hints) << c.main;
    EXPECT_EQ(s.layouts, 0u);
  }
}

TEST(Cancel, ACancelledCompileEndsWithOneErrorAndNoLayout) {
  TestWorld world;
  world.files[world.main_id.into_raw()] = "#for i in range(3) { str(i) }";
  world.cancelled = true;
  Script s{false, {1}};
  g_script = &s;
  auto r = compile<FakeDoc>(world);
  g_script = nullptr;
  ASSERT_FALSE(r.output);
  EXPECT_EQ(messages(r.output.error()), std::vector<std::string>{"compilation was cancelled"});
  EXPECT_EQ(s.layouts, 0u);
}

// With timing on, a compile that converges at once marks its four scopes, each ending
// after it started on the same thread; with timing off it marks nothing.
TEST(Timing, ScopesOfACompile) {
  auto run_once = [](const char* text) {
    TestWorld world;
    world.files[world.main_id.into_raw()] = text;
    Script s{false, {1}};
    g_script = &s;
    (void)timing::EVENTS.take();
    auto r = compile<FakeDoc>(world);
    g_script = nullptr;
    EXPECT_TRUE(r.output);
    return timing::EVENTS.take();
  };
  EXPECT_TRUE(run_once("timing off").empty());
  timing::ENABLED = true;
  const auto events = run_once("timing on");
  timing::ENABLED = false;
  for (const std::string name : {"compile", "eval", "iter (1)", "check stabilized"}) {
    std::optional<std::size_t> start, end;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].name != name) continue;
      (events[i].kind == timing::EventKind::Start ? start : end) = i;
    }
    ASSERT_TRUE(start && end) << name;
    EXPECT_LT(*start, *end) << name;
    EXPECT_EQ(events[*start].thread_id, events[*end].thread_id) << name;
  }
}

TEST(Routines, FilledOnceForEveryThread) {
  std::vector<const library::Routines*> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &routines(); });
  for (auto& t : threads) t.join();
  for (const auto* r : seen) EXPECT_EQ(r, seen[0]);
  const library::Routines& r = *seen[0];
  ASSERT_NE(r.rules, nullptr);
  EXPECT_NE(r.eval_string, nullptr);
  EXPECT_NE(r.eval_closure, nullptr);
  // What the library's calls go through is this record.
  EXPECT_EQ(library::routines().eval_closure, r.eval_closure);
  EXPECT_EQ(library::routines().rules, r.rules);
  library::NativeRuleMap paged;
  layout::rules::register_rules(paged);
  EXPECT_EQ(test_library().rules.size(),
            library::NativeRuleMap::with_builtins().size() + paged.size());
}

TEST(Routines, TheHtmlSlotsReportTheirTargetAsUnsupported) {
  const library::Routines& r = routines();
  ASSERT_NE(r.html_module, nullptr);
  auto m = r.html_module();
  ASSERT_FALSE(m);
  EXPECT_EQ(messages(m.error()), std::vector<std::string>{"the HTML target is not supported"});
  TestWorld world;
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const library::Traced traced;
  const library::EmptyIntrospector none;
  library::Engine engine(memo::Tracked<library::World>(world), &test_library(),
                         memo::Tracked<library::Introspector>(none),
                         memo::Tracked<library::Traced>(traced), tracked_sink, library::Route());
  const auto span = library::Span::from_number(file_id("/h.mrv"), 8);
  const library::Content elem = library::Content().spanned(span);
  const library::StyleChain styles;
  for (auto* rule : {r.html_mathml_body, r.html_span_filled}) {
    ASSERT_NE(rule, nullptr);
    auto out = rule(elem, engine, styles);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error()[0].span.span(), span);
    EXPECT_EQ(out.error()[0].message.view(), "the HTML target is not supported");
  }
}

// The one probe realization asks first agrees with the lookups by target, over the whole
// map (whose element table grows several times as it fills) and for elements without rules.
TEST(Routines, AnyRuleAgreesWithTheLookupsByTarget) {
  const library::NativeRuleMap& rules = test_library().rules;
  ASSERT_GT(rules.size(), 32u);
  std::vector<library::Element> elements{library::SequenceElem::elem(), library::StyledElem::elem(),
                                         library::SymbolElem::elem()};
  for (const auto& [elem, target] : rules.keys()) elements.push_back(elem);
  for (const library::Element elem : elements) {
    const bool any = rules.get(library::Target::Paged, elem) != nullptr ||
                     rules.get(library::Target::Html, elem) != nullptr ||
                     rules.get(library::Target::Bundle, elem) != nullptr;
    EXPECT_EQ(rules.has_any(elem), any) << elem.name();
  }
  EXPECT_FALSE(rules.has_any(library::SequenceElem::elem()));
  EXPECT_FALSE(library::NativeRuleMap().has_any(library::SequenceElem::elem()));
}

TEST(Routines, TheBuiltInRulesInTheirOrder) {
  std::vector<std::string> keys;
  for (const auto& [elem, target] : test_library().rules.keys())
    keys.push_back(std::string(elem.name()) + "/" +
                   std::string(library::target_debug_name(target)));
  std::vector<std::string> want;
  for (const char* t : {"Paged", "Html", "Bundle"}) {
    for (const char* e :
         {"context", "counter-display", "counter-update", "state-update", "metadata"})
      want.push_back(std::string(e) + "/" + t);
  }
  want.push_back("document/Paged");
  want.push_back("document/Html");
  want.push_back("asset/Paged");
  want.push_back("asset/Html");
  // Then the paged layout's rules, the text-styling ones among them, in their own table's
  // order.
  library::NativeRuleMap paged;
  layout::rules::register_rules(paged);
  for (const auto& [elem, target] : paged.keys())
    want.push_back(std::string(elem.name()) + "/" +
                   std::string(library::target_debug_name(target)));
  EXPECT_EQ(keys, want);
}

TEST(Routines, TheDocumentRuleRefusesOutsideABundle) {
  TestWorld world;
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const library::Traced traced;
  const library::EmptyIntrospector none;
  library::Engine engine(memo::Tracked<library::World>(world), &test_library(),
                         memo::Tracked<library::Introspector>(none),
                         memo::Tracked<library::Traced>(traced), tracked_sink, library::Route());
  const auto span = library::Span::from_number(file_id("/d.mrv"), 8);
  const library::Content doc = library::Content::make(library::DocumentElem{}).spanned(span);
  const library::StyleChain styles;
  const auto* rule = test_library().rules.get(library::Target::Paged, doc);
  ASSERT_NE(rule, nullptr);
  auto out = rule->apply(doc, engine, styles);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error()[0].span.span(), span);
  EXPECT_EQ(out.error()[0].message.view(),
            "constructing a document is only supported in the bundle target");
  ASSERT_EQ(out.error()[0].hints.size(), 2u);
  EXPECT_EQ(out.error()[0].hints[0].text.view(), "try enabling the bundle target");
  EXPECT_EQ(out.error()[0].hints[1].text.view(),
            "or use a `set document(..)` rule to configure metadata");
  EXPECT_EQ(test_library().rules.get(library::Target::Bundle, doc), nullptr);
}

}  // namespace
}  // namespace morvane::compile::testing
