// RealCore over the core library on real folders, sidecars and Git repositories: the
// workspace handle as the folder windows use it, stepping through a folder, what Git says
// changed, and the preview's review and link helpers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core_bindings.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/testing/scratch.hpp"

namespace b = quarnel::app::bindings;
namespace app = quarnel::app;
namespace fs = std::filesystem;

namespace {

// Runs git in `dir` with a fixed identity and date.
void git(const fs::path& dir, const std::string& args) {
  // The shell runs this line. The folder stands in single quotes, so its path must not contain
  // one; args is pasted in unquoted so that the shell splits it into words. Identity, signing and
  // branch name are set on the command itself, so the result does not depend on the Git settings
  // of the machine.
  const std::string cmd =
      "cd '" + dir.string() +
      "' && GIT_AUTHOR_DATE='2026-01-01T00:00:00Z' GIT_COMMITTER_DATE='2026-01-01T00:00:00Z' "
      "git -c user.name=T -c user.email=t@example.com -c init.defaultBranch=main "
      "-c commit.gpgsign=false " +
      args + " >/dev/null 2>&1";
  // ASSERT returns from this helper only; the calling test goes on after a failed command. Git's
  // own output is discarded, so the message shows the arguments.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << args;
}

// Returns the full commit id without its line end, ready to compare with ids from the core or to
// pass as a revision. If the command cannot be started the result is empty.
std::string head_of(const fs::path& dir) {
  std::string out;
  if (FILE* p = ::popen(("git -C '" + dir.string() + "' rev-parse HEAD").c_str(), "r")) {
    char buf[128];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Reads in binary so that a comparison sees every byte. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One section holding two pages and an outside link. Indentation carries the nesting, so the
// spaces matter. The link is the third child of the first entry, counted from zero, hence its id
// "link:0/2" in the test below.
constexpr const char* kNav =
    "site_name: Handbook\n"
    "nav:\n"
    "  - Guide:\n"
    "    - install.md\n"
    "    - use.md\n"
    "    - Site: https://example.com/\n";

}  // namespace

TEST(RealCoreFolder, OpeningAFileIsAnIoErrorAndAFolderGivesItsTree) {
  if (!b::family_workspace) GTEST_SKIP() << "the workspace family is off";
  app::core_bindings::RealCore core;
  quarnel::testing::Scratch dir;
  const auto file = dir.write("a.md", "# A\n");
  const auto refused = core.open_workspace(file.string());
  ASSERT_FALSE(refused);
  // The whole error is compared, message included, so the wording and the full path are part of
  // what is tested.
  EXPECT_EQ(refused.error(), (app::core_api::CoreError{app::core_api::CoreErrorKind::io,
                                                       file.string() + " is not a folder"}));

  // The configuration file lies in book and the pages in book/docs. The folder opened is book, yet
  // the tree's root must be book/docs.
  dir.write("book/mkdocs.yml", kNav);
  const auto install = dir.write("book/docs/install.md", "# Install\n\nRun the installer.\n");
  const auto use = dir.write("book/docs/use.md", "# Use\n\nOpen a folder.\n");
  auto ws = core.open_workspace((dir / "book").string());
  ASSERT_TRUE(ws) << ws.error().message;
  const app::core_api::WorkspaceTree tree = (*ws)->tree();
  EXPECT_EQ(tree.site_name, "Handbook");
  EXPECT_EQ(tree.root, (dir / "book/docs").string());
  // The loop and the checks after it index up to 3, so the size has to be certain first.
  ASSERT_EQ(tree.items.size(), 4u);
  // The tree is a flat list in navigation order, and parent is an index into that same list. The
  // section at index 0 has no parent; the two pages and the link point to 0.
  struct Row {
    std::string id;
    std::optional<std::uint32_t> parent;
    app::core_api::TreeItemKind kind;
  } const rows[] = {
      {"section:0", std::nullopt, app::core_api::TreeItemKind::section},
      {install.string(), 0, app::core_api::TreeItemKind::page},
      {use.string(), 0, app::core_api::TreeItemKind::page},
      {"link:0/2", 0, app::core_api::TreeItemKind::link},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tree.items[i].id, rows[i].id);
    EXPECT_EQ(tree.items[i].parent, rows[i].parent);
    EXPECT_EQ(tree.items[i].kind, rows[i].kind);
  }
  EXPECT_EQ(tree.items[0].title, "Guide");
  EXPECT_EQ(tree.items[3].url, "https://example.com/");
  EXPECT_EQ((*ws)->book_title(), "Handbook");
}

TEST(RealCoreFolder, QuickOpenSearchChecksAndUpdatesCrossAsTheAppsRecords) {
  if (!b::family_workspace) GTEST_SKIP() << "the workspace family is off";
  app::core_bindings::RealCore core;
  quarnel::testing::Scratch dir;
  // The word "installer" occurs once in the folder, and the link points to a heading that does not
  // exist. The search and the check further down each expect exactly one file because of this.
  const auto guide = dir.write(
      "notes/guide.md", "# Guide\n\nThe installer runs twice.\n\n## Setup\n\nsee [x](#nowhere)\n");
  dir.write("notes/other.md", "# Other\n\nNothing here.\n");
  auto opened = core.open_workspace((dir / "notes").string());
  ASSERT_TRUE(opened) << opened.error().message;
  // A reference into the handle that opened holds, so opened has to stay alive and unchanged while
  // ws is used.
  app::core_api::Workspace& ws = **opened;

  const auto hits = ws.quick_open("guide", std::nullopt, {});
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.front().path, guide.string());

