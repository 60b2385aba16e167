// Review notes, Git and reading history end to end through the bindings, on temporary
// sidecars, folders and Git repositories. A family's tests run once the bindings are
// generated with the family switched on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <zip.h>

#include <algorithm>

#include "core_bindings.hpp"

namespace b = quarnel::app::bindings;
namespace fs = std::filesystem;

namespace {

// Owns a temporary folder for one test. The path is built from the process id and the test's name,
// so it can be made only while a test runs, and two Folders in one test share a path: the second
// one's constructor deletes what the first wrote.
class Folder {
 public:
  Folder() {
    path_ = fs::temp_directory_path() /
            ("qnv-family-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() {
    // With an error code remove_all does not throw on a file system error, which a destructor must
    // not let out.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string write(const std::string& name, const std::string& text) const {
    fs::create_directories((path_ / name).parent_path());
    // The unnamed stream closes at the end of the statement, so the text is written out before the
    // path is returned. Binary mode keeps the bytes as given, which the size and encoding tests
    // need.
    std::ofstream(path_ / name, std::ios::binary) << text;
    return (path_ / name).string();
  }
  std::string path() const { return path_.string(); }
  // Runs git in the folder; the fixture's identity and dates are fixed.
  void git(const std::string& args) const {
    // The -c options override the machine's own Git settings: a name and address are needed to
    // commit, and signing could ask for a key.
    const std::string cmd =
        "cd '" + path_.string() +
        "' && GIT_AUTHOR_DATE='2026-01-01T00:00:00Z' GIT_COMMITTER_DATE='2026-01-01T00:00:00Z' "
        "git -c user.name=T -c user.email=t@example.com -c init.defaultBranch=main "
        "-c commit.gpgsign=false " +
        args + " >/dev/null 2>&1";
    // The assertion leaves only git(), not the calling test, which goes on with the failure
    // recorded.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << args;
  }
  // The line end is stripped because the hash is passed on as a revision. If the pipe cannot be
  // opened the result is empty.
  std::string head() const {
    const std::string cmd = "git -C '" + path_.string() + "' rev-parse HEAD";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[128];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

 private:
  fs::path path_;
};

std::string bytes_of(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// True only for a VersionError that holds Case. A success is ruled out first, since it has no
// error to read, and an internal error of the bindings gives false where std::get would throw.
template <class Case>
bool is(const b::Outcome<std::string, b::VersionError>& r) {
  return !r && std::holds_alternative<b::VersionError>(r.error()) &&
         std::holds_alternative<Case>(std::get<b::VersionError>(r.error()).value);
}

}  // namespace

// --- review notes --------------------------------------------------------------------------

TEST(ReviewFamily, AnnotateReadAcceptResolveAndDeleteOnASidecar) {
  if (!b::family_review) GTEST_SKIP() << "the review family is off";
  Folder dir;
  const std::string md = "# Intro\n\nSome text here.\n\nMore text.\n";
  const std::string doc = dir.write("a.md", md);
  const auto id = b::annotate(doc, md, b::NoteKind::text, b::NoteAction::fix, "tighten",
                              "Some text", 3, 3, std::nullopt);
  ASSERT_TRUE(id) << b::failure_message(id.error());
  EXPECT_TRUE(fs::exists(b::review_file_path(doc)));
  const auto second =
      b::annotate(doc, md, b::NoteKind::block, b::NoteAction::verify, "check", "More text.", 5, 5,
                  b::ReadAtRecord{"main", "0123456789abcdef0123456789abcdef01234567"});
  ASSERT_TRUE(second) << b::failure_message(second.error());

  auto notes = b::review_notes(doc, md);
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->notes.size(), 2u);
  EXPECT_EQ(notes->notes[0].id, *id);
  EXPECT_EQ(notes->notes[0].action, b::NoteAction::fix);
  EXPECT_EQ(notes->notes[0].status, b::NoteStatus::open);

  ASSERT_TRUE(b::accept_note(doc, *id));
  notes = b::review_notes(doc, md);
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->notes[0].status, b::NoteStatus::accepted);
  EXPECT_TRUE(b::resolve_note(doc, *second, "checked"));
  ASSERT_TRUE(b::delete_note(doc, *id));
  notes = b::review_notes(doc, md);
  ASSERT_TRUE(notes);
  // Deleting the first note moves the second to index 0, where it shows that resolving sets
  // addressed, not accepted.
  ASSERT_EQ(notes->notes.size(), 1u);
  EXPECT_EQ(notes->notes[0].id, *second);
  EXPECT_EQ(notes->notes[0].status, b::NoteStatus::addressed);
}

TEST(ReviewFamily, AMalformedArgumentLeavesTheSidecarUntouched) {
  if (!b::family_review) GTEST_SKIP() << "the review family is off";
  Folder dir;
  const std::string md = "# Intro\n\nSome text here.\n";
  const std::string doc = dir.write("a.md", md);
  // A valid note comes first, so there is a sidecar whose bytes a failed call could change.
  ASSERT_TRUE(
      b::annotate(doc, md, b::NoteKind::text, b::NoteAction::fix, "n", "Some", 3, 3, std::nullopt));
  const std::string sidecar = b::review_file_path(doc);
  const std::string before = bytes_of(sidecar);

  // The typed annotate cannot build these malformed arguments, so the rows go straight to the
  // entry as raw bytes.
  const b::EntryTable& t = b::entries();
  struct Row {
    std::vector<std::uint8_t> kind;
    std::vector<std::uint8_t> read_at;
    const char* message;
  };
  // The first kind is a complete four-byte 2 with one byte left over, and the second is the number
  // 3, which names no case. The third row's kind is valid, but its optional tag is neither 0 nor
  // 1.
  const Row rows[] = {
      {{0, 0, 0, 2, 0},
       {0},
       "Failed to convert arg 'kind':\njunk data left in buffer after lifting (count: 1)"},
      {{0, 0, 0, 3}, {0}, "Failed to convert arg 'kind':\nInvalid NoteKind enum value: 3"},
      {{0, 0, 0, 1}, {2}, "Failed to convert arg 'read_at':\nunexpected tag byte for Option"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    CoreCallStatus st{0, {0, 0, nullptr}};
    // A valid action, so each row's message comes from the argument it breaks.
    const std::vector<std::uint8_t> action = {0, 0, 0, 1};
    const CoreBuffer out =
        t.func_annotate(b::lower_text(t.frame, doc), b::lower_text(t.frame, md),
                        b::make_buffer(t.frame, row.kind.data(), row.kind.size()),
                        b::make_buffer(t.frame, action.data(), action.size()),
                        b::lower_text(t.frame, "x"), b::lower_text(t.frame, "y"), 1, 1,
                        b::make_buffer(t.frame, row.read_at.data(), row.read_at.size()), &st);
    // The returned buffer is released on failure too; the error travels apart from it, in
    // st.errorBuf.
    b::release(t.frame, out);
    ASSERT_EQ(st.code, 2);
    EXPECT_EQ(b::lift_text(t.frame, st.errorBuf), row.message);
    EXPECT_EQ(bytes_of(sidecar), before);
  }
}

TEST(ReviewFamily, ActionNamesAndRulesByteForByte) {
  if (!b::family_review) GTEST_SKIP() << "the review family is off";
  EXPECT_EQ(b::note_action_name(b::NoteAction::restructure), "restructure");
  EXPECT_EQ(b::note_action_rule(b::NoteAction::keep),
            "Never modify this passage, even when other annotations ask for changes nearby.");
  Folder dir;
  EXPECT_EQ(b::gitignore_suggestion(dir.write("a.md", "x")),
            std::nullopt);  // outside any repository
}

// --- Git and reading history -----------------------------------------------------------------

TEST(GitFamily, FileAtGivesEveryErrorKindAtItsBoundary) {
  if (!b::family_git) GTEST_SKIP() << "the Git family is off";
  // The system's temporary folder must itself lie outside any repository for this case to hold.
  Folder outside;
  EXPECT_TRUE(
      is<b::VersionError::NotInRepository>(b::git_file_at(outside.write("a.md", "x"), "HEAD")));

  // This takes the same path as `outside` and empties it, so the case without a repository has to
  // come first.
  Folder repo;
  repo.git("init");
  // 20 * 1024 * 1024 is 20971520 bytes. A file of just that size is read and one byte more is
  // TooLarge, so the limit is inclusive.
  const std::string limit(20 * 1024 * 1024, 'x');
  const std::string doc = repo.write("a.md", "# A\n");
  repo.write("exact.md", limit);
  repo.write("over.md", limit + "x");
  repo.write("lfs.md", "version https://git-lfs.github.com/spec/v1\noid sha256:" +
                           std::string(64, 'a') + "\nsize 12\n");
  repo.write("latin1.md", "caf\xE9\n");
  repo.git("add -A");
  repo.git("commit -m one");
  // Taken between the commits: later.md is not in this one, which gives NotInVersion, while the
  // unknown revision gives Unreadable.
  const std::string first = repo.head();
  const std::string later = repo.write("later.md", "new\n");
  repo.git("add -A");
  repo.git("commit -m two");

  EXPECT_EQ(*b::git_file_at(doc, "HEAD"), "# A\n");
  EXPECT_TRUE(is<b::VersionError::Unreadable>(b::git_file_at(doc, "no-such-revision")));
  EXPECT_TRUE(is<b::VersionError::NotInVersion>(b::git_file_at(later, first)));
  EXPECT_EQ(b::git_file_at(repo.path() + "/exact.md", "HEAD")->size(), limit.size());
  EXPECT_TRUE(is<b::VersionError::TooLarge>(b::git_file_at(repo.path() + "/over.md", "HEAD")));
  EXPECT_TRUE(is<b::VersionError::NotText>(b::git_file_at(repo.path() + "/lfs.md", "HEAD")));
  EXPECT_TRUE(is<b::VersionError::NotText>(b::git_file_at(repo.path() + "/latin1.md", "HEAD")));
}

TEST(GitFamily, ChangedSinceCountsWhatItLeavesOut) {
  if (!b::family_git) GTEST_SKIP() << "the Git family is off";
  Folder repo;
  repo.git("init");
  repo.write("start.md", "x\n");
  repo.git("add -A");
  repo.git("commit -m start");
  const std::string since = repo.head();
  // 105 new files against a limit of 100 give 100 documents and 5 more. start.md is unchanged
  // since the first commit and is not counted.
  for (int i = 0; i < 105; ++i) repo.write("d" + std::to_string(i) + ".md", "doc\n");
  repo.git("add -A");
  repo.git("commit -m many");
  const auto changes = b::git_changed_since(repo.path(), since, 0, 100);
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->documents.size(), 100u);
  EXPECT_EQ(changes->more, 5u);
  // From HEAD to HEAD there is nothing, and that is a success with an empty list, not a failure.
  const auto none = b::git_commits_since(repo.path() + "/start.md", repo.head(), 10);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->commits.empty());
  EXPECT_EQ(none->total, 0u);
}

