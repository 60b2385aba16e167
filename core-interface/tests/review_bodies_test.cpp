// The review-note operations on real sidecars: the edits, their failures, other writers
// between read and write, links, and the readings.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ffi_bodies.hpp"
#include "quarnel/review/spoken.hpp"
#include "quarnel/ffi/review_hooks.hpp"
#include "quarnel/review/anchor.hpp"
#include "quarnel/review/model.hpp"
#include "quarnel/testing/scratch.hpp"

namespace {

namespace fs = std::filesystem;
namespace body = quarnel::ffi::review;
using quarnel::ffi::NoteAction;
using quarnel::ffi::NoteKind;
using Case = quarnel::ffi::QuarnelStudioError::Case;

constexpr const char* kText =
    "# Guide\n\nThe first paragraph says something.\n\n## Usage\n\nRun the tool twice.\n";

// Reads in binary, so comparisons see the exact bytes on disk. A missing file gives an empty
// string, not an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A sidecar as another writer would leave it: one instruction and nothing else.
std::string other_writer(const std::string& instruction) {
  // Built with the core's model and not through the operations, so a hook can use it without
  // starting another save.
  quarnel::review::Review r;
  r.document = "guide.md";
  r.set_instruction(instruction);
  return r.to_markdown();
}

// Gives each test a new folder with the document in it and no sidecar. The member order matters:
// doc and sidecar are initialised from dir, so dir has to be declared first.
class ReviewBody : public ::testing::Test {
 protected:
  quarnel::testing::Scratch dir;
  fs::path doc = dir.write("guide.md", kText);
  fs::path sidecar = dir.root() / "guide.review.md";

  // The hook is set through a free function and outlives the test, while the lambdas hold
  // references to a test's locals. Left in place, it would run in a later test with dead
  // variables.
  void TearDown() override { body::set_before_save_hook({}); }

  std::string annotate(const std::string& quote, NoteAction action = NoteAction::fix,
                       std::string note = "why") {
    auto id = body::annotate(doc.string(), kText, NoteKind::text, action, std::move(note), quote, 3,
                             3, std::nullopt);
    EXPECT_TRUE(id) << (id ? "" : id.error().message);
    return id ? *id : "";
  }
};

TEST_F(ReviewBody, WithoutASidecarTheStatusEditsFailAndWriteNothing) {
  const std::string msg = "no annotation with id a1";
  // The four edits run in order while the list is built, before the loop looks at the first
  // result.
  for (const auto& r :
       {body::accept_note(doc.string(), "a1"), body::delete_note(doc.string(), "a1"),
        body::reopen_note(doc.string(), "a1", "x"),
        body::resolve_note(doc.string(), "a1", "done")}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Case::Review);
    EXPECT_EQ(r.error().message, msg);
  }
  EXPECT_FALSE(fs::exists(sidecar));
  EXPECT_EQ(fs::directory_iterator(dir.root())->path(), doc);  // no temporary left either

  // Only white space: nothing to save, and success.
  EXPECT_TRUE(body::set_review_instruction(doc.string(), " \t\u3000\n"));
  // The instruction included U+3000, the ideographic space, so blank text is judged beyond ASCII.
  EXPECT_FALSE(fs::exists(sidecar));
}

