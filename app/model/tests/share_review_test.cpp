/*
 * Checks the model behind sharing a review: it keeps an audience, asks for a text to be built for
 * it, and copies or names the result. Building is asynchronous, and the rig stores each answer
 * callback so a test can deliver answers late, out of order or not at all. The chosen audience is
 * kept in the defaults store and read when a model is made. The clock is a manual executor, so
 * timed state changes when a test advances it. The last test covers decoding a review file's bytes
 * to valid text.
 */
#include <gtest/gtest.h>

#include "model_test_support.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/share_review.hpp"

namespace quarnel::app::model {
namespace {

// Member order matters: the defaults store is built from the executor and the folder, so both must
// come first. The service lambdas capture this, so a rig has to outlive its model; tests declare
// it first for that reason.
struct Rig {
  runtime::ManualExecutor main;
  std::string dir = testing::fresh_folder("share");
  settings::DefaultsStore defaults{dir + "/defaults.json", main};
  struct Build {
    core_api::ShareAudience audience;
    bool all;
    std::function<void(std::optional<std::string>)> answer;
  };
  // Requests in the order made. Creating a model already makes request 0, so the first change of
  // audience is request 1.
  std::vector<Build> builds;
  std::vector<std::pair<std::string, std::string>> rich;
  std::vector<std::string> plain;
  // What the conversion to HTML returns; an empty optional stands for a failed conversion.
  std::optional<std::string> html_answer = "<p>html</p>";

