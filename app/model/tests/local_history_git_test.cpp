// The local version sources on real repositories, with the core's Git operations answering
// and the git CLI as the oracle.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "model_test_support.hpp"
#include "quarnel/app/local_history.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/stub_core.hpp"
#include "quarnel/app/version_target.hpp"
#include "quarnel/history/git_versions.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using Kind = CompareTarget::Kind;
using U = VersionUnavailable::Kind;
namespace gv = quarnel::history;

namespace {

// The core's Git operations, as the bindings hand them to the app.
class GitCore final : public core_api::StubCore {
 public:
  // What GitVersions passed down is recorded here, so tests can check the limit and the rounded
  // time as well as the answers.
  std::vector<std::uint32_t> history_limits;
  std::vector<std::int64_t> as_of_times;

  // Fills the core's struct by position: id, short id, summary, author, time. A change of field
  // order on either side has to be matched here.
  static core_api::FileCommit commit(const gv::FileCommit& c) {
    return {c.id, c.short_id, c.summary, c.author, c.time};
  }
  std::optional<core_api::FileCommit> git_last_change(const std::string& d) override {
    auto c = gv::last_change(d);
    // The reason for a failed look-up is dropped; the caller sees just that there is no commit.
    return c ? std::optional(commit(*c)) : std::nullopt;
  }
  std::expected<std::string, core_api::VersionError> git_file_at(const std::string& d,
                                                                 const std::string& rev) override {
    auto text = gv::file_at(d, rev);
    if (text) return *text;
    // Each kind of failure keeps its own counterpart, because GitVersions words them differently.
    // Unreadable leaves the switch for the shared return below, and the message stays empty
    // throughout.
    switch (text.error()) {
      case gv::VersionError::NotInRepository:
        return std::unexpected(
            core_api::VersionError{core_api::VersionErrorKind::not_in_repository, {}});
      case gv::VersionError::NotInVersion:
        return std::unexpected(
            core_api::VersionError{core_api::VersionErrorKind::not_in_version, {}});
      case gv::VersionError::NotText:
        return std::unexpected(core_api::VersionError{core_api::VersionErrorKind::not_text, {}});
      case gv::VersionError::TooLarge:
        return std::unexpected(core_api::VersionError{core_api::VersionErrorKind::too_large, {}});
      case gv::VersionError::Unreadable:
        break;
    }
    return std::unexpected(core_api::VersionError{core_api::VersionErrorKind::unreadable, {}});
  }
  std::vector<core_api::FileCommit> git_file_history(const std::string& d,
                                                     std::uint32_t limit) override {
    history_limits.push_back(limit);
    std::vector<core_api::FileCommit> out;
    // A failed query reads as an empty history, so it cannot be told from a file without commits.
    for (const auto& c : gv::file_history(d, limit).value_or(std::vector<gv::FileCommit>{}))
      out.push_back(commit(c));
    return out;
  }
  std::optional<core_api::FileCommit> git_as_of(const std::string& d, std::int64_t time) override {
    as_of_times.push_back(time);
    auto c = gv::as_of(d, time);
    return c ? std::optional(commit(*c)) : std::nullopt;
  }
  std::vector<std::string> git_branches(const std::string& d) override {
    return gv::branches(d).value_or(std::vector<std::string>{});
  }
  std::optional<std::string> git_merge_base(const std::string& d, const std::string& b) override {
    auto base = gv::merge_base(d, b);
    return base ? std::optional(*base) : std::nullopt;
  }
  bool git_has_uncommitted(const std::string& d) override {
    auto found = gv::has_uncommitted(d);
    // A query that fails counts as uncommitted changes, except outside a repository, where the
    // answer is no.
    return found ? *found : found.error() != gv::QueryError::NotInRepository;
  }
};

// Returns what the command printed. The exit status is ignored, and a pipe that cannot be opened
// gives an empty string, so a failed command shows up as missing output.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Git ends an id with a newline, which has to go before the id is put into another command or
// compared.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

constexpr std::int64_t kFirst = 1'700'000'000;  // the first commit's time; one a day after it

// git is built on core, pool and main, so they are declared before it and destroyed after it.
struct LocalHistoryGitTest : ::testing::Test {
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{2};
  GitCore core;
  GitVersions git{{core, pool, main,
                   [] { return WallTime(std::chrono::seconds(kFirst + 10 * 86400)); },
                   DateSettings{"en_GB", "UTC"}}};
  std::string root = quarnel::app::model::testing::fresh_folder("versions-git");
  std::string doc = root + "/guide.md";
  int day = 0;

