// Sending a copy, refreshing it from its origin, and the file sync under both.
#include "quarnel/sent/send.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "quarnel/sent/list.hpp"
#include "quarnel/sent/manifest.hpp"
#include "quarnel/sent/sync.hpp"
#include "sent_fixture.hpp"

namespace quarnel::sent {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would find a match forever.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

struct SendFixture : ::testing::Test {
  TempDir origin_dir, dest_dir;
  fs::path origin = origin_dir.path(), dest = dest_dir.path();

  // On failure the test is marked as failed and an empty path returned, so the caller goes on
  // without using a value that is not there.
  fs::path send(const fs::path& what) {
    auto copy = send_copy(what, dest, "");
    EXPECT_TRUE(copy) << copy.error().message();
    return copy ? *copy : fs::path();
  }
  std::string send_error(const fs::path& what) {
    auto copy = send_copy(what, dest, "");
    return copy ? "sent " + copy->string() : copy.error().message();
  }
  // A refresh whose origin is missing still counts as a success here, so tests must look at the
  // result's fields for it.
  SentRefresh refresh(const fs::path& copy, const fs::path& from) {
    auto r = refresh_copy(copy, from);
    EXPECT_TRUE(r) << r.error().message();
    return r ? *r : SentRefresh{};
  }
};

TEST(Fingerprint, FnvOneA) {
  // No bytes leave the 64-bit FNV-1a start value unchanged, written as 16 hex digits. The second
  // value shows one round of xor and multiply.
  EXPECT_EQ(fingerprint(""), "cbf29ce484222325");
  EXPECT_EQ(fingerprint("a"), "af63dc4c8601ec8c");
}

TEST_F(SendFixture, ADocumentCopyHoldsItsFilesNotesAndAGoldenManifest) {
  const std::string text = "# Notes\n\n![](images/a.png)\n";
  testing::write(origin / "notes.md", text);
  testing::write(origin / "images/a.png", "a");
  testing::write(origin / "notes.review.md", testing::sidecar_with("notes.md", {"remember"}));
  testing::write(origin / "other.png", "unreferenced");

  auto copy = send_copy(origin / "notes.md", dest, "Ym9va21hcms=");
  ASSERT_TRUE(copy) << copy.error().message();
  EXPECT_EQ(*copy, dest / "notes");
  // The manifest's entry is taken from the listing itself, because its text holds the time and is
  // compared further down. Naming every entry also shows that the unreferenced other.png was not
  // sent.
  EXPECT_EQ(
      testing::listing(*copy),
      (std::map<std::string, std::string>{
          {".qnv-sent.json", testing::listing(*copy)[".qnv-sent.json"]},
          {"images", "folder"},
          {"images/a.png", "file " + fingerprint("a")},
          {"notes.md", "file " + fingerprint(text)},
          {"notes.review.md", "file " + fingerprint(testing::read(origin / "notes.review.md"))}}));
  auto m = SentManifest::read(*copy);
  ASSERT_TRUE(m);
  // A first send records one moment for both times, so a single value can fill in the expected
  // text.
  EXPECT_EQ(m->sent_at, m->refreshed_at);
  std::string golden =
      testing::read(fs::path(QUARNEL_SOURCE_DIR) / "core/sent/tests/fixtures/notes.manifest.json");
  // The path, time and fingerprint differ from run to run, so the stored text has marks in their
  // place. They must be filled in before the comparison, which is byte for byte.
  replace_all(golden, "@ORIGIN@", (origin / "notes.md").string());
  replace_all(golden, "@NOW@", std::to_string(m->sent_at));
  replace_all(golden, "@DOC@", fingerprint(text));
  EXPECT_EQ(testing::read(*copy / ".qnv-sent.json"), golden);

  // The plain name is taken by the first copy, and numbering then starts at 2.
  EXPECT_EQ(send(origin / "notes.md"), dest / "notes 2");
  EXPECT_EQ(send(origin / "notes.md"), dest / "notes 3");
}

TEST_F(SendFixture, CopyNamesDropLeadingDotsAndTheLastExtension) {
  testing::write(origin / ".drafts/a.md", "a");
  testing::write(origin / ".../b.md", "b");
  testing::write(origin / "docs/.md", "c");
  testing::write(origin / "docs/report.tar.md", "d");
  EXPECT_EQ(send(origin / ".drafts"), dest / "drafts");
  // Only dots, so nothing is left of the name and the fallback "copy" is used.
  EXPECT_EQ(send(origin / "..."), dest / "copy");
  // The leading dot goes first, so "md" is the name that remains and not an extension to be cut.
  EXPECT_EQ(send(origin / "docs/.md"), dest / "md");
  // Only the last extension is dropped, so "report.tar.md" gives "report.tar".
  EXPECT_EQ(send(origin / "docs/report.tar.md"), dest / "report.tar");
  EXPECT_EQ(copy_name(""), "copy");
  // Dots and spaces inside the name stay; only the leading dots are removed.
  EXPECT_EQ(copy_name("..a. b"), "a. b");
}

TEST_F(SendFixture, AFolderIsNotSentIntoItself) {
  testing::write(origin / "folder/a.md", "a");
  fs::create_directories(origin / "folder/sub/dest");
  // The destination is tried as the folder itself and as a folder two levels below it, as either
  // would put the copy inside what is being copied.
  for (const char* into : {"folder", "folder/sub/dest"}) {
    auto copy = send_copy(origin / "folder", origin / into, "");
    ASSERT_FALSE(copy) << into;
    EXPECT_EQ(copy.error().message(), "cannot send a folder into itself");
    EXPECT_EQ(classify(copy.error()), util::failure::Failure::Refused);
  }
  // The parent folder is allowed, since the copy then lands beside the folder and not in it.
  EXPECT_TRUE(send_copy(origin / "folder", origin, ""));
}

TEST_F(SendFixture, AFailedSendLeavesNoFolderBehind) {
  fs::create_directory(origin / "empty");
  // A folder without documents is refused, and the destination must not keep a half-made copy.
  EXPECT_EQ(send_error(origin / "empty"), "no document to send");
  EXPECT_TRUE(fs::is_empty(dest));
  // Only the first four characters of the system's own error text are compared.
  EXPECT_EQ(send_error(origin / "missing.md").substr(0, 4), "No s");
  EXPECT_EQ(send_copy(origin / "empty", dest / "missing", "").error().kind, SentError::Kind::Io);
}

TEST_F(SendFixture, AnUnchangedRefreshWritesNothing) {
  testing::write(origin / "guide/a.md", "![](img/p.png)");
  testing::write(origin / "guide/b.md", "b");
  testing::write(origin / "guide/img/p.png", "p");
  testing::write(origin / "guide/a.review.md", testing::sidecar_with("a.md", {"x"}));
  const fs::path copy = send(origin / "guide");
  const auto before = testing::listing(copy, true);
  const auto origin_before = testing::listing(origin, true);
  ::usleep(20000);
  // The short sleep before this gives a rewritten file a later modification time than the first
  // send did.
  const SentRefresh r = refresh(copy, origin / "guide");
  EXPECT_TRUE(r.updated.empty());
  EXPECT_TRUE(r.removed.empty());
  EXPECT_TRUE(r.notes_merged.empty());
  EXPECT_EQ(testing::listing(copy, true), before);
  // The review store's lock file beside a sidecar is the one thing a refresh may add there.
  auto origin_after = testing::listing(origin, true);
  // The sidecar is opened through the review store, which may leave this lock file at the origin,
  // so it is taken out before comparing.
  origin_after.erase("guide/.a.review.md.lock");
  EXPECT_EQ(origin_after, origin_before);
}

TEST_F(SendFixture, RefreshCopiesChangesAndDeletesWhatLeft) {
  testing::write(origin / "guide/a.md", "![](img/deep/p.png) ![](q.png)");
  testing::write(origin / "guide/img/deep/p.png", "p");
  testing::write(origin / "guide/q.png", "q");
  const fs::path copy = send(origin / "guide");
  auto sent = SentManifest::read(copy);
  ASSERT_TRUE(sent);

  testing::write(origin / "guide/a.md", "no images now");
  // Both images still exist at the origin. They leave the copy because no document references them
  // any more, not because they were deleted.
  SentRefresh r = refresh(copy, origin / "guide");
  EXPECT_EQ(r.updated, std::vector<std::string>{"a.md"});
  EXPECT_EQ(r.removed, (std::vector<std::string>{"img/deep/p.png", "q.png"}));
  // Removing img/deep/p.png also clears the folders it leaves empty, "img/deep" and then "img".
  EXPECT_FALSE(fs::exists(copy / "img"));
  EXPECT_EQ(testing::read(copy / "a.md"), "no images now");
  auto after = SentManifest::read(copy);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->files.size(), 1u);
  // A refresh keeps the time of the first send.
  EXPECT_EQ(after->sent_at, sent->sent_at);

