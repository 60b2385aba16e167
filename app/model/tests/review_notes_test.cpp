/*
 * Drives the document model's review notes from a test body, with core hooks standing in for the
 * notes backend and a recording preview catching what the model shows. A test opens a document,
 * sets the hooks it needs, starts a load, save or change, and waits for its callback before
 * reading the preview, the model's observable values and the log. The hooks also stand for
 * refusals and slow reads, so the tests cover order of arrival, lost access and unreadable notes
 * as well as success. Hooks capture test locals by reference, so each operation has to finish
 * before its test returns.
 */
#include <sys/stat.h>

#include "model_fixture.hpp"
#include "quarnel/app/defaults_keys.hpp"

namespace quarnel::app::model {
namespace {

using testing::Latch;
using testing::ModelFixture;

// Makes a one-line note: start and end get the same number. Other fields keep their defaults, so
// tests tell notes apart by id.
core_api::Note note(std::string id, std::uint64_t line = 1) {
  core_api::Note n;
  n.id = std::move(id);
  n.start_line = n.end_line = line;
  return n;
}

struct ReviewNotesTest : ModelFixture {
  // Each save in a test sends this same request, so a second save differs from the first in the
  // model's state and not in its input.
  NoteRequest request{"r1", core_api::NoteKind::text, "quoted", 2, 3, {}};

