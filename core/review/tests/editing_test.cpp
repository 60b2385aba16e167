// Editing operations, display ids and the names of notes.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "quarnel/review/model.hpp"

namespace quarnel::review {
namespace {

// Exercises the editing calls of a Review: adding, answering and removing notes, pruning
// tombstones and setting the instruction. The calls that change a review take the time as an
// argument, so the tests can fix exact timestamps. Removal ties the parts together: it turns a
// note into a tombstone, the tombstone keeps the display id taken and remembers the note's names,
// and pruning finally frees the id. Notes built here carry just an id unless a test fills in more.
Annotation note_with_id(std::string id) {
  Annotation n;
  n.id = std::move(id);
  return n;
}

// Returns the id that add picks for a review already holding these notes and tombstones.
// Tombstones count too, so a deleted note's id is not handed out while its tombstone exists.
std::string next_id(std::vector<std::string> note_ids,
                    std::vector<std::string> tombstone_ids = {}) {
  Review r;
  for (auto& id : note_ids) r.notes.push_back(note_with_id(id));
  for (auto& id : tombstone_ids) r.removed.push_back(Removed{"u" + id, id, {}, 1, {}});
  return r.add(AnnotationKind::Text, Action::Fix, "", {}, 10);
}

// The new number is one above the highest in use: a1, a7 and the tombstone a9 give a10. Leading
// zeros and a plus sign are read as part of the number, while ids of another shape count for
// nothing and leave the result at a1.
TEST(Editing, DisplayIds) {
  EXPECT_EQ(next_id({}), "a1");
  EXPECT_EQ(next_id({"a1", "a7"}, {"a9"}), "a10");
  EXPECT_EQ(next_id({"a05"}), "a6");
  EXPECT_EQ(next_id({"a+5"}), "a6");
  for (const char* id : {"A3", "a-3", "a", "b7", "a3x", "a 3", "a+", "a-"})
    EXPECT_EQ(next_id({id}), "a1") << id;
  // The next number is skipped while a note or tombstone already holds its text.
  EXPECT_EQ(next_id({"a+1"}, {"a2"}), "a3");
  EXPECT_EQ(next_id({"a01", "a2"}), "a3");
  // Past the 128-bit maximum the counter wraps; "a0" is free then.
  EXPECT_EQ(next_id({"a340282366920938463463374607431768211455"}), "a0");
  // One above the 128-bit maximum no longer fits, so this id is treated like one without a number
  // instead of wrapping.
  EXPECT_EQ(next_id({"a340282366920938463463374607431768211456"}), "a1");
}

TEST(Editing, AddFillsTheNoteFromTheAnchor) {
  Review r;
  const anchor::Anchor at{"quote", "before", "after", {"H1", "H2"}, "0123456789abcdef", 4, 6};
  const std::string id = r.add(AnnotationKind::Block, Action::Verify, "check", at, 1000);
  ASSERT_EQ(r.notes.size(), 1u);
  const Annotation& n = r.notes[0];
  EXPECT_EQ(id, "a1");
  EXPECT_EQ(n.kind, AnnotationKind::Block);
  EXPECT_EQ(n.action, Action::Verify);
  EXPECT_EQ(n.note, "check");
  EXPECT_EQ(n.quote, "quote");
  EXPECT_EQ(n.heading_path, at.heading_path);
  EXPECT_EQ(n.block_hash, at.block_hash);
  EXPECT_EQ(n.start_line, 4u);
  EXPECT_EQ(n.end_line, 6u);
  EXPECT_EQ(n.status, Status::Open);
  EXPECT_EQ(n.created_at, 1000u);
  EXPECT_EQ(n.updated_at, 1000u);
  // The uid is 16 lowercase hex digits, drawn separately from the display id.
  EXPECT_EQ(n.uid.size(), 16u);
  EXPECT_EQ(n.uid.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(Editing, StatusChangesAndFailuresLeaveTheReviewAlone) {
  Review r;
  r.add(AnnotationKind::Text, Action::Fix, "", {}, 1);
  r.add(AnnotationKind::Text, Action::Keep, "", {}, 1);
  const Review before = r;
  struct Failing {
    std::expected<void, ReviewError> result;
    ReviewError::Kind kind;
  };
  // The calls run while the array is being built, all on the same review, and the later comparison
  // with before shows that none left a trace. Resolving a2 with an empty summary yields Keep, so
  // that check comes ahead of the one for a missing summary. A summary of blanks counts as
  // missing.
  const Failing failing[] = {
      {r.accept("a9", 5), ReviewError::Kind::NoId},
      {r.reopen("a9", "x", 5), ReviewError::Kind::NoId},
      {r.resolve("a9", "x", 5), ReviewError::Kind::NoId},
      {r.remove("a9", 5), ReviewError::Kind::NoId},
      {r.resolve("a2", "", 5), ReviewError::Kind::Keep},
      {r.resolve("a1", " \t\n", 5), ReviewError::Kind::SummaryRequired},
  };
  for (const auto& f : failing) {
    ASSERT_FALSE(f.result);
    EXPECT_EQ(f.result.error().kind, f.kind);
  }
  EXPECT_EQ(r.accept("a9", 5).error().message(), "no annotation with id a9");
  EXPECT_EQ(r, before);

  ASSERT_TRUE(r.resolve("a1", " fixed it\n", 7));
  EXPECT_EQ(r.notes[0].status, Status::Addressed);
  EXPECT_EQ(r.notes[0].thread.back(), (Message{Author::Agent, "fixed it", 7, {}}));
  ASSERT_TRUE(r.accept("a1", 8));
  EXPECT_EQ(r.notes[0].status, Status::Accepted);
  // An empty reply reopens the note and moves updated_at without adding a message. A reply with
  // text is stored with its blanks, whereas resolve trims its summary.
  ASSERT_TRUE(r.reopen("a1", "", 9));
  EXPECT_EQ(r.notes[0].status, Status::Open);
  EXPECT_EQ(r.notes[0].updated_at, 9u);
  EXPECT_EQ(r.notes[0].thread.size(), 1u);
  ASSERT_TRUE(r.reopen("a1", " again ", 10));
  EXPECT_EQ(r.notes[0].thread.back(), (Message{Author::Reader, " again ", 10, {}}));
}

TEST(Editing, RemoveLeavesATombstoneForEveryNoteItDeletes) {
  Review r;
  Annotation n = note_with_id("a2");
  n.uid = "U";
  n.created_at = 100;
  n.quote = "abc";
  n.aka = {"x", "", "U"};
  Annotation twin = note_with_id("a2");
  twin.created_at = 5;
  r.notes = {n, note_with_id("a3"), twin};
  // Two notes share the id a2; both go, and each gets its own tombstone in note order.
  ASSERT_TRUE(r.remove("a2", 50));
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0].id, "a3");
  ASSERT_EQ(r.removed.size(), 2u);
  // The stored names are sorted and omit the empty entry and U, which is already the tombstone's
  // uid.
  EXPECT_EQ(r.removed[0], (Removed{"U", "a2", {legacy_name(n), "x"}, 50, {}}));
  // Pinned as literal text because legacy names are stored in tombstones and compared as strings;
  // another format would stop matching those already saved.
  EXPECT_EQ(legacy_name(n),
            "legacy:a2:100:"
            "e71fa2190541574b");
  // Without a uid, the tombstone names the legacy identity.
  EXPECT_EQ(r.removed[1].uid, legacy_name(twin));
  EXPECT_TRUE(r.removed[1].aka.empty());
}

TEST(Editing, OtherNamesOfANoteWithoutUid) {
  Annotation n = note_with_id("a1");
  n.aka = {"z", "b", "z", ""};
  // With no uid the legacy name serves as the identity, so it is left out of the other names,
  // which come back sorted and without repeats or empty entries.
  EXPECT_EQ(identity(n), legacy_name(n));
  EXPECT_EQ(other_names(n), (std::vector<std::string>{"b", "z"}));
}

TEST(Editing, PruneKeepsTombstonesExactly180DaysOld) {
  const Seconds now = 20'000'000;
  Review r;
  // 180 days are 15,552,000 seconds, which puts the cutoff at 4,448,000: u1 lies exactly on it and
  // stays, u2 is one second older and goes.
  r.removed = {Removed{"u1", "a1", {}, now - kTombstoneLifetime, {}},
               Removed{"u2", "a2", {}, now - kTombstoneLifetime - 1, {}},
               Removed{"u3", "a3", {}, now, {}}};
  r.prune_removed(now);
  ASSERT_EQ(r.removed.size(), 2u);
  EXPECT_EQ(r.removed[0].uid, "u1");
  EXPECT_EQ(r.removed[1].uid, "u3");
  // Early clocks prune nothing.
  Review early;
  // Here now is smaller than the lifetime, so the cutoff would lie below zero; even a tombstone
  // from time 0 must stay.
  early.removed = {Removed{"u", "a9", {}, 0, {}}};
  early.prune_removed(100);
  EXPECT_EQ(early.removed.size(), 1u);
  // With the tombstone of the highest id gone, its id is handed out again.
  Review reuse;
  reuse.notes = {note_with_id("a1")};
  reuse.removed = {Removed{"u", "a2", {}, 1, {}}};
  // Adds to a copy, so that reuse itself still holds only a1 when it is pruned.
  EXPECT_EQ(Review(reuse).add(AnnotationKind::Text, Action::Fix, "", {}, now), "a3");
  reuse.prune_removed(now);
  EXPECT_EQ(reuse.add(AnnotationKind::Text, Action::Fix, "", {}, now), "a2");
}

TEST(Editing, SetInstructionKeepsTextAsPassed) {
  Review r;
  // Clearing the instruction still records the time, but a time alone does not make the review
  // non-empty.
  r.set_instruction("", 77);
  EXPECT_EQ(r.instruction, "");
  EXPECT_EQ(r.instruction_at, 77u);
  EXPECT_TRUE(r.is_empty());
  r.set_instruction(" x ", 78);
  EXPECT_EQ(r.instruction, " x ");
  EXPECT_FALSE(r.is_empty());
}

TEST(Editing, UidsDifferEvenWhenMadeTogether) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) seen.insert(new_uid());
  std::vector<std::string> other(2000);
  // The second thread fills its own vector, which is read only after join. Generators that started
  // from equal state in each thread would repeat uids and shrink the set below 4000.
  std::thread t([&] {
    for (auto& u : other) u = new_uid();
  });
  t.join();
  seen.insert(other.begin(), other.end());
  EXPECT_EQ(seen.size(), 4000u);
}

}  // namespace
}  // namespace quarnel::review