  const auto found = ws.search("installer", false, false, false);
  ASSERT_TRUE(found) << found.error().message;
  ASSERT_EQ(found->files.size(), 1u);
  EXPECT_EQ(found->files[0].path, guide.string());
  ASSERT_EQ(found->files[0].hits.size(), 1u);
  const app::core_api::SearchHit& hit = found->files[0].hits[0];
  ASSERT_EQ(hit.ranges.size(), 1u);
  // The range counts from the start of the excerpt, not of the document, and its end lies one past
  // the last character. substr wants a length, hence the subtraction.
  EXPECT_EQ(hit.excerpt.substr(hit.ranges[0].start, hit.ranges[0].end - hit.ranges[0].start),
            "installer");

  // With the last flag on, the unclosed group is refused as an error of kind search instead of
  // giving an empty result.
  const auto bad = ws.search("(", false, false, true);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, app::core_api::CoreErrorKind::search);

  const auto issues = ws.check_all();
  // other.md has no links and no entry in the list, so documents without findings are left out.
  // The rel path is relative to the opened folder.
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].rel, "guide.md");
  EXPECT_FALSE(issues[0].issues.empty());

  // Written after the folder was opened, so the first tree cannot contain it; only the update with
  // its path can bring it in.
  const auto added = dir.write("notes/later.md", "# Later\n");
  const auto updated = ws.update({added.string()});
  // This folder has no mkdocs.yml, so the root is the opened folder itself, unlike the book above.
  EXPECT_EQ(updated.root, (dir / "notes").string());
  bool listed = false;
  for (const auto& item : updated.items) listed = listed || item.path == added.string();
  EXPECT_TRUE(listed);
}

TEST(RealCoreFolder, TheHandleOutlivesTheCoreThatOpenedIt) {
  if (!b::family_workspace) GTEST_SKIP() << "the workspace family is off";
  quarnel::testing::Scratch dir;
  dir.write("f/a.md", "# A\n");
  // Declared outside the inner scope so that it survives both core and opened.
  std::shared_ptr<app::core_api::Workspace> ws;
  {
    app::core_bindings::RealCore core;
    auto opened = core.open_workspace((dir / "f").string());
    ASSERT_TRUE(opened);
    // Copies the shared pointer, so the workspace has a second owner when opened is destroyed. At
    // the closing brace the core goes too, and the call after it must still be answered.
    ws = *opened;
  }
  EXPECT_EQ(ws->tree().items.size(), 1u);
}