TEST_F(ReviewBody, AnnotateCreatesTheSidecarAndTheNotesReadBack) {
  const auto id = annotate("first paragraph", NoteAction::verify, "  check this \n");
  EXPECT_EQ(id, "a1");
  ASSERT_TRUE(fs::exists(sidecar));
  EXPECT_EQ(body::review_file_path(doc.string()), sidecar.string());
  EXPECT_EQ(body::review_sidecar_text(doc.string()), slurp(sidecar));

  const auto notes = body::review_notes(doc.string(), kText);
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->notes.size(), 1u);
  const auto& n = notes->notes[0];
  EXPECT_EQ(n.id, "a1");
  EXPECT_EQ(n.kind, NoteKind::text);
  EXPECT_EQ(n.action, NoteAction::verify);
  // The note was given with spaces and a line break around it and is stored trimmed.
  EXPECT_EQ(n.note, "check this");
  EXPECT_EQ(n.quote, "first paragraph");
  EXPECT_EQ(n.startLine, 3u);
  // The paragraph stands above "Usage", so its path holds the title alone.
  EXPECT_EQ(n.headingPath, (std::vector<std::string>{"Guide"}));
  EXPECT_EQ(n.status, quarnel::ffi::NoteStatus::open);
  EXPECT_FALSE(n.orphaned);

  // The passage gone from the text: the note is orphaned.
  const auto moved = body::review_notes(doc.string(), "# Other\n\nnothing alike\n");
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->notes.at(0).orphaned);

  // A read-at record reaches the file.
  const auto second =
      body::annotate(doc.string(), kText, NoteKind::block, NoteAction::note, "", "Run the tool", 7,
                     7, quarnel::ffi::ReadAtRecord{"main", std::string(40, 'a')});
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, "a2");
  EXPECT_NE(slurp(sidecar).find(std::string(40, 'a')), std::string::npos);
}

TEST_F(ReviewBody, StatusEditsAndTheirRefusals) {
  annotate("first paragraph");
  const auto keep = annotate("Run the tool", NoteAction::keep);

  EXPECT_TRUE(body::accept_note(doc.string(), "a1"));
  EXPECT_EQ(body::review_notes(doc.string(), kText)->notes[0].status,
            quarnel::ffi::NoteStatus::accepted);

  EXPECT_TRUE(body::reopen_note(doc.string(), "a1", "   "));
  auto notes = body::review_notes(doc.string(), kText);
  EXPECT_EQ(notes->notes[0].status, quarnel::ffi::NoteStatus::open);
  // A blank reply reopens the accepted note but adds no empty entry to its thread.
  EXPECT_TRUE(notes->notes[0].thread.empty());

  // A keep note is refused before its empty summary is looked at.
  const auto keep_refused = body::resolve_note(doc.string(), keep, "");
  ASSERT_FALSE(keep_refused);
  EXPECT_EQ(
      keep_refused.error(),
      (quarnel::ffi::QuarnelStudioError{
          Case::Review, keep + " is a Keep note: it protects a passage and is never resolved"}));
  const auto no_summary = body::resolve_note(doc.string(), "a1", " \n ");
  ASSERT_FALSE(no_summary);
  EXPECT_EQ(no_summary.error().message, "summary is required: one line on what changed");

  EXPECT_TRUE(body::resolve_note(doc.string(), "a1", "  fixed it "));
  notes = body::review_notes(doc.string(), kText);
  // Resolving leads to addressed, not accepted; the summary becomes a trimmed thread entry marked
  // as coming from the agent.
  EXPECT_EQ(notes->notes[0].status, quarnel::ffi::NoteStatus::addressed);
  ASSERT_EQ(notes->notes[0].thread.size(), 1u);
  EXPECT_TRUE(notes->notes[0].thread[0].fromAgent);
  EXPECT_EQ(notes->notes[0].thread[0].text, "fixed it");

  // Deleting every note keeps the file for its tombstones.
  EXPECT_TRUE(body::delete_note(doc.string(), "a1"));
  EXPECT_TRUE(body::delete_note(doc.string(), keep));
  EXPECT_TRUE(fs::exists(sidecar));
  EXPECT_TRUE(body::review_notes(doc.string(), kText)->notes.empty());
}

TEST_F(ReviewBody, AnInstructionAloneMakesTheFileAndClearingItRemovesIt) {
  EXPECT_TRUE(body::set_review_instruction(doc.string(), "  Be brief.  "));
  ASSERT_TRUE(fs::exists(sidecar));
  EXPECT_EQ(body::review_notes(doc.string(), kText)->instruction, "Be brief.");
  EXPECT_TRUE(body::set_review_instruction(doc.string(), ""));
  // With no instruction and no notes ever made, there is nothing left to keep, so the file goes.
  // After deleted notes it stays, as the test above shows.
  EXPECT_FALSE(fs::exists(sidecar));
}