  // Runs git in the test's folder with a fixed identity, date and initial branch. HOME points at
  // that folder and the system configuration is off, so the settings of the machine do not change
  // the results. Error output is discarded, so a failing command returns little or nothing.
  std::string g(const std::string& args) {
    const std::string date = std::to_string(kFirst + 86400 * day) + " +0000";
    return run("cd '" + root + "' && HOME='" + root + "' GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_DATE='" +
               date + "' GIT_COMMITTER_DATE='" + date +
               "' git -c user.name=T -c user.email=t@t -c init.defaultBranch=main " + args +
               " 2>/dev/null");
  }
  void commit(const std::string& text, const std::string& message) {
    quarnel::app::model::testing::write_file(doc, text);
    g("add guide.md");
    g("commit -qm '" + message + "'");
    // The day moves on after the commit, so the first commit is dated exactly kFirst and the next
    // 86400 seconds later. The dated look-ups depend on this spacing.
    ++day;
  }
  // Three commits of the document on main, a branch from the second, a second root.
  void three_commits() {
    g("init -q");
    commit("# One\n", "one");
    commit("# One\n\ntwo\n", "two");
    // Branching here makes the second commit the merge base of feature/x and main.
    g("branch feature/x");
    commit("# One\n\ntwo\n\nthree\n", "three");
    // An orphan branch shares no ancestor with main, which gives the case without a merge base.
    // Its inherited files are removed before its own root is committed.
    g("checkout -q --orphan other");
    g("rm -rfq .");
    commit("# Other\n", "other root");
    // The tests count HEAD and HEAD~1 from main, so it has to be checked out again.
    g("checkout -q main");
  }
  VersionSource::Answer ask(const CompareTarget& t) {
    std::optional<VersionSource::Answer> got;
    git.version(t, files::Url::file(doc), [&](VersionSource::Answer a) { got = std::move(a); });
    // The answer comes back through the main executor, which has to be run until the callback has
    // fired.
    EXPECT_TRUE(main.run_until([&] { return got.has_value(); }, std::chrono::seconds(30)));
    // A missing answer becomes an ordinary failure, so the caller's own expectations report it.
    return got ? *got : std::unexpected(VersionUnavailable{U::failed, "no answer"});
  }
  std::vector<CompareTarget> targets() {
    std::optional<std::vector<CompareTarget>> got;
    git.list_targets(files::Url::file(doc),
                     [&](std::vector<CompareTarget> t) { got = std::move(t); });
    EXPECT_TRUE(main.run_until([&] { return got.has_value(); }, std::chrono::seconds(30)));
    return got.value_or(std::vector<CompareTarget>{});
  }
  // Not trimmed, because the document's final newline is part of the text being compared.
  std::string show(const std::string& rev) { return g("show " + rev + ":guide.md"); }
};

TEST_F(LocalHistoryGitTest, TargetsAndVersionsMatchGit) {
  three_commits();
  // The whole target is compared, moment included, so it uses the same instant as the clock given
  // to git: ten days after the first commit.
  const CompareTarget now_since = [&] {
    CompareTarget t{Kind::since, {}, 0};
    t.moment = moment_of(WallTime(std::chrono::seconds(kFirst + 10 * 86400)));
    return t;
  }();
  // The order is part of the expectation. main is checked out and is not among the branches
  // offered.
  EXPECT_EQ(targets(), (std::vector<CompareTarget>{{Kind::last_change, {}, 0},
                                                   now_since,
                                                   {Kind::commit, "HEAD", 0},
                                                   {Kind::branch, "feature/x", 0},
                                                   {Kind::branch, "other", 0}}));
  quarnel::app::model::testing::write_file(doc, "# Edited\n");
  EXPECT_EQ(targets().front(), (CompareTarget{Kind::uncommitted, {}, 0}));

  const auto head = trimmed(g("rev-parse HEAD"));
  // The older side of an uncommitted edit is the committed text, not the edited file on disk.
  EXPECT_EQ(ask({Kind::uncommitted, {}, 0})->text, show("HEAD"));
  const auto before = ask({Kind::last_change, {}, 0});
  ASSERT_TRUE(before);
  // The newest commit on main changed the document, so the version before the last change is the
  // one at its parent.
  EXPECT_EQ(before->text, show("HEAD~1"));
  EXPECT_EQ(before->label, "before " + head.substr(0, 7) + " \u201Cthree\u201D");

  // As of the middle of the second day: git's own choice of commit.
  CompareTarget as_of{Kind::since, {}, 0};
  // The second commit is at kFirst + 86400 and the third at kFirst + 172800. This moment, 129600.9
  // s after the first, falls between them and selects the second; the core receives it without the
  // fraction.
  as_of.moment = kFirst + 86400 + 43200 + 0.9 - kMomentOrigin;
  const auto then = trimmed(
      g("rev-list -1 --before=" + std::to_string(kFirst + 86400 + 43200) + " HEAD -- guide.md"));
  const auto dated = ask(as_of);
  ASSERT_TRUE(dated);
  EXPECT_EQ(dated->text, show(then));
  // kFirst is 14 Nov 2023, 22:13:20 UTC, so a day and a half later is 16 Nov, 10:13:20.
  EXPECT_TRUE(dated->label.starts_with("as of 16 Nov 2023, 10:13")) << dated->label;
  EXPECT_EQ(core.as_of_times.back(), kFirst + 86400 + 43200);

  // The history in git's order, and a commit picked from it.
  const auto ids = g("log --format=%H -- guide.md");
  std::optional<VersionSource::History> history;
  git.history(files::Url::file(doc), 100,
              [&](VersionSource::History h) { history = std::move(h); });
  ASSERT_TRUE(main.run_until([&] { return history.has_value(); }, std::chrono::seconds(30)));
  std::string listed;
  // The first star opens the test's own optional, the second the History result and the third the
  // list in it. One id per line matches the output of git log.
  for (const auto& c : ***history) listed += c.id + "\n";
  EXPECT_EQ(listed, ids);
  // The list runs from newest to oldest, so index 1 is the commit "two".
  const auto second = (***history)[1];
  const auto picked = ask({Kind::commit, second.id, 0});
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->text, show(second.id));
  EXPECT_EQ(picked->label, second.short_ + " \u201Ctwo\u201D");