TEST(RealCoreFolder, NeighbourDocumentsAndFolderChanges) {
  if (!b::family_workspace) GTEST_SKIP() << "the workspace family is off";
  app::core_bindings::RealCore core;
  quarnel::testing::Scratch dir;
  const auto a = dir.write("f/a.md", "# A\n");
  const auto second = dir.write("f/b.md", "# B\n");
  // Steps count from the given document in the folder's order. One step from a.md leads to b.md;
  // step 0 and a step past the last document both give end with an empty path. A file that is no
  // document gives not_listed. The last row creates notes.txt while the table is built, so it
  // exists before the loop starts.
  struct Row {
    fs::path from;
    std::int32_t step;
    app::core_api::DocumentStep want;
  } const rows[] = {
      {a, 1, {app::core_api::DocumentStep::Kind::page, second.string()}},
      {a, 0, {app::core_api::DocumentStep::Kind::end, ""}},
      {second, 3, {app::core_api::DocumentStep::Kind::end, ""}},
      {dir.write("f/notes.txt", "x\n"), 1, {app::core_api::DocumentStep::Kind::not_listed, ""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.from.string() + " " + std::to_string(row.step));
    const auto got = core.neighbour_document(row.from.string(), row.step, {});
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, row.want);
  }
  // A folder that does not exist is an error, not the end of a list.
  EXPECT_EQ(core.neighbour_document((dir / "gone/a.md").string(), 1, {}).error().kind,
            app::core_api::CoreErrorKind::io);

  // Must come before init: without a repository there is no value at all, rather than an empty
  // list. It relies on the scratch folder not lying inside some other repository.
  EXPECT_EQ(core.git_changed_since((dir / "f").string(), "", 0, 10), std::nullopt);
  git(dir / "f", "init");
  // Only a.md goes into the first commit; b.md stays untracked so that it counts as added
  // afterwards.
  git(dir / "f", "add a.md");
  git(dir / "f", "commit -m one");
  const std::string first = head_of(dir / "f");
  // This stages notes.txt along with b.md. The result must still name one document, so the text
  // file is filtered out.
  git(dir / "f", "add -A");
  git(dir / "f", "commit -m two");
  const auto changes = core.git_changed_since((dir / "f").string(), first, 0, 10);
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->documents.size(), 1u);
  EXPECT_EQ(changes->documents[0].path, "b.md");
  EXPECT_EQ(changes->documents[0].status, app::core_api::ChangeStatus::added);
  // "T" is the author name that the git helper above sets for each commit.
  EXPECT_EQ(changes->documents[0].authors, (std::vector<std::string>{"T"}));
  EXPECT_EQ(changes->more, 0u);
}

