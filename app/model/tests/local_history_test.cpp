// The local version sources against a scripted core: targets, the versions they find and
// how the core's failures read.

#include <gtest/gtest.h>

#include "quarnel/app/local_history.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/stub_core.hpp"
#include "quarnel/app/version_target.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using Kind = CompareTarget::Kind;
using U = VersionUnavailable::Kind;

namespace {

const WallTime kNow = WallTime(std::chrono::seconds(1'700'000'000));
// The space checks that the core receives a plain path, without percent encoding.
const files::Url kFile = files::Url::file("/r/dir with space/guide.md");
const core_api::FileCommit kLast{"1111111111111111111111111111111111111111", "1111111",
                                 "Fix the intro", "Ann", 1'600'000'000};

struct VersionSourcesTest : ::testing::Test {
  // These come before git, which is built on them and has to be destroyed first.
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{2};
  core_api::FakeCore core;
  GitVersions git{{core, pool, main, [] { return kNow; }, DateSettings{"en_GB", "UTC"}}};
  std::vector<std::string> revs;

  VersionSourcesTest() {
    // The answer repeats the revision it was asked for, so the text alone proves which one was
    // read. revs also shows how many reads there were.
    core.on_git_file_at =
        [this](const std::string& path,
               const std::string& rev) -> std::expected<std::string, core_api::VersionError> {
      EXPECT_EQ(path, "/r/dir with space/guide.md");
      revs.push_back(rev);
      return "text at " + rev;
    };
  }

  // Takes the source as a parameter so that the Git and last-read versions are asked in the same
  // way. An answer that is already there ends the wait at once.
  VersionSource::Answer ask(VersionSource& source, const CompareTarget& t) {
    std::optional<VersionSource::Answer> got;
    source.version(t, kFile, [&](VersionSource::Answer a) { got = std::move(a); });
    EXPECT_TRUE(main.run_until([&] { return got.has_value(); }, std::chrono::seconds(10)));
    return got ? *got : std::unexpected(VersionUnavailable{U::failed, "no answer"});
  }
  std::vector<CompareTarget> targets() {
    std::optional<std::vector<CompareTarget>> got;
    git.list_targets(kFile, [&](std::vector<CompareTarget> t) { got = std::move(t); });
    EXPECT_TRUE(main.run_until([&] { return got.has_value(); }, std::chrono::seconds(10)));
    return got.value_or(std::vector<CompareTarget>{});
  }
};

CompareTarget since(double moment) {
  CompareTarget t{Kind::since, {}, 0};
  t.moment = moment;
  return t;
}

TEST_F(VersionSourcesTest, TargetsFollowWhatTheCoreKnows) {
  struct Case {
    bool committed, uncommitted;
    std::vector<std::string> branches;
    std::vector<CompareTarget> targets;
  };
  // The last change, the moment and HEAD appear together when the file has a commit. Branches keep
  // the core's order, "b" before "a". Uncommitted edits alone, with neither a commit nor a branch,
  // offer nothing.
  const std::vector<Case> cases = {
      {true,
       false,
       {},
       {{Kind::last_change, {}, 0}, since(moment_of(kNow)), {Kind::commit, "HEAD", 0}}},
      {true,
       true,
       {"main"},
       {{Kind::uncommitted, {}, 0},
        {Kind::last_change, {}, 0},
        since(moment_of(kNow)),
        {Kind::commit, "HEAD", 0},
        {Kind::branch, "main", 0}}},
      {false,
       true,
       {"b", "a"},
       {{Kind::uncommitted, {}, 0}, {Kind::branch, "b", 0}, {Kind::branch, "a", 0}}},
      {false, false, {"main"}, {{Kind::branch, "main", 0}}},
      {false, true, {}, {}},
  };
  for (const auto& c : cases) {
    core.on_git_last_change = [&](const std::string&) {
      return c.committed ? std::optional(kLast) : std::nullopt;
    };
    core.on_git_has_uncommitted = [&](const std::string&) { return c.uncommitted; };
    core.on_git_branches = [&](const std::string&) { return c.branches; };
    EXPECT_EQ(targets(), c.targets);
    // The direct call has to agree with the list delivered through the pool.
    EXPECT_EQ(git.targets(kFile), c.targets);
  }
  // Nothing to offer: the core is not asked about local edits.
  EXPECT_EQ(core.count("gitHasUncommitted"), 2u * 4);
}

TEST_F(VersionSourcesTest, VersionsTheGitTargetsFind) {
  core.on_git_last_change = [](const std::string&) { return std::optional(kLast); };
  core.on_git_merge_base = [](const std::string&, const std::string& b) {
    return b == "main" ? std::optional<std::string>("base0") : std::nullopt;
  };
  // Commits exist from kLast's time on, so an earlier moment would find none.
  core.on_git_as_of = [](const std::string&, std::int64_t t) {
    return t >= 1'600'000'000 ? std::optional(kLast) : std::nullopt;
  };
  core.on_git_file_history = [](const std::string&, std::uint32_t limit) {
    EXPECT_EQ(limit, GitVersions::kMatchLimit);
    return std::vector<core_api::FileCommit>{
        {"2222222222222222222222222222222222222222", "2222222", "Later", "Bo", 1'650'000'000},
        kLast};
  };
  // Moments are counted in seconds from kMomentOrigin, so kLast's time is shifted to that scale.
  const double at_last = 1'600'000'000 - kMomentOrigin;
  struct Case {
    CompareTarget target;
    std::string rev, label;
    std::optional<WallTime> since;
  };
  const std::optional<WallTime> last_time = WallTime(std::chrono::seconds(kLast.time));
  // A last change reads the parent, hence "~1", but carries the time of the change itself. A
  // commit is matched to the history by prefix, so five digits are enough to find kLast. An
  // unmatched name has no time and is cut to seven characters: "abcdef0123" becomes "abcdef0",
  // while "HEAD" fits whole.
  const std::vector<Case> cases = {
      {{Kind::uncommitted, {}, 0}, "HEAD", "the last commit", std::nullopt},
      {{Kind::last_change, {}, 0},
       kLast.id + "~1",
       "before 1111111 \u201CFix the intro\u201D",
       last_time},
      {{Kind::branch, "main", 0}, "base0", "main, where this branch split", std::nullopt},
      {since(at_last + 12.9), kLast.id, "as of 13 Sept 2020, 12:26", last_time},
      {{Kind::commit, "1111111111", 0},
       "1111111111",
       "1111111 \u201CFix the intro\u201D",
       last_time},
      {{Kind::commit, "11111", 0}, "11111", "1111111 \u201CFix the intro\u201D", last_time},
      {{Kind::commit, "abcdef0123", 0}, "abcdef0123", "abcdef0", std::nullopt},
      {{Kind::commit, "HEAD", 0}, "HEAD", "HEAD", std::nullopt},
  };
  for (const auto& c : cases) {
    revs.clear();
    const auto got = ask(git, c.target);
    ASSERT_TRUE(got) << c.label << ": " << got.error().announcement();
    EXPECT_EQ(*got, (OlderVersion{c.target, "text at " + c.rev, c.label, c.since, std::nullopt}));
    // One read per version: finding the label must not fetch the file a second time.
    EXPECT_EQ(revs, std::vector<std::string>{c.rev});
  }
}

TEST_F(VersionSourcesTest, ACommitPickedFromTheHistoryIsLabelledFromThatList) {
  const core_api::FileCommit later{"2222222222222222222222222222222222222222", "2222222", "Later",
                                   "Bo", 1'650'000'000};
  core.on_git_file_history = [&](const std::string&, std::uint32_t) {
    return std::vector<core_api::FileCommit>{later, kLast};
  };
  // As long as the search, kLast just past its end.
  std::vector<core_api::FileCommit> long_list(GitVersions::kMatchLimit, later);
  // Puts kLast at index kMatchLimit, one place beyond the part of the list that is searched.
  long_list.push_back(kLast);
  const std::optional<WallTime> last_time = WallTime(std::chrono::seconds(kLast.time));
  struct Case {
    const char* name;
    std::vector<core_api::FileCommit> picked_from;
    std::string label;
    std::optional<WallTime> since;
    std::size_t history_asked;
  };
  // A list without the commit leads to a new search if it is shorter than the limit. One that
  // reaches the limit already covers what a search would return, so the core is not asked and the
  // label stays the bare short id.
  const std::vector<Case> cases = {
      {"in the list", {later, kLast}, "1111111 \u201CFix the intro\u201D", last_time, 0},
      {"a shorter list without it", {later}, "1111111 \u201CFix the intro\u201D", last_time, 1},
      {"past the newest the search covers", long_list, "1111111", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const CompareTarget target{Kind::commit, kLast.id, 0};
    // The counter runs on over the cases, so the difference gives the queries of this one.
    const std::size_t asked = core.count("gitFileHistory");
    revs.clear();
    std::optional<VersionSource::Answer> got;
    git.version_picked(target, kFile,
                       std::make_shared<const std::vector<core_api::FileCommit>>(c.picked_from),
                       [&](VersionSource::Answer a) { got = std::move(a); });
    ASSERT_TRUE(main.run_until([&] { return got.has_value(); }, std::chrono::seconds(10)))
        << c.name;
    ASSERT_TRUE(*got) << c.name;
    EXPECT_EQ(**got, (OlderVersion{target, "text at " + kLast.id, c.label, c.since, std::nullopt}))
        << c.name;
    EXPECT_EQ(revs, std::vector<std::string>{kLast.id}) << c.name;
    EXPECT_EQ(core.count("gitFileHistory") - asked, c.history_asked) << c.name;
  }
}

TEST_F(VersionSourcesTest, SinceAsksForTheWholeSecondBelow) {
  std::vector<std::int64_t> asked;
  core.on_git_as_of = [&](const std::string&, std::int64_t t) {
    asked.push_back(t);
    return std::optional<core_api::FileCommit>{};
  };
  const auto got = ask(git, since(12.9));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, U::not_in_version);
  EXPECT_TRUE(got.error().text.starts_with("as of ")) << got.error().text;
  // The origin is 978307200, and 12.9 s after it is cut to 978307212.
  EXPECT_EQ(asked, std::vector<std::int64_t>{978307212});
  EXPECT_EQ(GitVersions::core_time(-kMomentOrigin - 0.5), 0);  // toward zero, not down
  // The sum is cut, not the moment: 978307200 - 0.5 is 978307199.5 and gives 978307199. Cutting
  // -0.5 first would give 978307200.
  EXPECT_EQ(GitVersions::core_time(-0.5), 978307199);
  EXPECT_EQ(GitVersions::core_time(1e300), std::nullopt);
  // A moment no count of seconds holds is not handed to the core.
  asked.clear();
  EXPECT_EQ(ask(git, since(1e300)).error().kind, U::not_in_version);
  EXPECT_TRUE(asked.empty());
}

TEST_F(VersionSourcesTest, FailuresReadAsTheReaderIsTold) {
  core.on_git_last_change = [](const std::string&) { return std::optional(kLast); };
  // A merge base has to exist for the branch case to get as far as the failing file read.
  core.on_git_merge_base = [](const std::string&, const std::string&) {
    return std::optional<std::string>("b");
  };
  using E = core_api::VersionErrorKind;
  struct Case {
    CompareTarget target;
    E error;
    U reads;
  };
  const CompareTarget uncommitted{Kind::uncommitted, {}, 0}, last{Kind::last_change, {}, 0},
      branch{Kind::branch, "x", 0}, commit{Kind::commit, "zz", 0};
  // Too large and panic both read as not text. For the last change, other failures mean that there
  // is nothing before it, so unreadable and not text become not in version there. Outside a
  // repository the kind is none for both targets tried.
  const std::vector<Case> cases = {
      {uncommitted, E::not_in_repository, U::none},
      {uncommitted, E::not_in_version, U::not_in_version},
      {uncommitted, E::not_text, U::not_text},
      {uncommitted, E::too_large, U::not_text},
      {uncommitted, E::panic, U::not_text},
      {last, E::not_in_repository, U::none},
      {last, E::unreadable, U::not_in_version},
      {last, E::not_text, U::not_in_version},
      {branch, E::unreadable, U::not_text},
      {commit, E::unreadable, U::not_text},
      {commit, E::not_in_version, U::not_in_version},
  };
  for (const auto& c : cases) {
    core.on_git_file_at =
        [&](const std::string&,
            const std::string&) -> std::expected<std::string, core_api::VersionError> {
      return std::unexpected(core_api::VersionError{c.error, "boom"});
    };
    const auto got = ask(git, c.target);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, c.reads)
        << static_cast<int>(c.target.kind) << " " << static_cast<int>(c.error);
  }
  // No last change, no merge base, or a target that is not Git's.
  core.on_git_last_change = [](const std::string&) {
    return std::optional<core_api::FileCommit>{};
  };
  core.on_git_merge_base = [](const std::string&, const std::string&) {
    return std::optional<std::string>{};
  };
  EXPECT_EQ(ask(git, last).error(), (VersionUnavailable{U::none, {}}));
  EXPECT_EQ(ask(git, branch).error(),
            (VersionUnavailable{U::not_text, "x, where this branch split"}));
  // These kinds belong to other sources, so the Git source declines them.
  for (auto k : {Kind::last_read, Kind::request, Kind::since_review})
    EXPECT_EQ(ask(git, {k, {}, 1}).error().kind, U::none);
  // The handler set by the loop's last case is still in place and answers not_in_version.
  EXPECT_EQ(ask(git, uncommitted).error(),
            (VersionUnavailable{U::not_in_version, "the last commit"}));
}

TEST_F(VersionSourcesTest, HistoryLimitsAreClamped) {
  std::vector<std::uint32_t> asked;
  core.on_git_file_history = [&](const std::string&, std::uint32_t limit) {
    asked.push_back(limit);
    return std::vector<core_api::FileCommit>{kLast};
  };
  // The limit is 64 bits wide here and 32 in the core. Plain narrowing would turn -5 into
  // 4294967291 and 4294967296 into 0; instead negatives become 0 and large values the 32-bit
  // maximum.
  for (std::int64_t limit : {std::int64_t{-5}, std::int64_t{0}, std::int64_t{100},
                             std::int64_t{4'294'967'296}, INT64_MAX}) {
    std::optional<VersionSource::History> got;
    git.history(kFile, limit, [&](VersionSource::History h) { got = std::move(h); });
    ASSERT_TRUE(main.run_until([&] { return got.has_value(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(*got && **got);
    EXPECT_EQ(***got, std::vector<core_api::FileCommit>{kLast});
  }
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{0, 0, 100, 4'294'967'295u, 4'294'967'295u}));
  EXPECT_FALSE(git.branches_on_request(kFile));
}

TEST_F(VersionSourcesTest, LastReadAnswersOnlyForItsSnapshot) {
  LastReadVersion last;
  const CompareTarget read{Kind::last_read, {}, 0};
  // Without a remembered text there is nothing to compare with, so no target is offered and a
  // request for one is declined.
  EXPECT_TRUE(last.targets(kFile).empty());
  EXPECT_EQ(ask(last, read).error().kind, U::none);
  last.text = "# was";
  last.viewed_at = kNow;
  EXPECT_EQ(last.targets(kFile), std::vector<CompareTarget>{read});
  EXPECT_EQ(*ask(last, read),
            (OlderVersion{read, "# was", "what you last read", kNow, std::nullopt}));
  EXPECT_EQ(ask(last, {Kind::uncommitted, {}, 0}).error().kind, U::none);
  // Switching the source off hides the snapshot even though its text is still held.
  last.enabled = false;
  EXPECT_TRUE(last.targets(kFile).empty());
  EXPECT_EQ(ask(last, read).error().kind, U::none);
  std::optional<VersionSource::History> history;
  last.history(kFile, 100, [&](VersionSource::History h) { history = std::move(h); });
  // main is not run here, so the callback has to fire within the history call itself.
  ASSERT_TRUE(history && *history);
  // The result is a success without a list, which tells a source that has no history from one that
  // failed to read it.
  EXPECT_FALSE(**history);
}

}  // namespace