  // The copy itself stays, even with nothing left in it.
  fs::remove(origin / "guide/a.md");
  // With no document left at the origin the refresh is an error, in contrast to a missing origin,
  // which is a success with a flag.
  auto empty = refresh_copy(copy, origin / "guide");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "no document to send");
  EXPECT_TRUE(fs::is_directory(copy));
}

TEST_F(SendFixture, AMissingOriginChangesNothing) {
  testing::write(origin / "guide/a.md", "a");
  const fs::path copy = send(origin / "guide");
  const auto before = testing::listing(copy, true);
  fs::remove_all(origin / "guide");
  const SentRefresh r = refresh(copy, origin / "guide");
  // The origin being away is reported through the flag, and the copy stays as it was with nothing
  // counted as removed.
  EXPECT_TRUE(r.origin_missing);
  EXPECT_TRUE(r.updated.empty() && r.removed.empty() && r.notes_merged.empty() &&
              r.note_errors.empty());
  EXPECT_EQ(testing::listing(copy, true), before);
}

TEST_F(SendFixture, ManifestAndKindFaultsComeFirst) {
  testing::write(origin / "guide/a.md", "a");
  testing::write(origin / "doc.md", "d");
  const fs::path folder_copy = send(origin / "guide");
  const fs::path doc_copy = send(origin / "doc.md");
  // The manifest records whether a folder or a document was sent, and an original of the other
  // kind is refused in both directions.
  auto wrong = refresh_copy(folder_copy, origin / "doc.md");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message(), "the copy is of a folder, but the original is a document");
  EXPECT_EQ(refresh_copy(doc_copy, origin / "guide").error().message(),
            "the copy is of a document, but the original is a folder");

  std::string text = testing::read(folder_copy / ".qnv-sent.json");
  // The replaced text is 12 characters long, so only the version number changes.
  text.replace(text.find("\"version\": 1"), 12, "\"version\": 2");
  testing::write(folder_copy / ".qnv-sent.json", text);
  // The origin does not exist either, yet the newer version is reported, so the manifest is read
  // before the origin is looked for.
  auto newer = refresh_copy(folder_copy, origin / "gone");
  ASSERT_FALSE(newer);
  EXPECT_EQ(classify(newer.error()), util::failure::Failure::NeedsUpdate);
  EXPECT_EQ(count_newer_sent(dest), 1u);
}

