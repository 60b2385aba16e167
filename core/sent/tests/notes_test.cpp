// The review notes of a copy's document, merged with the origin's both ways.
#include "quarnel/sent/notes.hpp"

#include <gtest/gtest.h>

#include "quarnel/sent/sync.hpp"
#include "sent_fixture.hpp"

namespace quarnel::sent {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// An origin folder with notes/guide.md, and a copy of it.
struct NotesFixture : ::testing::Test {
  TempDir origin_dir, copy_dir;
  fs::path origin = origin_dir.path(), copy = copy_dir.path();
  fs::path document = origin / "notes/guide.md";
  fs::path origin_sidecar = origin / "notes/guide.review.md";
  fs::path copy_sidecar = copy / "notes/guide.review.md";
  // The document's path below both roots. The two sides must agree on it, as it also decides where
  // each sidecar lies.
  const std::string rel = "notes/guide.md";

  void SetUp() override {
    testing::write(document, "# Guide\n");
    testing::write(copy / rel, "# Guide\n");
  }
  // The hook is not part of the fixture, so it would stay set for later tests. Clearing it here
  // also covers a test that stops early at a failed assertion.
  void TearDown() override { detail::set_exchange_hook(nullptr); }

  // Runs the two steps in their order: merge_notes works out the result, then exchange_notes
  // writes it. An error from either step is passed on. An empty plan means the notes are not
  // exchanged, which counts as no change. The value tells whether the exchange changed anything.
  std::expected<bool, SentError> exchange() {
    auto plan = merge_notes(copy, origin, rel, document);
    if (!plan) return std::unexpected(plan.error());
    if (!*plan) return false;
    return exchange_notes(copy, origin, rel, document, std::move(**plan));
  }
};

TEST(SidecarRel, BesideTheDocument) {
  EXPECT_EQ(sidecar_rel("notes/guide.md"), "notes/guide.review.md");
  // The document's extension is replaced whatever it is, not only .md.
  EXPECT_EQ(sidecar_rel("guide.adoc"), "guide.review.md");
}

TEST_F(NotesFixture, NeitherSideHasNotes) {
  auto plan = merge_notes(copy, origin, rel, document);
  // Having no notes still gives a plan, one with nothing to write. An empty plan is kept for an
  // origin sidecar that must not be exchanged.
  ASSERT_TRUE(plan && *plan);
  EXPECT_FALSE((*plan)->copy_text);
  EXPECT_FALSE((*plan)->origin);
  EXPECT_FALSE((*plan)->write_copy);
  ASSERT_TRUE(exchange());
  EXPECT_EQ(*exchange(), false);
  EXPECT_FALSE(fs::exists(origin_sidecar));
  EXPECT_FALSE(fs::exists(copy_sidecar));
}

TEST_F(NotesFixture, NotesOfEitherSideReachTheOther) {
  testing::write(copy_sidecar, testing::sidecar_with("guide.md", {"from the copy"}));
  const std::string copy_before = testing::read(copy_sidecar);
  auto changed = exchange();
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_TRUE(*changed);
  EXPECT_EQ(testing::note_texts(testing::read(origin_sidecar)),
            std::vector<std::string>{"from the copy"});
  // Already what the merge gives: left as it was.
  EXPECT_EQ(testing::read(copy_sidecar), copy_before);

  // This overwrites the origin's sidecar with one that lacks "from the copy". The note comes back
  // all the same, because a note that is merely absent on one side does not count as deleted.
  testing::write(origin_sidecar, testing::sidecar_with("guide.md", {"from home"}, 1'700'000'100));
  ASSERT_TRUE(exchange());
  EXPECT_EQ(testing::note_texts(testing::read(copy_sidecar)),
            (std::vector<std::string>{"from the copy", "from home"}));
  EXPECT_EQ(testing::read(copy_sidecar), testing::read(origin_sidecar));
  // A second exchange finds both sides equal and reports no change, so repeated refreshes settle.
  EXPECT_EQ(*exchange(), false);
}

TEST_F(NotesFixture, ADeletionOnTheCopyTravelsHomeAsATombstone) {
  const std::string both = testing::sidecar_with("guide.md", {"keep", "drop"});
  testing::write(origin_sidecar, both);
  auto r = review::Review::parse(both);
  ASSERT_TRUE(r);
  // Removing leaves a tombstone with the current time. Without it the merge would see "drop" on
  // the origin only and bring it back.
  ASSERT_TRUE(r->remove(r->notes[1].id, review::now_seconds()));
  testing::write(copy_sidecar, r->to_markdown());
  ASSERT_TRUE(exchange());
  for (const auto& side : {origin_sidecar, copy_sidecar}) {
    auto after = review::Review::parse(testing::read(side));
    ASSERT_TRUE(after);
    EXPECT_EQ(testing::note_texts(testing::read(side)), std::vector<std::string>{"keep"});
    // The tombstone is kept on both sides, so a later merge still knows of the deletion.
    EXPECT_EQ(after->removed.size(), 1u);
  }
}

TEST_F(NotesFixture, SidecarsThatEndEmptyAreRemovedOnBothSides) {
  auto r = review::Review::parse(testing::sidecar_with("guide.md", {"old"}));
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->remove(r->notes[0].id, 10));  // a tombstone long past its lifetime
  testing::write(origin_sidecar, r->to_markdown());
  testing::write(copy_sidecar, r->to_markdown());
  // The only note is deleted and its tombstone has expired, so the merge has nothing left to keep,
  // and the files go instead of staying as empty sidecars.
  ASSERT_TRUE(exchange());
  EXPECT_FALSE(fs::exists(origin_sidecar));
  EXPECT_FALSE(fs::exists(copy_sidecar));
}

TEST_F(NotesFixture, AnOriginSidecarThatIsALinkIsNotExchangedButIsSentOnce) {
  testing::write(origin / "notes/real.review.md", testing::sidecar_with("guide.md", {"linked"}));
  fs::create_symlink(origin / "notes/real.review.md", origin_sidecar);
  testing::write(copy_sidecar, testing::sidecar_with("guide.md", {"copy"}));
  const auto before = testing::listing(origin);
  const std::string copy_before = testing::read(copy_sidecar);
  auto plan = merge_notes(copy, origin, rel, document);
  ASSERT_TRUE(plan);
  // No error and no plan: the exchange is skipped without a complaint, and both sides keep their
  // bytes.
  EXPECT_FALSE(*plan);
  EXPECT_EQ(testing::listing(origin), before);
  EXPECT_EQ(testing::read(copy_sidecar), copy_before);

  // Sending only reads, so a link whose target lies inside the sent folder may be followed here.
  auto sent = sidecar_to_send(origin, document);
  ASSERT_TRUE(sent);
  EXPECT_EQ(testing::note_texts(*sent), std::vector<std::string>{"linked"});

  // A link leading out of the sent folder is not sent either.
  TempDir outside;
  testing::write(outside / "x.review.md", testing::sidecar_with("guide.md", {"out"}));
  fs::remove(origin_sidecar);
  fs::create_symlink(outside / "x.review.md", origin_sidecar);
  EXPECT_FALSE(sidecar_to_send(origin, document));
}

TEST_F(NotesFixture, ACopySidecarThatIsALinkFails) {
  TempDir outside;
  testing::write(outside / "t.review.md", testing::sidecar_with("guide.md", {"x"}));
  // The copy's side is stricter than the origin's: a link there is an error, not a reason to skip.
  fs::create_symlink(outside / "t.review.md", copy_sidecar);
  auto plan = merge_notes(copy, origin, rel, document);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().message(), "notes/guide.review.md: not a regular file");
  EXPECT_EQ(classify(plan.error()), util::failure::Failure::Format);
}

TEST_F(NotesFixture, ANewerSidecarStopsTheExchangeButIsSentAsItIs) {
  std::string newer = testing::sidecar_with("guide.md", {"n"});
  const auto at = newer.find("qnview_review: 1");
  ASSERT_NE(at, std::string::npos);
  // The searched text is 16 characters long, so exactly the marker is replaced and the rest of the
  // sidecar stays valid.
  newer.replace(at, 16, "qnview_review: 7");
  // Each side is tried alone, with the file removed at the end of the round, so either one is
  // shown to stop the merge by itself.
  for (const auto& side : {copy_sidecar, origin_sidecar}) {
    testing::write(side, newer);
    auto plan = merge_notes(copy, origin, rel, document);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().kind, SentError::Kind::Review);
    EXPECT_EQ(
        plan.error().message(),
        "these review notes were saved by a newer version of Quarnel Studio (format 7); update Quarnel Studio "
        "to read them");
    EXPECT_EQ(classify(plan.error()), util::failure::Failure::NeedsUpdate);
    fs::remove(side);
  }
  // For sending, the text of a newer format is passed on unread, byte for byte. Text that is no
  // review at all is not sent, and it stops a merge too.
  testing::write(origin_sidecar, newer);
  EXPECT_EQ(sidecar_to_send(origin, document), newer);
  testing::write(origin_sidecar, "not a review");
  EXPECT_FALSE(sidecar_to_send(origin, document));
  EXPECT_FALSE(merge_notes(copy, origin, rel, document));
}