  std::unique_ptr<ShareReviewModel> make(std::string name = "guide.md") {
    return std::make_unique<ShareReviewModel>(ShareReviewModel::Services{
        main, defaults, std::move(name),
        [this](core_api::ShareAudience a, bool all,
               std::function<void(std::optional<std::string>)> answer) {
          builds.push_back({a, all, std::move(answer)});
        },
        [this](const std::string& h, const std::string& p) { rich.emplace_back(h, p); },
        [this](const std::string& p) { plain.push_back(p); },
        [this](const std::string&) { return html_answer; }});
  }
};

// Names match exactly, including case. Anything else, an empty or absent name too, falls back to
// the agent.
TEST(ShareReview, StoredAudienceNames) {
  struct Case {
    std::optional<std::string> stored;
    core_api::ShareAudience audience;
  };
  for (const auto& c :
       {Case{"message", core_api::ShareAudience::message},
        Case{"report", core_api::ShareAudience::report},
        Case{"agent", core_api::ShareAudience::agent},
        Case{"Report", core_api::ShareAudience::agent}, Case{"", core_api::ShareAudience::agent},
        Case{"email", core_api::ShareAudience::agent},
        Case{std::nullopt, core_api::ShareAudience::agent}})
    EXPECT_EQ(ShareReviewModel::audience_named(c.stored), c.audience)
        << c.stored.value_or("(none)");
}

TEST(ShareReview, StartsFromTheRememberedAudienceWithoutWritingIt) {
  Rig rig;
  rig.defaults.set_string(settings::defaults::key::share_audience, "Report");
  auto model = rig.make();
  EXPECT_EQ(model->audience().peek(), core_api::ShareAudience::agent);
  // The unknown value stays as it was. Reading a setting must not rewrite it; only a choice by the
  // user does.
  EXPECT_EQ(rig.defaults.string(settings::defaults::key::share_audience), "Report");
  ASSERT_EQ(rig.builds.size(), 1u);
  EXPECT_FALSE(rig.builds[0].all);
  EXPECT_EQ(model->text().peek(), "");
}

// Answers come back newest first. Just the answer to the latest request may set the text, so the
// two older ones arriving afterwards change nothing.
TEST(ShareReview, TwoQuickAudienceChangesLeaveTheSecondsText) {
  Rig rig;
  auto model = rig.make();
  model->set_audience(core_api::ShareAudience::message);
  model->set_audience(core_api::ShareAudience::report);
  ASSERT_EQ(rig.builds.size(), 3u);
  rig.builds[2].answer("report text");
  rig.builds[1].answer("message text");  // later, and stale
  rig.builds[0].answer("agent text");
  EXPECT_EQ(model->text().peek(), "report text");
  EXPECT_EQ(rig.defaults.string(settings::defaults::key::share_audience), "report");
}

TEST(ShareReview, ChoosingTheSameAudienceStillStoresAndRebuilds) {
  Rig rig;
  auto model = rig.make();
  rig.builds[0].answer("first");
  model->set_audience(core_api::ShareAudience::agent);
  EXPECT_EQ(rig.defaults.string(settings::defaults::key::share_audience), "agent");
  ASSERT_EQ(rig.builds.size(), 2u);
  // The old text stays until the new one arrives; a build that gives nothing empties it.
  EXPECT_EQ(model->text().peek(), "first");
  rig.builds[1].answer(std::nullopt);
  EXPECT_EQ(model->text().peek(), "");
  // False is already the value, as the first build showed, yet setting it asks for a build all the
  // same.
  model->set_include_all(false);
  EXPECT_EQ(rig.builds.size(), 3u);
}

TEST(ShareReview, CopyIsRichForPeopleAndPlainForTheAgent) {
  Rig rig;
  auto model = rig.make();
  // With no text the copy does nothing at all: the clipboard is left alone and copied stays false.
  model->copy();  // no text yet
  EXPECT_TRUE(rig.plain.empty());
  EXPECT_FALSE(model->copied().peek());

  rig.builds[0].answer("**agent**");
  model->copy();
  EXPECT_EQ(rig.plain, std::vector<std::string>{"**agent**"});
  EXPECT_TRUE(rig.rich.empty());

  model->set_audience(core_api::ShareAudience::message);
  rig.builds[1].answer("**msg**");
  model->copy();
  ASSERT_EQ(rig.rich.size(), 1u);
  // A rich copy carries both forms, the HTML and the source text, for targets that take plain text
  // only.
  EXPECT_EQ(rig.rich[0], std::make_pair(std::string("<p>html</p>"), std::string("**msg**")));

  rig.html_answer.reset();  // a failed conversion copies plain text
  model->copy();
  // One plain copy from the agent and one from the fallback. The failed conversion still copies
  // the message instead of giving up.
  EXPECT_EQ(rig.plain.size(), 2u);
}

// The second copy comes at 1.5 s and does not restart the time. At 1.5 + 0.6 = 2.1 s the first
// copy's two seconds are over and the flag falls, though the second is only 0.6 s old.
TEST(ShareReview, CopiedFallsBackTwoSecondsAfterTheFirstOfQuickCopies) {
  Rig rig;
  auto model = rig.make();
  rig.builds[0].answer("text");
  model->copy();
  rig.main.advance_seconds(1.5);
  model->copy();
  EXPECT_TRUE(model->copied().peek());
  rig.main.advance_seconds(0.6);
  EXPECT_FALSE(model->copied().peek());
}

// The last extension alone is removed, so notes.review.md keeps its inner part. The agent's file
// ends in -prompt, the others in -review, and an empty document name becomes notes.
TEST(ShareReview, SuggestedFileNames) {
  struct Case {
    const char* document;
    core_api::ShareAudience audience;
    const char* name;
  };
  for (const auto& c :
       {Case{"guide.md", core_api::ShareAudience::agent, "guide-prompt.md"},
        Case{"guide.md", core_api::ShareAudience::report, "guide-review.md"},
        Case{"notes.review.md", core_api::ShareAudience::agent, "notes.review-prompt.md"},
        Case{"", core_api::ShareAudience::agent, "notes-prompt.md"},
        Case{"", core_api::ShareAudience::message, "notes-review.md"},
        Case{"README", core_api::ShareAudience::agent, "README-prompt.md"}}) {
    Rig rig;
    // The audience goes in through the store because a new model reads it from there; each case
    // has its own rig so that no choice carries over.
    rig.defaults.set_string(settings::defaults::key::share_audience,
                            ShareReviewModel::audience_name(c.audience));
    EXPECT_EQ(rig.make(c.document)->suggested_file_name(), c.name) << c.document;
  }
}

// The rig still holds the callback after the model is destroyed. Calling it must do nothing, and
// getting past the call is the whole check.
TEST(ShareReview, AnAnswerAfterTheModelIsGoneIsDropped) {
  Rig rig;
  rig.make().reset();
  rig.builds.at(0).answer("late");
  SUCCEED();
}

// Each invalid byte here becomes one U+FFFD, three bytes in UTF-8, while valid sequences pass
// unchanged. A lead byte cut off at the end counts as invalid too.
TEST(ReviewFile, InvalidBytesReadBackAsReplacementCharacters) {
  EXPECT_EQ(review_file_text("ok \xff\xfe end"), "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
  EXPECT_EQ(review_file_text(""), "");
  // The length is given explicitly because a plain literal would end at the zero byte; the text
  // must keep that byte and what follows it.
  EXPECT_EQ(review_file_text(std::string_view("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(review_file_text("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(review_file_text("\xc3"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quarnel::app::model