  const auto split = ask({Kind::branch, "feature/x", 0});
  ASSERT_TRUE(split);
  EXPECT_EQ(split->text, show(trimmed(g("merge-base feature/x HEAD"))));
  const auto unrelated = ask({Kind::branch, "other", 0});
  ASSERT_FALSE(unrelated);
  // Without a common ancestor there is no revision to read, and the error names the place that was
  // looked for.
  EXPECT_EQ(unrelated.error(), (VersionUnavailable{U::not_text, "other, where this branch split"}));
}

TEST_F(LocalHistoryGitTest, EdgesOfHistory) {
  three_commits();
  // Before the first commit.
  CompareTarget early{Kind::since, {}, 0};
  // 100 seconds before the first commit, when no version of the file existed.
  early.moment = kFirst - 100 - kMomentOrigin;
  const auto none_yet = ask(early);
  ASSERT_FALSE(none_yet);
  EXPECT_EQ(none_yet.error().kind, U::not_in_version);
  EXPECT_TRUE(none_yet.error().text.starts_with("as of ")) << none_yet.error().text;

  // An id git cannot resolve; a commit not among the newest still reads by its id.
  const auto bad = ask({Kind::commit, "0000000000000000000000000000000000000bad", 0});
  ASSERT_FALSE(bad);
  // An id that matches no commit in the history is shortened to its first seven characters for the
  // text.
  EXPECT_EQ(bad.error(), (VersionUnavailable{U::not_text, "0000000"}));
  // Naming main keeps the root of the orphan branch out of the result.
  const auto first = trimmed(g("rev-list --max-parents=0 main"));
  EXPECT_EQ(ask({Kind::commit, first, 0})->text, show(first));
  // Labelling a picked commit searches the newest kMatchLimit commits; reading its text goes by
  // the id and does not depend on that search.
  EXPECT_EQ(core.history_limits.back(), GitVersions::kMatchLimit);

  // Branch names are names, never options (git refuses spaces in any reference name).
  for (const char* name : {"-x", "--output=x", "caf\u00E9/\u00FC"}) {
    // git's porcelain refuses a leading dash; the reference itself is valid.
    g(std::string("update-ref 'refs/heads/") + name + "' main~1");
    // Each of these references points at main~1, an ancestor of HEAD, so the merge base is that
    // commit itself.
    const auto got = ask({Kind::branch, name, 0});
    ASSERT_TRUE(got) << name;
    EXPECT_EQ(got->text, show("main~1"));
  }

  // The change that created the file has nothing before it.
  g("checkout -q feature/x");
  // main has three commits, so main~2 is the first. The branch then ends at the commit that
  // created the file, whose parent does not exist.
  g("reset -q --hard main~2");
  const auto created = ask({Kind::last_change, {}, 0});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind, U::not_in_version);
  EXPECT_TRUE(created.error().text.starts_with("before ")) << created.error().text;
}

TEST_F(LocalHistoryGitTest, OutsideAndNeverCommitted) {
  quarnel::app::model::testing::write_file(doc, "# Loose\n");
  EXPECT_TRUE(targets().empty());
  // Outside a repository the kind is none, which differs from a repository that lacks the file.
  EXPECT_EQ(ask({Kind::uncommitted, {}, 0}).error().kind, U::none);
  EXPECT_EQ(ask({Kind::last_change, {}, 0}).error().kind, U::none);

  g("init -q");
  // Committing another file gives the repository a HEAD while guide.md stays untracked.
  quarnel::app::model::testing::write_file(root + "/other.md", "x");
  g("add other.md");
  g("commit -qm base");
  g("branch side");
  const auto offered = targets();
  // The last change, a moment and a commit need a commit of this document, so they are not
  // offered. An uncommitted file and a branch do not.
  for (const auto& t : offered)
    EXPECT_TRUE(t.kind == Kind::uncommitted || t.kind == Kind::branch) << static_cast<int>(t.kind);
  EXPECT_EQ(offered.back(), (CompareTarget{Kind::branch, "side", 0}));
  // HEAD exists here but does not contain guide.md, so the answer is a missing version and not a
  // missing repository.
  EXPECT_EQ(ask({Kind::uncommitted, {}, 0}).error(),
            (VersionUnavailable{U::not_in_version, "the last commit"}));
}

}  // namespace