TEST_F(ReviewBody, ASidecarChangedBeforeTheWriteIsMerged) {
  int calls = 0;
  body::set_before_save_hook([&] {
    // True on the first call alone. The first save attempt finds a sidecar that wasn't there when
    // it read; the second call writes nothing, so that attempt goes through.
    if (calls++ == 0)
      std::ofstream(sidecar, std::ios::binary) << other_writer("From the other writer.");
  });
  const auto id = annotate("first paragraph");
  EXPECT_EQ(calls, 2);  // one conflict, then the save
  const auto notes = body::review_notes(doc.string(), kText);
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->instruction, "From the other writer.");
  ASSERT_EQ(notes->notes.size(), 1u);
  EXPECT_EQ(notes->notes[0].id, id);
}

TEST_F(ReviewBody, ThreeChangesGiveSyncBusyAndKeepTheOtherWritersBytes) {
  int calls = 0;
  std::string last;
  body::set_before_save_hook([&] {
    // The text differs from call to call ("version 1", "version 2", "version 3"), so each attempt
    // meets bytes it has not read.
    last = other_writer("version " + std::to_string(++calls));
    std::ofstream(sidecar, std::ios::binary) << last;
  });
  const auto r = body::annotate(doc.string(), kText, NoteKind::text, NoteAction::fix, "n",
                                "first paragraph", 3, 3, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            (quarnel::ffi::QuarnelStudioError{
                Case::SyncBusy, "the review notes kept changing while saving; try again"}));
  EXPECT_EQ(calls, 3);
  // The last bytes are those of "version 3": giving up must not overwrite the other writer.
  EXPECT_EQ(slurp(sidecar), last);
}

TEST_F(ReviewBody, AnnotateReturnsTheIdTheNoteHasInTheSavedFile) {
  // The other writer added its own a1 meanwhile: ours is saved under another id.
  quarnel::testing::Scratch elsewhere;
  const auto other_doc = elsewhere.write("guide.md", kText);
  // Annotating the same text in a second folder yields a genuine a1, which collides with the id
  // our note would get.
  ASSERT_TRUE(body::annotate(other_doc.string(), kText, NoteKind::text, NoteAction::question,
                             "theirs", "Run the tool", 7, 7, std::nullopt));
  const std::string theirs = slurp(elsewhere.root() / "guide.review.md");
  int calls = 0;
  body::set_before_save_hook([&] {
    if (calls++ == 0) std::ofstream(sidecar, std::ios::binary) << theirs;
  });
  const auto id = annotate("first paragraph", NoteAction::fix, "ours");
  const auto notes = body::review_notes(doc.string(), kText);
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->notes.size(), 2u);
  for (const auto& n : notes->notes) {
    // The note is found by its text, because its id is the very thing in question: it may no
    // longer be a1 after the merge.
    if (n.note == "ours") {
      EXPECT_EQ(n.id, id);
    }
  }
}

