// The versions of a document in a remote copy against a scripted service: locating, the
// targets, each target's older text and label, the paged history and the branch list.

#include <gtest/gtest.h>

#include "mirror_fake_forge.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/mirror_versions.hpp"
#include "quarnel/app/version_target.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::model::testing;
using Kind = CompareTarget::Kind;
using U = VersionUnavailable::Kind;

namespace {

// The time the source is given as the present. It stays fixed even when a test moves the fixture's
// clock.
const WallTime kNow = WallTime(std::chrono::seconds(1'700'000'000));
// Forty characters, the length of a full SHA-1 commit id, so calls in the log carry the whole id
// of the copy's commit.
const std::string kHead(40, 'f');

// Runs a version source over the scripted service, with a real pool for background work and a main
// executor that the test drives itself. Member order matters: doc is built from folder, the
// cache's time function reads clock, and source is declared after the things it is given so that
// it is destroyed before them.
struct ForgeVersionsTest : ::testing::Test {
  CopyFolder folder;
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{2};
  WallTime clock = kNow;
  ForgeVersionCache cache{1 << 20, [this] { return clock; }};
  std::shared_ptr<FakeForge> forge = std::make_shared<FakeForge>();
  MirrorCopy copy;
  std::unique_ptr<ForgeVersions> source;
  files::Url doc = folder.url("tree/docs/guide.md");

  ForgeVersionsTest() {
    copy.root = files::Url::directory(folder.root.string());
    copy.host = "github.com";
    copy.project = "o/r";
    copy.ref = "docs";
    copy.commit = kHead;
    make(copy);
  }
  // Replaces the source but keeps the cache and the forge, so answers stored for the earlier
  // source can still be found if the new copy leads to the same keys. Passing nullopt stands for a
  // document with no remote copy.
  void make(std::optional<MirrorCopy> m) {
    source = std::make_unique<ForgeVersions>(
        ForgeVersions::Services{std::move(m), [this](const MirrorCopy&) { return forge; }, cache,
                                pool, main, [] { return kNow; }, DateSettings{"en_US", "UTC"}});
  }
  // Turns a question answered through a callback into a plain return value. The callback writes to
  // a local variable here, so the main executor is run on the test's thread until the answer is
  // in, for ten seconds at most.
  template <class T>
  T wait(std::function<void(std::function<void(T)>)> ask) {
    std::optional<T> got;
    ask([&](T v) { got = std::move(v); });
    EXPECT_TRUE(main.run_until([&] { return got.has_value(); }, std::chrono::seconds(10)));
    return std::move(*got);
  }
  VersionSource::Answer ask(const CompareTarget& t, const files::Url& file) {
    // The template argument has to be named, since it cannot be deduced from a generic lambda.
    return wait<VersionSource::Answer>([&](auto done) { source->version(t, file, done); });
  }
  VersionSource::History history(std::int64_t limit) {
    return wait<VersionSource::History>([&](auto done) { source->history(doc, limit, done); });
  }
};

// The moment is set after construction, from the same conversion the source's own offer is
// compared with in the first test.
CompareTarget since(WallTime t) {
  CompareTarget s{Kind::since, {}, 0};
  s.moment = moment_of(t);
  return s;
}

TEST_F(ForgeVersionsTest, OnlyDocumentsInTheTreeAreLocated) {
  // The offer has a fixed order, and its "since" target starts at the source's present time, kNow.
  // No branch is among them; those come through a separate request.
  const std::vector<CompareTarget> offered = {
      {Kind::last_change, {}, 0}, since(kNow), {Kind::commit, "HEAD", 0}};
  EXPECT_EQ(source->targets(doc), offered);
  EXPECT_EQ(wait<std::vector<CompareTarget>>([&](auto done) { source->list_targets(doc, done); }),
            offered);
  EXPECT_TRUE(source->branches_on_request(doc));
  EXPECT_EQ(ForgeVersions::locate(doc, copy)->path, "docs/guide.md");
  // The second path begins inside the tree but leaves it through "..", so comparing the start of
  // the path as text would wrongly accept it.
  for (const auto& outside : {folder.url("outside.md"), folder.url("tree/../outside.md"),
                              files::Url::file("/elsewhere.md")}) {
    EXPECT_TRUE(source->targets(outside).empty());
    EXPECT_FALSE(source->branches_on_request(outside));
    EXPECT_EQ(ask({Kind::last_change, {}, 0}, outside),
              std::unexpected(VersionUnavailable{U::none, ""}));
  }
  make(std::nullopt);
  EXPECT_TRUE(source->targets(doc).empty());
  const auto none =
      wait<VersionSource::History>([&](auto done) { source->history(doc, 100, done); });
  ASSERT_TRUE(none);
  // With no copy the history is a success without a value, which callers can tell apart from both
  // an error and an empty list.
  EXPECT_FALSE(none->has_value());
  // Nothing above reached the service: offering targets and turning documents away are settled
  // locally.
  EXPECT_TRUE(forge->taken().empty());
}

TEST_F(ForgeVersionsTest, EachTargetFindsItsCommitAndLabel) {
  const std::string parent(40, '1'), child(40, '2'), old(40, '3');
  // The time bound tells the two uses apart: without one the question is for the last change and
  // gets child, with one it is for the state at a moment and gets old.
  forge->on_history = [&](const std::string&, std::optional<WallTime> until, std::int64_t) {
    if (until && *until < WallTime(std::chrono::seconds(1'000'000'000)))
      return ForgeResult<std::vector<ForgeHistoryEntry>>{};
    if (until)
      return ForgeResult<std::vector<ForgeHistoryEntry>>{
          std::vector{entry(old, "Older", {parent})}};
    return ForgeResult<std::vector<ForgeHistoryEntry>>{
        std::vector{entry(child, "Fix the intro", {parent})}};
  };
  // The last change is compared with the text before it, so the file is read at child's parent and
  // not at child itself.
  forge->files[{parent, "docs/guide.md"}] = std::string("at parent");
  forge->files[{old, "docs/guide.md"}] = std::string("at old");
  forge->files[{"base", "docs/guide.md"}] = std::string("at base");
  // A commit target is read under the id as the reader gave it, so the table needs the
  // seven-character form here and not the full id.
  forge->files[{child.substr(0, 7), "docs/guide.md"}] = std::string("at child");
  forge->files[{"feedbee", "docs/guide.md"}] = std::string("at feedbee");
  // This is April 15, 2022, 05:20:00 UTC. The expected label depends on the fixture's en_US and
  // UTC settings and has a narrow no-break space before AM.
  const auto when = WallTime(std::chrono::seconds(1'650'000'000));
  struct Case {
    CompareTarget target;
    std::string text, label;
  };
  const std::vector<Case> cases = {
      {{Kind::last_change, {}, 0}, "at parent", "before 2222222 \u201CFix the intro\u201D"},
      {since(when), "at old", "as of Apr 15, 2022, 5:20\u202FAM"},
      // Listed before (by the last change's history): its words; never listed: its start.
      {{Kind::commit, child.substr(0, 7), 0}, "at child", "2222222 \u201CFix the intro\u201D"},
      {{Kind::commit, "feedbee", 0}, "at feedbee", "feedbee"},
      {{Kind::branch, "-x y/\u00E9", 0}, "at base", "-x y/\u00E9, where this copy split"},
  };
  // The cases run in order on one source and one cache. The label of the third needs the entry
  // that the first one listed; asked alone, it would be the bare seven characters.
  for (const auto& c : cases) {
    const auto got = ask(c.target, doc);
    ASSERT_TRUE(got) << c.label;
    EXPECT_EQ(got->text, c.text);
    EXPECT_EQ(got->label, c.label);
    EXPECT_EQ(got->target, c.target);
  }
  // Kinds the source does not serve pass the question on.
  for (auto kind : {Kind::last_read, Kind::uncommitted, Kind::request, Kind::since_review})
    EXPECT_EQ(ask({kind, {}, 1}, doc), std::unexpected(VersionUnavailable{U::none, ""}));
  // The branch name reaches the service as data, whole.
  const auto calls = forge->taken();
  // The name begins with a dash and holds a space, a slash and a letter outside ASCII, so any
  // splitting, escaping or trimming on the way would show in the log.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "merge-base " + kHead + " -x y/\u00E9"),
            calls.end());
}

TEST_F(ForgeVersionsTest, FailuresReadAsTheReaderIsTold) {
  const std::string adder(40, 'a');
  // Without a parent this commit is the one that added the file, so there is no text before it and
  // the last change reads as not in that version.
  const auto first = entry(adder, "Add it", {});
  forge->on_history = [&](const std::string&, std::optional<WallTime> until, std::int64_t) {
    // An empty list under a time bound means the file had no commit by then, which is also
    // reported as not in the version, not as a failure.
    if (until) return ForgeResult<std::vector<ForgeHistoryEntry>>{};
    return ForgeResult<std::vector<ForgeHistoryEntry>>{std::vector{first}};
  };
  forge->files[{"big", "docs/guide.md"}] =
      std::unexpected(ForgeError::of(ForgeError::Kind::too_large));
  // These two bytes can't occur in valid UTF-8, so the file is fetched successfully but refused as
  // not being text.
  forge->files[{"bytes", "docs/guide.md"}] = std::string("\xC0\xAF bad");
  forge->files[{"token", "docs/guide.md"}] =
      std::unexpected(ForgeError::with_host(ForgeError::Kind::unauthorized, "github.com"));
  // A thousand seconds after the epoch is 00:16:40 UTC on January 1, 1970, hence 12:16 AM in the
  // label.
  const auto before = WallTime(std::chrono::seconds(1'000));
  // For the first two kinds of reason the text names the version; for a failure it is the whole
  // message shown to the reader. "gone" is in no table and so gets the forge's not found.
  const std::vector<std::pair<CompareTarget, VersionUnavailable>> cases = {
      {{Kind::last_change, {}, 0}, {U::not_in_version, "before aaaaaaa \u201CAdd it\u201D"}},
      {since(before), {U::not_in_version, "as of Jan 1, 1970, 12:16\u202FAM"}},
      {{Kind::commit, "big", 0}, {U::not_text, "big"}},
      {{Kind::commit, "bytes", 0}, {U::not_text, "bytes"}},
      {{Kind::commit, "gone", 0}, {U::not_in_version, "gone"}},
      {{Kind::commit, "token", 0},
       {U::failed,
        "The token for github.com no longer works. Update it in Settings \u2192 Accounts."}},
  };
  for (const auto& [target, why] : cases)
    EXPECT_EQ(ask(target, doc), std::unexpected(why)) << why.text;
  // Nothing failed is stored: the next ask goes to the service again.
  forge->taken();
  EXPECT_FALSE(ask({Kind::commit, "big", 0}, doc));
  EXPECT_EQ(forge->taken(), std::vector<std::string>{"file big docs/guide.md"});
  forge->base_answer = std::unexpected(ForgeError::of(ForgeError::Kind::offline));
  EXPECT_EQ(ask({Kind::branch, "main", 0}, doc),
            std::unexpected(VersionUnavailable{
                U::failed, "The server cannot be reached. Check the connection and try again."}));
}

TEST_F(ForgeVersionsTest, AMergeBaseAndItsTextAreAskedOnceInTenMinutes) {
  forge->files[{"base", "docs/guide.md"}] = std::string("at base");
  ASSERT_TRUE(ask({Kind::branch, "main", 0}, doc));
  EXPECT_EQ(forge->taken(),
            (std::vector<std::string>{"merge-base " + kHead + " main", "file base docs/guide.md"}));
  ASSERT_TRUE(ask({Kind::branch, "main", 0}, doc));
  EXPECT_TRUE(forge->taken().empty());
  // Ten minutes later the base has expired but its text has not: a branch may move, while a file
  // at a given commit stays the same. So one call is expected, not two.
  clock += std::chrono::seconds(600);
  ASSERT_TRUE(ask({Kind::branch, "main", 0}, doc));
  EXPECT_EQ(forge->taken(), std::vector<std::string>{"merge-base " + kHead + " main"});
}

// The ids are decimal numbers padded with zeros to 40 digits, which with the closing null fill the
// 41 bytes. Small numbers therefore all share the short id 0000000, and tests tell the entries
// apart by summary: entry 101 is "c101".
std::vector<ForgeHistoryEntry> entries(int from, int count) {
  std::vector<ForgeHistoryEntry> list;
  for (int i = from; i < from + count; ++i) {
    char id[41];
    std::snprintf(id, sizeof id, "%040d", i);
    list.push_back(entry(id, "c" + std::to_string(i)));
  }
  return list;
}

TEST_F(ForgeVersionsTest, LongerHistoriesFetchOnlyTheNextPage) {
  int available = 250;
  // The service hands out as many entries as asked for, up to those available, so a list shorter
  // than its limit shows that the history has ended.
  forge->on_history = [&](const std::string&, std::optional<WallTime>, std::int64_t limit) {
    return ForgeResult<std::vector<ForgeHistoryEntry>>{
        entries(0, std::min<int>(available, static_cast<int>(limit)))};
  };
  forge->on_page = [&](std::int64_t page) {
    // Pages count from 1 and hold a hundred entries: page 2 covers 100 to 199.
    auto list = entries(static_cast<int>(page - 1) * 100, 100);
    list.front() = entries(5, 1).front();  // already among the first hundred
    return ForgeResult<std::vector<ForgeHistoryEntry>>{list};
  };
  auto h = history(100);
  ASSERT_TRUE(h && *h);
  EXPECT_EQ((*h)->size(), 100u);
  EXPECT_EQ((*h)->front().short_, "0000000");
  EXPECT_EQ(forge->taken(), std::vector<std::string>{"history docs/guide.md " + kHead + " 100"});
  h = history(200);
  ASSERT_TRUE(h && *h);
  // The first hundred and page 2 make 200, less the repeated entry 5, so 199 remain. Entry 100 was
  // overwritten by the repeat, which puts c101 at index 100.
  EXPECT_EQ((*h)->size(), 199u);
  EXPECT_EQ((*h)->at(100).summary, "c101");
  EXPECT_EQ(forge->taken(), std::vector<std::string>{"page docs/guide.md " + kHead + " 2"});
  // The stored list is found by the limit it was asked with, so having 199 entries and not 200
  // does not cause another request.
  EXPECT_EQ(history(200), h);
  EXPECT_TRUE(forge->taken().empty());
  // Not a step of a hundred: asked directly.
  EXPECT_EQ((*history(150))->size(), 150u);
  EXPECT_EQ(forge->taken(), std::vector<std::string>{"history docs/guide.md " + kHead + " 150"});

  // A short list is the whole history: the longer one needs no request.
  available = 60;
  // Another commit gives the lists other keys, so the 250 entries seen before do not answer for
  // this copy.
  copy.commit = "other";
  make(copy);
  EXPECT_EQ((*history(100))->size(), 60u);
  forge->taken();
  EXPECT_EQ((*history(200))->size(), 60u);
  EXPECT_TRUE(forge->taken().empty());
  // A failing listing reaches the caller and stores nothing.
  forge->on_history = [](auto&&...) {
    return ForgeResult<std::vector<ForgeHistoryEntry>>{std::unexpected(ForgeError::server(503))};
  };
  const std::string busy = ForgeError::server(503).message();
  // A limit of 150 was stored for the earlier commit only, so this one has to ask the failing
  // service. The second ask gives the same error, not an empty list left behind by the first.
  EXPECT_EQ(history(150).error().message, busy);
  EXPECT_EQ(history(150).error().message, busy);
}

TEST_F(ForgeVersionsTest, BranchesComeOrderedCutAndKept) {
  // The default branch leads, then names whose last part is main or master, then the rest, sorted
  // within each group. The copy's own branch, docs, is left out since comparing with it makes no
  // sense here.
  EXPECT_EQ(ForgeVersions::ordered_branches(
                {"zeta", "main", "develop", "release/main", "docs", "master"}, "develop", "docs"),
            (std::vector<std::string>{"develop", "main", "master", "release/main", "zeta"}));
  // Empty parts are passed over, so "a//main/" still counts as main. The others follow in byte
  // order: the slash, then capitals, then small letters.
  EXPECT_EQ(ForgeVersions::ordered_branches({"b", "/", "a//main/", "B"}, std::nullopt, "x"),
            (std::vector<std::string>{"a//main/", "/", "B", "b"}));
  std::vector<std::string> many;
  for (int i = 0; i < 250; ++i) many.push_back("b" + std::to_string(1000 + i));
  // The default branch is the last of 250 names. It can only come first in the 200 kept if
  // ordering happens before cutting.
  forge->branch_answer = ForgeBranches{many, "b1249"};
  const auto got = wait<VersionSource::Branches>([&](auto done) { source->branches(doc, done); });
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->size(), 200u);
  EXPECT_EQ((*got)->front(), "b1249");
  EXPECT_EQ((*got)->at(1), "b1000");
  EXPECT_EQ(wait<VersionSource::Branches>([&](auto done) { source->branches(doc, done); }), got);
  // The second ask was answered from what the first one stored, so the service saw one request.
  EXPECT_EQ(forge->taken(), std::vector<std::string>{"branches"});
}

TEST(ForgeVersionsUntil, UntilTextsReadBackExactly) {
  EXPECT_EQ(ForgeVersions::until_text(std::nullopt), "");
  // Whole seconds keep a ".0" and fractions keep their digits, while a missing bound gives an
  // empty text, which no number does.
  EXPECT_EQ(ForgeVersions::until_text(1'700'000'000.0), "1700000000.0");
  EXPECT_EQ(ForgeVersions::until_text(1'700'000'000.25), "1700000000.25");
  EXPECT_EQ(ForgeVersions::until_text(-0.5), "-0.5");
}

}  // namespace