TEST_F(SendFixture, ARenamedOriginDocumentKeepsTheCopysName) {
  // new.md does not exist, so this copy holds only its document.
  testing::write(origin / "old.md", "![](new.md)");
  const fs::path copy = send(origin / "old.md");
  fs::rename(origin / "old.md", origin / "renamed.md");
  // The renamed document now references a file called old.md, the very name the document has in
  // the copy.
  testing::write(origin / "renamed.md", "![](old.md)");
  testing::write(origin / "old.md", "an image now");
  SentRefresh r = refresh(copy, origin / "renamed.md");
  // The document is written under the name recorded in the manifest. The referenced old.md would
  // land on the same path, so it is left out and one file remains.
  EXPECT_EQ(r.updated, std::vector<std::string>{"old.md"});
  EXPECT_EQ(testing::read(copy / "old.md"), "![](old.md)");
  auto m = SentManifest::read(copy);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->files.size(), 1u);
  EXPECT_EQ(m->document, "old.md");
}

TEST_F(SendFixture, AFileKnownByAnotherNameOfTheSameInodeStays) {
  testing::write(origin / "doc.md", "![](pic.png)");
  testing::write(origin / "pic.png", "p");
  const fs::path copy = send(origin / "doc.md");
  // What a volume that ignores case shows after Pic.png was renamed pic.png.
  fs::create_hard_link(copy / "pic.png", copy / "Pic.png");
  auto m = SentManifest::read(copy);
  ASSERT_TRUE(m);
  // The manifest now lists a name the plan does not have, which would normally be deleted from the
  // copy. Both names are one file, so on a volume that ignores case the deletion would take
  // pic.png with it.
  m->files.push_back(SentFile{"Pic.png", fingerprint("p"), false, {}});
  ASSERT_TRUE(m->write(copy));
  SentRefresh r = refresh(copy, origin / "doc.md");
  EXPECT_TRUE(r.removed.empty());
  EXPECT_TRUE(fs::exists(copy / "Pic.png"));
}