TEST(GitFamily, ReadingHistoryRecordsReadsAndPrunes) {
  if (!b::family_git) GTEST_SKIP() << "the Git family is off";
  Folder dir;
  auto made = b::ReadingHistory::create(dir.path() + "/history");
  ASSERT_TRUE(made) << b::failure_message(made.error());
  const b::ReadingHistory history = std::move(*made);
  ASSERT_TRUE(history.record("/docs/a.md", "# A\n", {{"0123456789abcdef", 1, 1}}, std::nullopt));
  const auto last = history.last("/docs/a.md");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->text, "# A\n");
  EXPECT_EQ(last->commit, std::nullopt);
  EXPECT_EQ(history.last("/docs/never.md"), std::nullopt);
  EXPECT_GT(*history.size(), 0u);
  // The loose bound comes first: it removes nothing, which leaves the one entry for prune(0) to
  // remove. In the other order the second call would have nothing left to keep.
  EXPECT_EQ(*history.prune(UINT64_MAX), 0u);
  EXPECT_EQ(*history.prune(0), 1u);
  EXPECT_EQ(history.last("/docs/a.md"), std::nullopt);
}

// --- reports, themes and keymaps -------------------------------------------------------------

TEST(ReportFamily, AMissingThemeFileIsAnAnswerNotAFailure) {
  if (!b::family_report) GTEST_SKIP() << "the report family is off";
  Folder dir;
  const auto load = b::load_theme_file(dir.path() + "/none.css");
  EXPECT_TRUE(load.error.has_value());
  EXPECT_EQ(load.summary, std::nullopt);
  EXPECT_TRUE(b::keymap_help("Vim").empty());  // style names are exact
  EXPECT_FALSE(b::builtin_themes().empty());
}