TEST_F(NotesFixture, AnOriginChangedAtEveryAttemptGivesUpAndKeepsTheOtherWriters) {
  testing::write(copy_sidecar, testing::sidecar_with("guide.md", {"copy"}));
  int writes = 0;
  std::string last;
  // Every call writes a different text, so the origin never matches what the merge has read. Three
  // writes mean that the exchange tried three times before giving up.
  detail::set_exchange_hook([&] {
    last = testing::sidecar_with("guide.md", {"other writer " + std::to_string(++writes)});
    testing::write(origin_sidecar, last);
  });
  auto result = exchange();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "notes/guide.review.md changed while its notes were merged; refresh again");
  EXPECT_EQ(classify(result.error()), util::failure::Failure::SyncBusy);
  EXPECT_EQ(writes, 3);
  // Giving up leaves the other writer's last text in place, not a merge made from an older one.
  EXPECT_EQ(testing::read(origin_sidecar), last);

  // Once the other writer stops, the next exchange merges both.
  detail::set_exchange_hook(nullptr);
  ASSERT_TRUE(exchange());
  // One note of the copy and the last one of the other writer. The earlier two were overwritten by
  // that writer itself.
  EXPECT_EQ(testing::note_texts(testing::read(origin_sidecar)).size(), 2u);
}

TEST_F(NotesFixture, WriteNotesOnlyReplacesWhatItRead) {
  testing::write(origin_sidecar, "changed underneath");
  auto r = review::Review::parse(testing::sidecar_with("guide.md", {"n"}));
  ASSERT_TRUE(r);
  // The last argument is the text the caller read before. No value means that there was no
  // sidecar, so the file that now exists is a mismatch.
  auto written = write_notes(origin, document, *r, std::nullopt);
  ASSERT_TRUE(written);
  // A mismatch is an ordinary false and not an error, so a caller can read again and retry.
  EXPECT_FALSE(*written);
  EXPECT_EQ(testing::read(origin_sidecar), "changed underneath");
  written = write_notes(origin, document, *r, std::string("changed underneath"));
  ASSERT_TRUE(written);
  EXPECT_TRUE(*written);
  EXPECT_EQ(testing::note_texts(testing::read(origin_sidecar)), std::vector<std::string>{"n"});
}

}  // namespace
}  // namespace quarnel::sent
