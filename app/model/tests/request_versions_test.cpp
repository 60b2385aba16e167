// The versions of a document in a request copy against a scripted service: the whole
// request, since the last review, the fallbacks and their titles, and the texts.

#include <gtest/gtest.h>

#include "mirror_fake_forge.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/request_versions.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::model::testing;
using Kind = CompareTarget::Kind;
using U = VersionUnavailable::Kind;
using Status = ForgeChangedFile::Status;

namespace {

// Texts come from the fake service, keyed by commit and path. The work gets a background pool and
// a hand-driven executor, so an answer needs ask to run that executor. The source is given the
// copy when it is built, so a test that changes copy calls make again before asking.
struct RequestVersionsTest : ::testing::Test {
  CopyFolder folder;
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{2};
  // Outlives the sources that make builds: what one of them fetched is found by the next, which
  // the checks for an untouched service rely on.
  ForgeVersionCache cache{1 << 20};
  std::shared_ptr<FakeForge> forge = std::make_shared<FakeForge>();
  // The commit last reviewed, or nullopt when there was no review. The lookup reads it through
  // this when it is called.
  std::optional<std::string> reviewed;
  std::vector<std::string> review_keys;
  MirrorCopy copy;
  std::unique_ptr<RequestVersions> source;
  files::Url doc = folder.url("tree/docs/guide.md");