TEST(RealCoreFolder, SharingAReviewAndThePreviewsLinkHelpers) {
  if (!b::family_review || !b::family_document)
    GTEST_SKIP() << "the review or document family is off";
  app::core_bindings::RealCore core;
  quarnel::testing::Scratch dir;
  const std::string md = "# Intro\n\nSome text here.\n";
  const auto doc = dir.write("a.md", md);

  ASSERT_TRUE(core.annotate(doc.string(), md, app::core_api::NoteKind::text,
                            app::core_api::NoteAction::question, "Which text?", "Some text", 3, 3,
                            std::nullopt));
  const app::core_api::ShareContextRecord context{
      "Intro", "a.md",
      app::core_api::RemoteSourceRecord{app::core_api::RemoteForge::gitlab, "gitlab.example.com",
                                        "team/docs", "a.md", "main", std::string(40, 'a'),
                                        std::nullopt}};
  const auto shared = core.review_share(doc.string(), md, app::core_api::ShareAudience::message,
                                        true, context, "2026-01-01");
  ASSERT_TRUE(shared) << shared.error().message;
  EXPECT_NE(shared->find("Which text?"), std::string::npos) << *shared;
  const auto prompt = core.review_short_prompt(doc.string());
  ASSERT_TRUE(prompt) << prompt.error().message;
  EXPECT_FALSE(prompt->empty());

  EXPECT_EQ(core.note_action_name(app::core_api::NoteAction::restructure), "restructure");
  EXPECT_EQ(core.note_action_name(app::core_api::NoteAction::fix), "fix");
  // Only references to files that exist resolve.
  const auto code = dir.write("src/x.cpp", "int x;\n");
  // The reference is looked up from the folder that holds the document, and the answer is the full
  // path. A missing file gives an empty string, not an error.
  EXPECT_EQ(core.resolve_code_ref(doc.string(), "src/x.cpp"), code.string());
  EXPECT_EQ(core.resolve_code_ref(doc.string(), "src/missing.cpp"), "");
  const std::string linked = "# Top\n\nfirst words\n\n## Part\n\nsecond words\n";
  // With a heading id the preview shows that section, so words from the section before it must be
  // absent.
  const std::string preview = core.link_preview_html(linked, std::string("part"), std::nullopt);
  EXPECT_NE(preview.find("second words"), std::string::npos) << preview;
  EXPECT_EQ(preview.find("first words"), std::string::npos) << preview;
}

TEST(RealCoreFolder, SharingWithoutASidecarMakesNoFile) {
  if (!b::family_review) GTEST_SKIP() << "the review family is off";
  app::core_bindings::RealCore core;
  quarnel::testing::Scratch dir;
  const std::string md = "# A\n";
  const auto doc = dir.write("a.md", md);
  const auto before = bytes_of(doc);
  // No note was stored for this document, so sharing has to succeed with a count of zero instead
  // of failing on the absent review file.
  const auto shared = core.review_share(doc.string(), md, app::core_api::ShareAudience::agent,
                                        false, {"A", "a.md", std::nullopt}, "");
  ASSERT_TRUE(shared) << shared.error().message;
  EXPECT_NE(shared->find("0 open notes"), std::string::npos) << *shared;
  // review_file_path names the place even when nothing is there. Sharing only reads, so neither
  // this file may appear nor the document change.
  EXPECT_FALSE(fs::exists(core.review_file_path(doc.string())));
  EXPECT_EQ(bytes_of(doc), before);
}