TEST_F(SendFixture, SyncRewritesLinksAndTrustsTheRecordedFingerprint) {
  TempDir outside;
  testing::write(outside / "target", "outside");
  testing::write(origin / "doc.md", "![](p.png)");
  testing::write(origin / "p.png", "pp");
  const fs::path copy = send(origin / "doc.md");
  fs::remove(copy / "p.png");
  // A write through this link would change a file outside the copy. The sync has to put a regular
  // file in its place, which is why p.png is updated although its source did not change.
  fs::create_symlink(outside / "target", copy / "p.png");
  // "![](p.png)" is ten bytes long, and so is this text.
  testing::write(copy / "doc.md", "XXXXXXXXXX");  // same size as the source, other bytes
  SentRefresh r = refresh(copy, origin / "doc.md");
  EXPECT_EQ(r.updated, std::vector<std::string>{"p.png"});
  EXPECT_FALSE(fs::is_symlink(copy / "p.png"));
  EXPECT_EQ(testing::read(copy / "p.png"), "pp");
  EXPECT_EQ(testing::read(outside / "target"), "outside");
  // The source still matches the fingerprint in the manifest, so the document is not written again
  // and the edit in the copy stays.
  EXPECT_EQ(testing::read(copy / "doc.md"), "XXXXXXXXXX");
}

TEST_F(SendFixture, AFolderRefreshPassesOverADocumentWhoseNotesFail) {
  testing::write(origin / "guide/a.md", "a");
  const fs::path copy = send(origin / "guide");
  auto before = SentManifest::read(copy);
  ASSERT_TRUE(before);
  TempDir outside;
  testing::write(outside / "x.review.md", testing::sidecar_with("a.md", {"x"}));
  // A linked sidecar in the copy makes the merge of this document's notes fail.
  fs::create_symlink(outside / "x.review.md", copy / "a.review.md");
  testing::write(origin / "guide/a.md", "changed");
  SentRefresh r = refresh(copy, origin / "guide");
  EXPECT_EQ(r.note_errors, std::vector<std::string>{"a.review.md: not a regular file"});
  // The document is passed over as a whole: its changed text is not copied either. Its old entry
  // stays in the manifest, so it still differs from the origin at the next refresh.
  EXPECT_TRUE(r.updated.empty());
  EXPECT_EQ(testing::read(copy / "a.md"), "a");
  auto after = SentManifest::read(copy);
  ASSERT_TRUE(after);
  EXPECT_TRUE(same_files(after->files, before->files));

  // A copy of one document fails instead.
  testing::write(origin / "doc.md", "d");
  const fs::path doc_copy = send(origin / "doc.md");
  fs::create_symlink(outside / "x.review.md", doc_copy / "doc.review.md");
  // With a single document there is nothing else to refresh, so the failure of its notes is the
  // result of the call and not an entry in note_errors.
  EXPECT_EQ(refresh_copy(doc_copy, origin / "doc.md").error().message(),
            "doc.review.md: not a regular file");
}

TEST_F(SendFixture, NotesTravelBothWaysOnRefresh) {
  testing::write(origin / "doc.md", "d");
  testing::write(origin / "doc.review.md", testing::sidecar_with("doc.md", {"home"}));
  const fs::path copy = send(origin / "doc.md");
  auto r = review::Review::parse(testing::read(copy / "doc.review.md"));
  ASSERT_TRUE(r);
  r->add(review::AnnotationKind::Text, review::Action::Fix, "away",
         review::anchor::Anchor{"d", "", "", {}, "", 1, 1}, 1'700'000'500);
  // The first note is "home", which came with the send. The copy now has one new note and one
  // deletion to carry back.
  ASSERT_TRUE(r->remove(r->notes[0].id, review::now_seconds()));
  testing::write(copy / "doc.review.md", r->to_markdown());
  SentRefresh done = refresh(copy, origin / "doc.md");
  // The merged notes are reported under the document's name, not the sidecar's.
  EXPECT_EQ(done.notes_merged, std::vector<std::string>{"doc.md"});
  EXPECT_EQ(testing::note_texts(testing::read(origin / "doc.review.md")),
            std::vector<std::string>{"away"});
  // After the merge both sidecars hold the same bytes, so the next refresh has nothing to
  // exchange.
  EXPECT_EQ(testing::read(origin / "doc.review.md"), testing::read(copy / "doc.review.md"));
}

}  // namespace
}  // namespace quarnel::sent