  // Turns the callback-style save into a plain bool. The callback writes into a local, so the wait
  // must last until it has run. It captures d by value because the lambda that received d has
  // already returned when a late answer comes.
  bool save(std::string text = "a note") {
    bool saved = false;
    await([&](Done d) {
      model->save_note(request, core_api::NoteAction::fix, std::move(text), [&saved, d](bool ok) {
        saved = ok;
        d();
      });
    });
    return saved;
  }
};

using model_ReviewNotesTest = ReviewNotesTest;

// Two loads overlap and the older one finishes last. Both callers still get their callbacks, but
// the older result must not replace the newer one on the preview.
TEST_F(model_ReviewNotesTest, OfTwoQuickLoadsOnlyTheSecondReachesThePreview) {
  open("text");
  // Holds the first read inside the core until the second load is complete, which makes the late
  // arrival certain instead of a matter of timing.
  Latch first_may_finish;
  std::atomic<int> reads{0};
  core.on_review_notes = [&](const std::string&,
                             const std::string&) -> core_api::CoreResult<core_api::ReviewNotes> {
    // The increment hands each read its own number, 0 for the blocked one and 1 for the quick one.
    // The counter is atomic because the test polls it while a read is still waiting in the hook.
    const int n = reads++;
    if (n == 0) {
      first_may_finish.wait();
      return core_api::ReviewNotes{"first", {note("old")}};
    }
    return core_api::ReviewNotes{"second", {note("new")}};
  };
  bool first = false, second = false;
  model->load_notes([&] { first = true; });
  // The first read must have taken number 0 before the second load starts. Otherwise the second
  // could take the blocking branch, and waiting for it below would never end.
  wait_for([&] { return reads.load() == 1; });
  model->load_notes([&] { second = true; });
  wait_for([&] { return second; });
  first_may_finish.open();
  wait_for([&] { return first; });
  // Checked after both callbacks have run, so one entry here means the stale result was dropped
  // and not merely still on its way.
  ASSERT_EQ(preview->notes_shown.size(), 1u);
  EXPECT_EQ(preview->notes_shown[0][0].id, "new");
  EXPECT_EQ(preview->instruction_text, "second");
  EXPECT_EQ(preview->count("show"), 1u);
}

// A load may replace the instruction text, but not when the loaded text equals what the preview
// already counts as saved or as being written. In that case the difference on screen is the user's
// own typing, and replacing it would lose it.
TEST_F(model_ReviewNotesTest, TheInstructionBeingEditedIsLeftAloneWhenTheLoadedOneIsAlreadySaved) {
  open("text");
  core.on_review_notes = [](const std::string&,
                            const std::string&) -> core_api::CoreResult<core_api::ReviewNotes> {
    return core_api::ReviewNotes{"saved", {}};
  };
  preview->saved_instruction_text = "saved";
  preview->instruction_text = "being edited";
  await([&](Done d) { model->load_notes(d); });
  EXPECT_EQ(preview->instruction_text, "being edited");
  // Second case: the last saved text no longer matches, but a write of the loaded text is in
  // flight. That match alone must protect the edit too.
  preview->saved_instruction_text = "older";
  preview->in_flight = "saved";
  await([&](Done d) { model->load_notes(d); });
  EXPECT_EQ(preview->instruction_text, "being edited");
}

// An id listed among the preview's repository ids is refused with an error the user can read.
TEST_F(model_ReviewNotesTest, ARepositoryNoteIsNotChanged) {
  open("text");
  preview->repository_ids = {"repository:n1"};
  std::optional<NoteChangeError> error;
  await([&](Done d) {
    model->change_note({NoteChange::Kind::accept, "repository:n1", {}},
                       [&, d](std::optional<NoteChangeError> e) {
                         error = e;
                         d();
                       });
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->description(), "This note is from the repository, so it can't be changed here.");
  // Zero calls of both kinds show that the refusal comes before the core is asked, and that no
  // reload follows a change that did not happen.
  EXPECT_EQ(core.count("acceptNote"), 0u);
  EXPECT_EQ(core.count("reviewNotes"), 0u);
}

// Follows a save that has no folder access: it fails, the note is kept and access is asked for.
// Granting access then writes the kept note without the user entering it again.
TEST_F(model_ReviewNotesTest, ARefusedSaveIsWrittenOnceAfterAccessIsGranted) {
  bool granted = false;
  // Reads the flag by reference, so setting it later changes the answer of the same hook, as a
  // grant in the middle of a session would.
  services.folder_covering = [&](const files::Url& target,
                                 const files::Url&) -> std::optional<files::Url> {
    if (!granted) return std::nullopt;
    return target;
  };
  open("text");
  int written = 0;
  core.on_annotate = [&](auto&&...) -> core_api::CoreResult<std::string> {
    ++written;
    return std::string("id");
  };
  EXPECT_FALSE(save());
  EXPECT_TRUE(model->needs_write_access().peek());
  ASSERT_TRUE(model->unsaved_note().peek());
  EXPECT_EQ(model->unsaved_note().peek()->note, "a note");
  // The model stops before calling the core, so the single write counted further down is the retry
  // and not a repeat of a first attempt.
  EXPECT_EQ(written, 0);
  granted = true;
  preview->loaded = true;
  await([&](Done d) { model->access_granted(d); });
  EXPECT_EQ(written, 1);
  EXPECT_FALSE(model->needs_write_access().peek());
  // The kept note is cleared once written; if it stayed, a further grant could write it a second
  // time.
  EXPECT_FALSE(model->unsaved_note().peek());
  EXPECT_EQ(preview->count("reloadImages"), 1u);
  EXPECT_EQ(preview->count("showNotes"), 1u);
}

// The folder lookup succeeds here, so asking for access again could not help. A no_access error
// from the core is then reported as an ordinary failure, with its message shown and logged.
TEST_F(model_ReviewNotesTest, ARefusalInsideAGrantedFolderIsAPlainFailure) {
  services.folder_covering = [](const files::Url& target,
                                const files::Url&) -> std::optional<files::Url> { return target; };
  open("text");
  core.on_annotate = [](auto&&...) -> core_api::CoreResult<std::string> {
    return std::unexpected(
        core_api::CoreError{core_api::CoreErrorKind::no_access, "Read-only file system"});
  };
  EXPECT_FALSE(save());
  EXPECT_FALSE(model->needs_write_access().peek());
  EXPECT_EQ(model->note_save_error().peek(), "Read-only file system");
  EXPECT_EQ(log.count("notes: the notes were not saved: Read-only file system"), 1u);
}

// A count of zero gives no notice and does not withdraw one already given. The subscription starts
// after the first zero, so the single wake belongs to the call with 2.
TEST_F(model_ReviewNotesTest, TwoKeptCopiesGiveTheNoticeOnce) {
  open("text");
  model->report_kept_conflicts(0);
  EXPECT_FALSE(model->notes_notice().peek());
  int woken = 0;
  auto s = model->notes_notice().subscribe([&] { ++woken; });
  model->report_kept_conflicts(2);
  model->report_kept_conflicts(0);
  EXPECT_EQ(woken, 1);
  EXPECT_EQ(
      model->notes_notice().peek(),
      "A conflicting copy of the notes couldn't be read and was kept; open the notes file in Files to check.");
}

// The core suggests the same repository after each save, so it is the model that must remember
// having offered it. The memory has to survive a new model and a new defaults store.
TEST_F(model_ReviewNotesTest, TheIgnoreRuleIsOfferedOncePerRepositoryAlsoAfterARestart) {
  core.on_gitignore_suggestion = [](const std::string&) -> std::optional<std::string> {
    return std::string("/repo");
  };
  core.on_annotate = [](auto&&...) -> core_api::CoreResult<std::string> {
    return std::string("id");
  };
  open("text");
  EXPECT_TRUE(save());
  EXPECT_EQ(model->gitignore_root().peek(), "/repo");
  model->accept_gitignore_offer(std::nullopt);
  EXPECT_EQ(core.count("addReviewGitignore"), 1u);
  // Accepting clears the offer at once. The next save gets the same suggestion again, yet the
  // offer stays empty because the repository is already on the list.
  EXPECT_FALSE(model->gitignore_root().peek());
  EXPECT_TRUE(save());
  EXPECT_FALSE(model->gitignore_root().peek());
  // A later run reads the same defaults file.
  model.reset();
  // The list must be on disk before the next line, because the new store is built before the
  // assignment destroys the old one.
  ASSERT_TRUE(defaults->flush());
  defaults = std::make_unique<settings::DefaultsStore>(dir + "/defaults.json", main);
  open("text");
  EXPECT_TRUE(save());
  EXPECT_FALSE(model->gitignore_root().peek());
  EXPECT_EQ(defaults->strings(settings::defaults::key::gitignore_offered),
            std::vector<std::string>{"/repo"});
  model->accept_gitignore_offer(std::nullopt);  // nothing offered: nothing called
  EXPECT_EQ(core.count("addReviewGitignore"), 1u);
}

// For needs_update the core's message goes to the update notice, for loads and saves alike, and
// the notes list is shown empty.
TEST_F(model_ReviewNotesTest, ASidecarOfANewerFormatShowsTheUpdateNoticeAndRefusesWrites) {
  open("text");
  const std::string newer = "These notes were saved by a newer version of the format.";
  core.on_review_notes = [&](const std::string&,
                             const std::string&) -> core_api::CoreResult<core_api::ReviewNotes> {
    return std::unexpected(core_api::CoreError{core_api::CoreErrorKind::needs_update, newer});
  };
  core.on_annotate = [&](auto&&...) -> core_api::CoreResult<std::string> {
    return std::unexpected(core_api::CoreError{core_api::CoreErrorKind::needs_update, newer});
  };
  await([&](Done d) { model->load_notes(d); });
  ASSERT_EQ(preview->shown.size(), 1u);
  EXPECT_EQ(preview->shown[0].update_needed, newer);
  EXPECT_TRUE(preview->notes_shown[0].empty());
  // Acts as a user who closed the notice. A refused save has to bring it back, since the save
  // error stays empty and nothing else would explain the failure.
  preview->dismissed = true;
  EXPECT_FALSE(save());
  EXPECT_EQ(preview->update_needed, newer);
  EXPECT_FALSE(preview->dismissed);
  EXPECT_FALSE(model->note_save_error().peek());
}

// Unlike needs_update, a format error gives an empty list with no notice and no log line. The load
// still completes and still reaches the preview.
TEST_F(model_ReviewNotesTest, AnUnreadableSidecarShowsNoNotesSilently) {
  open("text");
  core.on_review_notes = [](const std::string&,
                            const std::string&) -> core_api::CoreResult<core_api::ReviewNotes> {
    return std::unexpected(core_api::CoreError{core_api::CoreErrorKind::format, "broken"});
  };
  await([&](Done d) { model->load_notes(d); });
  ASSERT_EQ(preview->notes_shown.size(), 1u);
  EXPECT_TRUE(preview->notes_shown[0].empty());
  EXPECT_EQ(preview->shown[0].update_needed, std::nullopt);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(model_ReviewNotesTest, WithoutAFileNothingIsWritten) {
  open("text", false);
  EXPECT_FALSE(save());
  // Starts with an error present, so the empty value checked below proves that the callback ran
  // and delivered no error.
  std::optional<NoteChangeError> error{NoteChangeError{}};
  await([&](Done d) {
    model->change_note({NoteChange::Kind::remove, "n", {}},
                       [&, d](std::optional<NoteChangeError> e) {
                         error = e;
                         d();
                       });
  });
  EXPECT_FALSE(error);
  // Two layers: the outer optional tells whether the callback ran, the inner expected tells how
  // the write ended. Both are needed to tell a failure from silence.
  std::optional<std::expected<void, NotesWriteFailure>> r;
  await([&](Done d) {
    // The write itself would succeed, so the failure can only come from the model finding no file
    // to write beside.
    model->write_notes<void>([](const std::string&) -> core_api::CoreResult<void> { return {}; },
                             [&, d](std::expected<void, NotesWriteFailure> x) {
                               r = x;
                               d();
                             });
  });
  ASSERT_TRUE(r && !*r);
  EXPECT_EQ(r->error().description(), "Notes can't be saved for this document.");
}

// A document in a mirror has two sets of notes: those beside the mirrored file, shown read-only
// under a prefixed id, and the user's own, kept under a separate folder. Saving must go to the
// second.
TEST_F(model_ReviewNotesTest, AMirroredDocumentShowsItsRepositoryNotesReadOnly) {
  const std::string notes_root = testing::fresh_folder("remote-notes");
  preview->in_mirror = [](const files::Url&) { return true; };
  services.mirror_containing = [&](const files::Url&) -> std::optional<MirrorNotes> {
    return MirrorNotes{notes_root + "/host/project/guide.md", std::nullopt,
                       core_api::ReadAtRecord{"main", "abc"}};
  };
  testing::write_file(dir + "/guide.review.md", "repository sidecar");
  core.on_review_notes = [&](const std::string& document,
                             const std::string&) -> core_api::CoreResult<core_api::ReviewNotes> {
    // Answers for the mirrored document alone. Any other path fails, as when the user has no notes
    // of their own yet, and that failure must not hide the repository's notes.
    if (document == path) return core_api::ReviewNotes{"", {note("n1"), note("n2")}};
    return std::unexpected(core_api::CoreError{core_api::CoreErrorKind::io, "no file"});
  };
  open("text");
  await([&](Done d) { model->load_notes(d); });
  ASSERT_EQ(preview->notes_shown.size(), 1u);
  ASSERT_EQ(preview->notes_shown[0].size(), 2u);
  EXPECT_EQ(preview->notes_shown[0][0].id, "repository:n1");
  EXPECT_EQ(preview->repository_ids, (std::set<std::string>{"repository:n1", "repository:n2"}));
  // Notes of its own go under the remote-notes folder, with where the copy was read.
  std::optional<core_api::ReadAtRecord> at;
  std::string written_to;
  // Spells out the whole parameter list, unlike the other hooks, because it needs the first
  // argument and the last.
  core.on_annotate =
      [&](const std::string& document, auto&&, auto, auto, auto&&, auto&&, auto, auto,
          const std::optional<core_api::ReadAtRecord>& r) -> core_api::CoreResult<std::string> {
    written_to = document;
    at = r;
    return std::string("id");
  };
  EXPECT_TRUE(save());
  EXPECT_EQ(written_to, notes_root + "/host/project/guide.md");
  ASSERT_TRUE(at);
  EXPECT_EQ(at->commit, "abc");
}

TEST_F(model_ReviewNotesTest, AThousandNotesOfALongDocumentReachThePreviewInOneCall) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "line " + std::to_string(i) + "\n";
  core_api::ReviewNotes many;
  for (int i = 0; i < 1000; ++i)
    many.notes.push_back(note("n" + std::to_string(i), static_cast<std::uint64_t>(i * 10 + 1)));
  core.on_review_notes = [&](const std::string&,
                             const std::string&) -> core_api::CoreResult<core_api::ReviewNotes> {
    return many;
  };
  open(text);
  render();
  ASSERT_EQ(preview->count("showNotes"), 1u);
  EXPECT_EQ(preview->notes_shown[0].size(), 1000u);
}

// Opening a document installs a writer on the preview, which can outlive the model. The writer
// must work while the model lives and answer false once it is gone.
TEST_F(model_ReviewNotesTest, TheInstalledInstructionWriterWritesThroughTheNotesWriter) {
  open("text");
  std::string written;
  core.on_set_review_instruction = [&](const std::string&,
                                       const std::string& i) -> core_api::CoreResult<void> {
    written = i;
    return {};
  };
  ASSERT_TRUE(preview->write_instruction);
  std::optional<bool> ok;
  preview->write_instruction("Check the numbers.", [&](bool b) { ok = b; });
  wait_for([&] { return ok.has_value(); });
  EXPECT_TRUE(*ok);
  EXPECT_EQ(written, "Check the numbers.");
  model.reset();
  // Clears the earlier true so that it can't pass for the new answer. There is no wait after the
  // next call: with the model gone the answer must come before the call returns, and an empty
  // optional would not equal false.
  ok.reset();
  preview->write_instruction("gone", [&](bool b) { ok = b; });
  EXPECT_EQ(ok, false);
}

}  // namespace
}  // namespace quarnel::app::model