TEST(RealCoreFolder, EarlierVersionsOfADocumentFromGit) {
  if (!b::family_git) GTEST_SKIP() << "the Git family is off";
  app::core_bindings::RealCore core;
  quarnel::testing::Scratch dir;
  // Lies beside the repository made below, not in it, so Git has no version to offer.
  const auto outside = dir.write("loose/a.md", "x\n");
  EXPECT_EQ(core.git_file_at(outside.string(), "HEAD").error().kind,
            app::core_api::VersionErrorKind::not_in_repository);
  // Outside a repository the answer is false as well, so false alone does not mean that a document
  // is committed.
  EXPECT_FALSE(core.git_has_uncommitted(outside.string()));

  const fs::path repo = dir / "repo";
  const auto doc = dir.write("repo/a.md", "one\n");
  git(repo, "init");
  git(repo, "add a.md");
  git(repo, "commit -m first");
  const std::string first = head_of(repo);
  // The branch must be made now, while the first commit is the newest. Made later, it would point
  // to another commit and the merge base below would no longer be first.
  git(repo, "branch topic");
  dir.write("repo/a.md", "two\n");
  // The -a option stages changes to tracked files only, which is why the new b.md needs its own
  // add.
  git(repo, "commit -am second");
  const auto later = dir.write("repo/b.md", "b\n");
  git(repo, "add b.md");
  git(repo, "commit -m third");

  // An expected compared with a plain string is equal only if it holds a value and the value
  // matches, so no separate success check is needed.
  EXPECT_EQ(core.git_file_at(doc.string(), first), "one\n");
  EXPECT_EQ(core.git_file_at(doc.string(), "HEAD"), "two\n");
  // b.md came with the third commit, so the revision is valid but does not contain it. A revision
  // that cannot be resolved at all gives the other kind, unreadable.
  EXPECT_EQ(core.git_file_at(later.string(), first).error().kind,
            app::core_api::VersionErrorKind::not_in_version);
  EXPECT_EQ(core.git_file_at(doc.string(), "no-such-rev").error().kind,
            app::core_api::VersionErrorKind::unreadable);

  const auto history = core.git_file_history(doc.string(), 10);
  // Three commits exist, but the third touched only b.md, so a.md has two. The newest comes first,
  // which puts the first commit at index 1.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].summary, "second");
  EXPECT_EQ(history[1].id, first);
  // The repository also has main, the branch checked out; it is not part of the list.
  EXPECT_EQ(core.git_branches(doc.string()), (std::vector<std::string>{"topic"}));
  EXPECT_EQ(core.git_merge_base(doc.string(), "topic"), first);
  EXPECT_FALSE(core.git_has_uncommitted(doc.string()));
  // Changed on disk without a commit, which alone must turn the answer from false to true.
  dir.write("repo/a.md", "three\n");
  EXPECT_TRUE(core.git_has_uncommitted(doc.string()));
  EXPECT_EQ(core.git_as_of(doc.string(), 0), std::nullopt);  // before every commit
  // 1767225600 is 2026-01-01T00:00:00Z, the date the git helper gives to each commit, and 60
  // seconds later lies just after it. All three commits share that time, so the check is on the
  // time and not on the id.
  const auto as_of = core.git_as_of(doc.string(), 1767225600 + 60);
  ASSERT_TRUE(as_of);
  EXPECT_EQ(as_of->time, 1767225600);
}

TEST(RealCoreFolder, ReadingThemesAndNoteActions) {
  if (!b::family_report || !b::family_review) GTEST_SKIP() << "the report or review family is off";
  app::core_bindings::RealCore core;
  const auto themes = core.builtin_themes();
  ASSERT_FALSE(themes.empty());
  // Builds the expected list from the bindings' own themes, field by field in the order of the
  // app's record, so a field swapped or lost in RealCore's conversion makes the lists differ.
  EXPECT_EQ(themes, [] {
    std::vector<app::core_api::ThemeSummary> want;
    for (auto& t : b::builtin_themes())
      want.push_back(
          {t.id, t.name, t.kind, t.effect, t.background, t.text, t.accent, t.systemAccent});
    return want;
  }());
  EXPECT_FALSE(core.builtin_theme_css(themes.front().id).empty());
  // An unknown id gives empty text, so callers must treat an empty result as not found.
  EXPECT_EQ(core.builtin_theme_css("no-such-theme"), "");

  quarnel::testing::Scratch dir;
  // A file that cannot be loaded is reported inside the returned record: the error is set and the
  // summary is absent.
  const auto missing = core.load_theme_file((dir / "none.css").string());
  EXPECT_TRUE(missing.error.has_value());
  EXPECT_EQ(missing.summary, std::nullopt);
  // The copy comes back as CSS text, not as a path. Writing it to a file and loading that file
  // proves that a duplicated theme is one the loader accepts.
  const std::string copy = core.duplicate_builtin_theme(themes.front().id);
  ASSERT_FALSE(copy.empty());
  const auto loaded = core.load_theme_file(dir.write("copy.css", copy).string());
  // The loader's own error becomes the failure message; value_or covers the case that it gave
  // none.
  ASSERT_TRUE(loaded.summary) << loaded.error.value_or("");
  EXPECT_EQ(loaded.summary->kind, themes.front().kind);

  // The sentence is compared word for word, so a change of wording in the core has to be made here
  // too.
  EXPECT_EQ(core.note_action_rule(app::core_api::NoteAction::keep),
            "Never modify this passage, even when other annotations ask for changes nearby.");
}
