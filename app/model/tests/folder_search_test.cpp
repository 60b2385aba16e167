/*
 * Checks when a folder search is sent and which answer is kept, using a clock moved by hand.
 * FolderSearchRun reacts to changes of the query, the options and the revision, and after a pause
 * calls the search function; Rig stores that call with its callback. The test answers stored calls
 * by index, in an order of its choosing, and reads the outcome from the model's results and error.
 * The last test is separate and checks how hit ranges turn into text spans.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarnel/app/folder_search.hpp"
#include "quarnel/app/manual_executor.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace std::chrono_literals;

namespace {

// The path and title come from the query, so answers to different queries never compare equal by
// accident.
core_api::SearchResults one_file(const std::string& query) {
  core_api::SearchResults r;
  r.files.push_back({"/d/" + query + ".md", query, {}});
  return r;
}

// A core that records each search and answers when the test says so.
struct Rig {
  // The run is declared last and so destroyed first, while the executor, model and revision it was
  // given still exist.
  runtime::ManualExecutor main;
  FolderSearch model;
  runtime::Observable<std::int64_t> revision{1};
  struct Call {
    std::string query;
    page_bridge::FindOptions options;
    std::function<void(core_api::CoreResult<core_api::SearchResults>)> done;
  };
  std::vector<Call> calls;
  std::optional<FolderSearchRun> run;

  // Separate from construction so that a test can set the query and options first and have the
  // opening search use them.
  void start() {
    run.emplace(model, revision, main,
                [this](const std::string& q, const page_bridge::FindOptions& o, auto done) {
                  calls.push_back({q, o, std::move(done)});
                });
  }
  void answer(std::size_t i, core_api::CoreResult<core_api::SearchResults> r) {
    // With at, answering a search that was never made throws instead of reading past the list.
    calls.at(i).done(std::move(r));
  }
};

TEST(FolderSearch, TypingDebouncesToOneSearch) {
  Rig r;
  r.start();
  r.main.advance(200ms);
  ASSERT_EQ(r.calls.size(), 1u);  // the sidebar coming up searches what is there
  // Each key comes 100 ms after the one before and starts the wait again, so nothing is sent
  // during typing. The 60 ms after the loop make 160 since "hello", which is enough; the pause is
  // thus longer than 100 ms and at most 160.
  for (const char* text : {"h", "he", "hel", "hell", "hello"}) {
    r.model.query.set(text);
    r.main.advance(100ms);
  }
  EXPECT_EQ(r.calls.size(), 1u);
  r.main.advance(60ms);
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[1].query, "hello");
  r.model.query.set("hello");  // the same text again
  r.main.advance(1s);
  EXPECT_EQ(r.calls.size(), 2u);
}

TEST(FolderSearch, SwitchFlippedBackRunsOnceWithTheSwitchesAsTheyAre) {
  Rig r;
  r.model.query.set("x");
  r.start();
  r.main.advance(200ms);
  ASSERT_EQ(r.calls.size(), 1u);
  r.model.options.set({false, true, false});
  r.main.advance(100ms);
  r.model.options.set({});
  r.main.advance(100ms);
  EXPECT_EQ(r.calls.size(), 1u);  // back to the searched key: nothing more to do
  // These are the options given up a moment ago. They must now be searched, because the comparison
  // is with the key last sent, not with the one last seen.
  r.model.options.set({false, true, false});
  r.main.advance(200ms);
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_TRUE(r.calls[1].options.whole_word);
}

TEST(FolderSearch, NewRevisionSearchesAgain) {
  Rig r;
  r.model.query.set("x");
  r.start();
  r.main.advance(200ms);
  r.revision.set(2);
  r.main.advance(200ms);
  EXPECT_EQ(r.calls.size(), 2u);
}

TEST(FolderSearch, AnswersAndErrorsReplaceEachOther) {
  Rig r;
  r.model.query.set("(");
  r.model.options.set({false, false, true});
  r.start();
  r.main.advance(200ms);
  // Old results are put in by hand so that the error can be seen to clear them.
  r.model.results.set(one_file("old"));
  r.answer(0,
           std::unexpected(core_api::CoreError{core_api::CoreErrorKind::search, "unclosed group"}));
  EXPECT_EQ(r.model.results.get(), std::nullopt);
  EXPECT_EQ(r.model.error.get(), "unclosed group");

  r.model.query.set("(a)");
  r.main.advance(200ms);
  r.answer(1, one_file("a"));
  EXPECT_EQ(r.model.results.get(), one_file("a"));
  EXPECT_EQ(r.model.error.get(), std::nullopt);

  // An empty query is still sent. Its answer is stored as results without files, which differs
  // from nullopt, the state after an error.
  r.model.query.set("");
  r.main.advance(200ms);
  r.answer(2, core_api::SearchResults{});
  ASSERT_TRUE(r.model.results.get().has_value());
  EXPECT_TRUE(r.model.results.get()->files.empty());
  EXPECT_EQ(r.model.error.get(), std::nullopt);
}

TEST(FolderSearch, SupersededAnswersAreDropped) {
  Rig r;
  r.model.query.set("a");
  r.start();
  r.main.advance(200ms);
  r.model.query.set("b");
  r.main.advance(200ms);
  ASSERT_EQ(r.calls.size(), 2u);
  // The newer search is answered first; the late answer for "a" must then leave "b" in place.
  r.answer(1, one_file("b"));
  r.answer(0, one_file("a"));  // older, answered late
  EXPECT_EQ(r.model.results.get(), one_file("b"));

  r.model.query.set("c");
  r.main.advance(200ms);
  // The callback outlives the run, so calling it afterwards must change nothing and must not reach
  // into the destroyed run.
  r.run.reset();  // the sidebar left
  r.answer(2, one_file("c"));
  EXPECT_EQ(r.model.results.get(), one_file("b"));
}

TEST(SearchHighlight, RangesBecomeWholeCharacters) {
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
  const std::string ell = "\u2026";                         // three bytes, one scalar
  const std::string family = "\U0001F469\u200D\U0001F467";  // one character of three scalars
  struct Case {
    std::string excerpt;
    std::vector<core_api::HitRange> ranges;
    Spans expected;
  };
  // Ranges count scalars and spans count UTF-8 bytes. In the first row scalars 3 to 8 are "hello";
  // the ellipsis takes three bytes, then "a" and a space, so the span is 5 to 10. The family takes
  // 4 + 3 + 4 = 11 bytes for three scalars, so "hit" starts at byte 12. An end past the text is
  // cut back, as {1, 99} becomes {1, 3}, while ranges that are empty, reversed or start at or past
  // the end give nothing. Overlapping ranges stay separate.
  const Case cases[] = {
      {ell + "a hello", {{3, 8}}, {{5, 10}}},
      {"abc", {{1, 99}}, {{1, 3}}},
      {"abc", {{3, 4}}, {}},
      {"abc", {{5, 9}}, {}},
      {"abc", {{2, 1}}, {}},
      {"abc", {{1, 1}}, {}},
      {family + " hit", {{4, 7}}, {{12, 15}}},
      {family + "x", {{1, 2}}, {{11, 12}}},  // counted piece by piece: shifted past the emoji
      {"ab", {{0, 1}, {0, 2}}, {{0, 1}, {0, 2}}},
  };
  for (const auto& c : cases) {
    core_api::SearchHit hit;
    hit.excerpt = c.excerpt;
    hit.ranges = c.ranges;
    EXPECT_EQ(search_highlight::spans(hit), c.expected) << c.excerpt;
  }
}

}  // namespace