TEST(ReportFamily, TheReportZipHoldsWhatItsListingSays) {
  if (!b::family_report) GTEST_SKIP() << "the report family is off";
  b::ReportRequest request;
  request.kind = "problem";
  request.message = "The preview stays blank.";
  request.versions = {{"app", "0.1.0"}};
  request.documentName = "a.md";
  request.documentText = "# A\n";
  request.attachments = {{"log.txt", {'l', 'o', 'g'}}};
  const auto listing = b::report_files(request);
  ASSERT_TRUE(listing) << b::failure_message(listing.error());
  const auto built = b::build_report(request);
  ASSERT_TRUE(built) << b::failure_message(built.error());
  EXPECT_EQ(built->files, *listing);

  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the bytes with `built`, so `built` must outlive the archive that reads from them.
  zip_source_t* source = zip_source_buffer_create(built->zip.data(), built->zip.size(), 0, &error);
  ASSERT_NE(source, nullptr);
  // On success the archive takes over `source`, so zip_close releases both and there is no
  // separate free.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr) << zip_error_strerror(&error);
  std::vector<b::ReportFileInfo> inside;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st), 0);
    // st.name points into the archive, so names are copied out before zip_close.
    inside.push_back({st.name, st.size});
  }
  zip_close(archive);
  zip_error_fini(&error);
  // The archive also holds its manifest, which the listing leaves out.
  const auto manifest = std::find_if(inside.begin(), inside.end(), [](const b::ReportFileInfo& f) {
    return f.name == "manifest.json";
  });
  ASSERT_NE(manifest, inside.end());
  inside.erase(manifest);
  auto by_name = [](const b::ReportFileInfo& x, const b::ReportFileInfo& y) {
    return x.name < y.name;
  };
  auto expected = *listing;
  // Both are sorted by name since the order inside the archive is not part of the check.
  std::sort(expected.begin(), expected.end(), by_name);
  std::sort(inside.begin(), inside.end(), by_name);
  EXPECT_EQ(inside, expected);
}