TEST_F(ReviewBody, ASymlinkedSidecarIsNeverWrittenThrough) {
  // The link's target is a valid sidecar, so the refusal comes from the link and not from the
  // content.
  const std::string kept = other_writer("do not touch");
  const auto target = dir.write("elsewhere.md", kept);
  fs::create_symlink(target, sidecar);
  const auto r = body::set_review_instruction(doc.string(), "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Case::Io);
  EXPECT_EQ(r.error().message,
            "review notes I/O: " + sidecar.string() + " is a link; refusing to write through it");
  EXPECT_EQ(slurp(target), kept);
  // The link itself must also remain; replacing it with a regular file would count as writing too.
  EXPECT_TRUE(fs::is_symlink(sidecar));
}

TEST_F(ReviewBody, BrokenSidecarsFailByTheirClass) {
  struct Row {
    std::string bytes;
    Case kind;
    std::string prefix;
  } const rows[] = {
      {"\xFF\xFE not text", Case::Format, "review notes format: not valid UTF-8"},
      {"no front matter at all\n", Case::Format, "review notes format: "},
      {"---\nqnview_review: 99\n---\n", Case::NeedsUpdate,
       "these review notes were saved by a newer version of Quarnel Studio (format 99)"},
  };
  for (const auto& row : rows) {
    std::ofstream(sidecar, std::ios::binary) << row.bytes;
    const auto r = body::accept_note(doc.string(), "a1");
    ASSERT_FALSE(r) << row.bytes;
    EXPECT_EQ(r.error().kind, row.kind) << r.error().message;
    // rfind with position 0 tests for a prefix, so the rest of the message, which can depend on
    // the parser, is left open.
    EXPECT_EQ(r.error().message.rfind(row.prefix, 0), 0u) << r.error().message;
    EXPECT_EQ(slurp(sidecar), row.bytes);
    EXPECT_EQ(body::review_notes(doc.string(), kText).error().kind, row.kind);
  }
  // The file still holds the last row's bytes. Reading the raw text works even where the parsed
  // readings refuse the format.
  EXPECT_EQ(body::review_sidecar_text(doc.string()), "---\nqnview_review: 99\n---\n");
}

// Root is never denied: the check runs as nobody, through the test binary itself.
TEST_F(ReviewBody, ADeniedWriteIsNoAccess) {
  // As in the reading history's access test, the body runs again as nobody. The child's fixture
  // makes a scratch folder of its own, but the edit goes to the parent's document, whose path is
  // in the variable.
  if (const char* target = std::getenv("QNV_REVIEW_NOACCESS_DOC")) {
    const auto r = body::set_review_instruction(target, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (quarnel::ffi::QuarnelStudioError{Case::NoAccess,
                                                           "review notes I/O: Permission denied"}));
    return;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to nobody";
  ::chmod(dir.root().c_str(), 0755);
  ::chmod(doc.c_str(), 0644);
  // By now nobody can enter the folder and read the document but can't create a file beside it, so
  // the denial comes from the write.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string cmd = "QNV_REVIEW_NOACCESS_DOC='" + doc.string() +
                          "' setpriv --reuid=nobody --regid=nogroup --clear-groups '" + self +
                          "' --gtest_filter=ReviewBody.ADeniedWriteIsNoAccess >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_FALSE(fs::exists(sidecar));
}

TEST(ReviewTextBody, MergeReviewText) {
  const std::string a = other_writer("first");
  // Two blank texts count as two empty reviews, and their merge is what an empty review writes.
  EXPECT_EQ(body::merge_review_text("  \n", ""), quarnel::review::Review{}.to_markdown());
  const auto merged = body::merge_review_text(a, " ");
  ASSERT_TRUE(merged);
  EXPECT_NE(merged->find("first"), std::string::npos);
  const auto bad = body::merge_review_text(a, "not a sidecar\n");
  ASSERT_FALSE(bad);
  // Blank text passes as empty, but other text without a sidecar's structure is an error even when
  // the first side is good.
  EXPECT_EQ(bad.error().kind, Case::Format);
}

TEST(ReviewTextBody, SpeechQuoteAndSpokenNoteAreTheCoreAnswers) {
  EXPECT_EQ(body::speech_quote(kText, std::nullopt, 3, 3),
            quarnel::review::anchor::text_at_lines(kText, 3, 3, {}));
  const auto spoken = body::spoken_note("fix the typo here");
  ASSERT_TRUE(spoken);
  const auto want = quarnel::review::spoken_note("fix the typo here");
  EXPECT_EQ(spoken->note, want.note);
  // The interface's actions start at 1 and the core's at 0, hence the minus one.
  EXPECT_EQ(static_cast<int>(spoken->action) - 1, static_cast<int>(want.action));
  EXPECT_EQ(spoken->action, NoteAction::fix);
}

}  // namespace