  RequestVersionsTest() {
    copy.root = files::Url::directory(folder.root.string());
    copy.host = "GitHub.com";
    copy.project = "o/r";
    copy.commit = "head";
    RequestInfo request;
    request.number = 12;
    request.merge_base = "mb";
    request.files = {{"docs/guide.md", std::nullopt, Status::modified}};
    request.forge_name = "github";
    copy.request = request;
    // Comes last, because the source must be handed a filled copy.
    make();
  }
  void make() {
    source = std::make_unique<RequestVersions>(
        RequestVersions::Services{copy, [this](const MirrorCopy&) { return forge; },
                                  [this](const std::string& key) {
                                    review_keys.push_back(key);
                                    return reviewed;
                                  },
                                  cache, pool, main});
  }
  // Turns the callback into a return value by running the executor until the answer is there, for
  // at most ten seconds. A timeout fails the test and returns a failed answer, so the empty
  // optional is never dereferenced.
  VersionSource::Answer ask(const CompareTarget& t, const files::Url& file) {
    std::optional<VersionSource::Answer> got;
    source->version(t, file, [&](VersionSource::Answer a) { got = std::move(a); });
    EXPECT_TRUE(main.run_until([&] { return got.has_value(); }, std::chrono::seconds(10)));
    return got ? *got : std::unexpected(VersionUnavailable{U::failed, "no answer"});
  }
  VersionSource::Answer whole() { return ask({Kind::request, {}, 12}, doc); }
  VersionSource::Answer since() { return ask({Kind::since_review, {}, 12}, doc); }
};

VersionUnavailable why(U kind, std::string text) { return {kind, std::move(text)}; }

TEST_F(RequestVersionsTest, TargetsAndWhoAnswers) {
  // The order is part of the check: the version since the last review is offered before the whole
  // request.
  const std::vector<CompareTarget> two = {{Kind::since_review, {}, 12}, {Kind::request, {}, 12}};
  EXPECT_EQ(source->targets(doc), two);
  EXPECT_TRUE(source->targets(folder.url("outside.md")).empty());
  // The copy holds request 12, so a target naming another number gets no version, even for a file
  // that request 12 changed.
  EXPECT_EQ(ask({Kind::request, {}, 13}, doc), std::unexpected(why(U::none, "")));
  // These kinds do not concern a request, so they are answered with none even though the number
  // matches.
  for (auto kind : {Kind::last_change, Kind::commit, Kind::last_read})
    EXPECT_EQ(ask({kind, "HEAD", 12}, doc), std::unexpected(why(U::none, "")));
  EXPECT_EQ(ask({Kind::request, {}, 12}, folder.url("outside.md")),
            std::unexpected(why(U::none, "")));
  copy.request.reset();  // a copy of a folder, not of a request
  make();
  EXPECT_TRUE(source->targets(doc).empty());
  EXPECT_EQ(whole(), std::unexpected(why(U::none, "")));
  // All the answers above were decided from the copy alone, without asking the service.
  EXPECT_TRUE(forge->taken().empty());
}

TEST_F(RequestVersionsTest, TheWholeRequestReadsTheMergeBase) {
  forge->files[{"mb", "docs/guide.md"}] = std::string("at base");
  forge->files[{"mb", "old/guide.md"}] = std::string("moved from");
  struct Case {
    std::vector<ForgeChangedFile> files;
    bool capped;
    std::string forge_name;
    VersionSource::Answer expected;
  };
  const OlderVersion base{{Kind::request, {}, 12},
                          "at base",
                          "PR #12, the whole pull request",
                          std::nullopt,
                          std::nullopt};
  auto moved = base;
  moved.text = "moved from";
  auto gitlab = base;
  gitlab.label = "MR !12, the whole merge request";
  // The request's file list decides what is read. A modified file is read at the merge base under
  // its own path, a renamed one under its previous path; an added one is reported as new, and a
  // removed or unlisted one as having no changes. A capped list may leave files out, so there a
  // missing entry proves nothing and the merge base is read all the same.
  const std::vector<Case> cases = {
      {{{"docs/guide.md", std::nullopt, Status::modified}}, false, "github", base},
      {{{"docs/guide.md", "old/guide.md", Status::renamed}}, false, "github", moved},
      {{{"docs/guide.md", std::nullopt, Status::added}},
       false,
       "github",
       std::unexpected(why(U::unchanged, "New in #12"))},
      {{}, false, "github", std::unexpected(why(U::unchanged, "No changes in #12"))},
      {{}, false, "gitlab", std::unexpected(why(U::unchanged, "No changes in !12"))},
      {{{"docs/guide.md", std::nullopt, Status::removed}},
       false,
       "github",
       std::unexpected(why(U::unchanged, "No changes in #12"))},
      {{}, true, "gitlab", gitlab},
      // Not there at the merge base: the request added it.
      {{{"docs/guide.md", "gone.md", Status::renamed}},
       false,
       "github",
       std::unexpected(why(U::unchanged, "New in #12"))},
  };
  for (const auto& c : cases) {
    copy.request->files = c.files;
    copy.request->files_capped = c.capped;
    copy.request->forge_name = c.forge_name;
    make();
    EXPECT_EQ(whole(), c.expected) << c.forge_name;
  }
  // Texts are kept: the whole request again asks nothing.
  forge->taken();
  copy.request->files = {{"docs/guide.md", std::nullopt, Status::modified}};
  make();
  EXPECT_EQ(whole(), base);
  // The record of requests was emptied before this source was built, and the text at "mb" was
  // already fetched in the first case, so the shared cache answers alone.
  EXPECT_TRUE(forge->taken().empty());
}

TEST_F(RequestVersionsTest, SinceTheLastReview) {
  forge->files[{"mb", "docs/guide.md"}] = std::string("at base");
  forge->files[{"rev", "docs/guide.md"}] = std::string("at review");
  using P = ReviewProgress::Kind;
  struct Case {
    std::optional<std::string> reviewed;
    ForgeResult<ReviewProgress> progress;
    std::string text, label;
    std::optional<std::string> title;
  };
  const std::string whole = "PR #12, the whole pull request";
  // When the whole request stands in because there was no review or the history was rewritten, a
  // title says so. Progress that the service cannot find is treated as rewritten.
  const std::vector<Case> cases = {
      {std::nullopt, ReviewProgress{}, "at base", whole, "First review: the whole pull request"},
      {"rev", ReviewProgress{P::ahead, 1}, "at review", "PR #12 since your last review (1 commit)",
       std::nullopt},
      {"rev", ReviewProgress{P::ahead, 2}, "at review", "PR #12 since your last review (2 commits)",
       std::nullopt},
      {"rev", ReviewProgress{P::rewritten, 0}, "at base", whole,
       "Rewritten since your review: the whole pull request"},
      {"rev", std::unexpected(ForgeError::not_found(false)), "at base", whole,
       "Rewritten since your review: the whole pull request"},
      // The file did not exist at the reviewed commit: the whole request, untitled.
      {"gone", ReviewProgress{P::ahead, 3}, "at base", whole, std::nullopt},
  };
  int i = 0;
  for (const auto& c : cases) {
    // The six cases run as head0 to head5, which puts the not-found case at head4.
    copy.commit = "head" + std::to_string(i++);  // a fresh progress key each time
    reviewed = c.reviewed;
    forge->progress_answer = c.progress;
    make();
    const auto got = since();
    ASSERT_TRUE(got) << c.label;
    EXPECT_EQ(got->text, c.text);
    EXPECT_EQ(got->label, c.label);
    EXPECT_EQ(got->title, c.title);
    // The target stays the one asked for, even when the text and label are those of the whole
    // request.
    EXPECT_EQ(got->target, (CompareTarget{Kind::since_review, {}, 12}));
  }
  // The host is written "GitHub.com" in the copy but lowered in the key, so its spelling does not
  // split one request's review record in two.
  EXPECT_EQ(review_keys.back(), "review:github.com|o/r|12");

  // A rewritten answer is kept: the next time asks no progress.
  forge->taken();
  // This head together with "rev" was the not-found case. The service is by now set to answer
  // "ahead by 3", which would give the reviewed text without a title, so the title below can only
  // come from the kept answer.
  copy.commit = "head4";
  reviewed = "rev";
  make();
  EXPECT_EQ(since()->title, "Rewritten since your review: the whole pull request");
  EXPECT_TRUE(forge->taken().empty());

  copy.commit = "head-same";
  // With no commits since the review there is nothing to compare, so the answer is unchanged and
  // not an older version equal to the shown one.
  forge->progress_answer = ReviewProgress{P::same, 0};
  make();
  EXPECT_EQ(since(), std::unexpected(why(U::unchanged, "No new commits since your review")));
  copy.commit = "head-token";
  forge->progress_answer =
      std::unexpected(ForgeError::with_host(ForgeError::Kind::unauthorized, "gitlab.example"));
  make();
  // Unlike progress that is not found, a refused token is a failure and does not fall back to the
  // whole request. The host in the message comes from the error, not from the copy.
  EXPECT_EQ(
      since(),
      std::unexpected(why(
          U::failed,
          "The token for gitlab.example no longer works. Update it in Settings \u2192 Accounts.")));
}

TEST_F(RequestVersionsTest, AddedAndMovedFilesSinceTheReview) {
  forge->progress_answer = ReviewProgress{ReviewProgress::Kind::ahead, 2};
  forge->files[{"rev", "docs/guide.md"}] = std::string("at review");
  reviewed = "rev";
  // Added by the request but there at the review: the since text; the whole request says new.
  copy.request->files = {{"docs/guide.md", std::nullopt, Status::added}};
  make();
  EXPECT_EQ(since()->text, "at review");
  EXPECT_EQ(whole(), std::unexpected(why(U::unchanged, "New in #12")));
  // Moved: the current path at the reviewed commit, not the previous one.
  copy.request->files = {{"docs/guide.md", "old.md", Status::renamed}};
  make();
  // The service holds no text for "old.md" at "rev", so only a read of the current path can give
  // this.
  EXPECT_EQ(since()->text, "at review");
  // Added and not there at the review either.
  reviewed = "early";
  copy.request->files = {{"docs/guide.md", std::nullopt, Status::added}};
  make();
  // A modified file missing at the review falls back to the merge base, but an added one has no
  // text there either, so it is reported as new.
  EXPECT_EQ(since(), std::unexpected(why(U::unchanged, "New in #12")));
  forge->files[{"early", "docs/guide.md"}] =
      std::unexpected(ForgeError::of(ForgeError::Kind::not_text));
  copy.commit = "later";
  make();
  // The message is the label the version would have carried, with the 2 commits taken from the
  // progress answer.
  EXPECT_EQ(since(),
            std::unexpected(why(U::not_text, "PR #12 since your last review (2 commits)")));
}

}  // namespace
