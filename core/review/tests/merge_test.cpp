// Merging two versions of a review and reconciling deletions.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "quarnel/review/merge.hpp"

namespace quarnel::review {
namespace {

using merge::merge_reviews;

// Tests how merge_reviews joins two versions of a review and how apply_deletions removes what
// either side deleted. Notes are recognised by their names: the uid, the legacy name derived from
// the note, and the aka list. Matching notes become one, unrelated notes with the same id are
// renumbered, and a tombstone removes the notes it can reach by name. The helpers build small
// reviews and merge them in both orders; the last part makes random pairs of reviews and checks
// general properties instead of exact results.
Annotation make(std::string id, std::string uid, Seconds created, std::string quote = "q") {
  Annotation n;
  n.id = std::move(id);
  n.uid = std::move(uid);
  n.created_at = created;
  n.updated_at = created;
  n.quote = std::move(quote);
  return n;
}

// Gives both sides the same version and document, so front matter differs only where a test
// changes it.
Review with(std::vector<Annotation> notes, std::vector<Removed> removed = {}) {
  Review r;
  r.version = 1;
  r.document = "d.md";
  r.notes = std::move(notes);
  r.removed = std::move(removed);
  return r;
}

// Both argument orders, checked to agree.
Review merged(const Review& a, const Review& b) {
  Review ab = merge_reviews(a, b);
  // Two devices may merge in either order, so a tie settled by argument position would leave them
  // with different reviews.
  EXPECT_EQ(ab, merge_reviews(b, a));
  return ab;
}

TEST(Merge, EmptyReviewsGiveAnEmptyReviewOfVersion1) {
  const Review r = merge_reviews(Review{}, Review{});
  EXPECT_EQ(r.version, 1u);
  EXPECT_TRUE(r.is_empty());
  EXPECT_TRUE(r.extra.empty());
}

// Status and updated_at come from b, which was active at 200 against 150, while created_at is the
// smaller of 100 and 90. The threads are joined in time order, 120 before 150. Since the merged
// note is created at 90, its derived legacy name equals b's, and only a's has to be stored.
TEST(Merge, SameNoteTakesTheLaterContentAndBothThreads) {
  Annotation a = make("a1", "U", 100);
  a.thread = {Message{Author::Reader, "why?", 150, {}}};
  a.updated_at = 150;
  Annotation b = make("a1", "U", 90);
  b.status = Status::Accepted;
  b.updated_at = 200;
  b.thread = {Message{Author::Agent, "because", 120, {}}};
  const Review r = merged(with({a}), with({b}));
  ASSERT_EQ(r.notes.size(), 1u);
  const Annotation& n = r.notes[0];
  EXPECT_EQ(n.status, Status::Accepted);
  EXPECT_EQ(n.created_at, 90u);
  EXPECT_EQ(n.updated_at, 200u);
  ASSERT_EQ(n.thread.size(), 2u);
  EXPECT_EQ(n.thread[0].text, "because");
  // The other version's legacy name is remembered; the merged note's own is derived anew.
  EXPECT_EQ(n.aka, (std::vector<std::string>{legacy_name(a)}));
}

// Both notes were last touched at 100, so time cannot decide. A choice based on content gives the
// same winner whichever side comes first.
TEST(Merge, EqualActivityGoesToTheSmallerFingerprint) {
  Annotation a = make("a1", "U", 100);
  a.note = "beta";
  Annotation b = a;
  b.note = "alpha";
  EXPECT_EQ(merged(with({a}), with({b})).notes[0].note, "alpha");
}

TEST(Merge, IdsRankByDisplayNumber) {
  // Numbers are compared as numbers, so a10 beats a9 although it sorts lower as text. An id of the
  // display form beats one without it, as a7 beats note-7, and between a and b, which have no
  // number, the larger text wins.
  const std::pair<std::string, std::string> cases[] = {
      {"a9", "a10"}, {"note-7", "a7"}, {"x", "a2"}, {"a", "b"}};
  for (const auto& [low, high] : cases) {
    const Review r = merged(with({make(low, "U", 1)}), with({make(high, "U", 1)}));
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0].id, high);
  }
}

// Messages with equal author, text and time fold into one even when their extra members differ;
// those members are united, and the clash on k is settled the same way in both orders. Four
// messages therefore leave three.
TEST(Merge, ThreadUnionSortsAndFoldsRepeats) {
  Annotation a = make("a1", "U", 1);
  a.thread = {Message{Author::Reader, "same", 5, {{"k", JsonValue{"2"}}, {"left", JsonValue{"1"}}}},
              Message{Author::Reader, "r", 7, {}}};
  Annotation b = a;
  b.thread = {
      Message{Author::Reader, "same", 5, {{"k", JsonValue{"10"}}, {"right", JsonValue{"1"}}}},
      Message{Author::Agent, "g", 7, {}}};
  const Review r = merged(with({a}), with({b}));
  const auto& t = r.notes[0].thread;
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(
      t[0].extra,
      (ExtraMembers{{"k", JsonValue{"2"}}, {"left", JsonValue{"1"}}, {"right", JsonValue{"1"}}}));
  EXPECT_EQ(t[1].author, Author::Agent);  // agent before reader in the same second
  EXPECT_EQ(t[2].text, "r");
}

// Even a note without a counterpart is cleaned: the repeated b is dropped, and equal times are
// ordered by text. Its own uid and legacy name are removed from aka before the limit applies, so
// 64 of the 70 other names remain and name164 to name169 are cut.
TEST(Merge, OneSidedNoteIsTidied) {
  Annotation n = make("a1", "U", 1);
  n.thread = {Message{Author::Reader, "b", 9, {}}, Message{Author::Reader, "a", 9, {}},
              Message{Author::Reader, "b", 9, {}}};
  n.aka = {"U", legacy_name(n)};
  for (int i = 0; i < 70; ++i) n.aka.push_back("name" + std::to_string(100 + i));
  const Review r = merged(with({n}), with({}));
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0].thread.size(), 2u);
  EXPECT_EQ(r.notes[0].thread[0].text, "a");
  ASSERT_EQ(r.notes[0].aka.size(), 64u);
  EXPECT_EQ(r.notes[0].aka.front(), "name100");
  EXPECT_EQ(r.notes[0].aka.back(), "name163");
}

TEST(Merge, LegacyCopyJoinsItsUidVersion) {
  const Annotation old = make("a3", "", 100, "abc");
  // The copy differs from the old note only in its uid, so both derive the same legacy name and
  // are joined through it.
  Annotation current = old;
  current.uid = "0123456789abcdef";
  const Review r = merged(with({old}), with({current}));
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0].uid, "0123456789abcdef");
  // The shared legacy identity is the merged note's own, so it is not stored but derived.
  EXPECT_TRUE(r.notes[0].aka.empty());
  EXPECT_EQ(other_names(r.notes[0]), std::vector<std::string>{legacy_name(old)});
}

// The two a3 notes have different uids and stay apart. The one created at 100 keeps the id and the
// one from 200 moves on; a4 is skipped, as it would otherwise stand for both a deleted and a live
// note.
TEST(Merge, IndependentNotesWithOneIdAreRenumbered) {
  Review a = with({make("a3", "1111111111111111", 100), make("a1", "2222222222222222", 50)});
  Review b = with({make("a3", "3333333333333333", 200)}, {Removed{"gone", "a4", {}, 10, {}}});
  const Review r = merged(a, b);
  ASSERT_EQ(r.notes.size(), 3u);
  EXPECT_EQ(r.notes[1].id, "a3");
  EXPECT_EQ(r.notes[2].id, "a5");  // a4 belongs to a tombstone
  EXPECT_EQ(r.notes[2].uid, "3333333333333333");
}

TEST(Merge, RenamedNoteWithoutUidKeepsItsOldLegacyIdentity) {
  const Annotation first = make("a2", "", 100, "x");
  const Annotation second = make("a2", "", 200, "y");
  const Review r = merged(with({first}), with({second}));
  ASSERT_EQ(r.notes.size(), 2u);
  EXPECT_EQ(r.notes[1].id, "a3");
  // The legacy name is derived from the id, so moving from a2 to a3 would change it. Writing the
  // old name into uid first keeps the note recognisable to devices that still hold it as a2.
  EXPECT_EQ(r.notes[1].uid, legacy_name(second));
  // Merging again with the old copy recognises it.
  EXPECT_EQ(merged(r, with({second})).notes.size(), 2u);
}

TEST(Merge, TombstonesWinOverLaterAnswers) {
  Annotation n = make("a1", "U", 100);
  Review deleted = with({n});
  ASSERT_TRUE(deleted.remove("a1", 300));
  n.thread = {Message{Author::Agent, "late answer", 900, {}}};
  n.updated_at = 900;
  // The deleting side never saw this name. It must reach the tombstone from the other copy, so
  // that a version known only by old-name can still be matched later.
  n.aka = {"old-name"};
  const Review r = merged(deleted, with({n}));
  EXPECT_TRUE(r.notes.empty());
  ASSERT_EQ(r.removed.size(), 1u);
  // The time of deletion stays at 300; the answer at 900 neither revives the note nor moves it.
  EXPECT_EQ(r.removed[0].at, 300u);
  EXPECT_EQ(r.removed[0].aka, (std::vector<std::string>{legacy_name(n), "old-name"}));
}

// Tombstones with one uid become one. At equal times the smaller id a1 is taken, the names are
// united without the empty entry and U, and otherwise the later time is kept, here 11 over 10.
TEST(Merge, TombstonesOfOneUidCombine) {
  const Review a = with({}, {Removed{"U", "a2", {"n1", "", "U"}, 10, {}}});
  const Review b = with({}, {Removed{"U", "a1", {"n2"}, 10, {}}});
  const Review r = merged(a, b);
  ASSERT_EQ(r.removed.size(), 1u);
  EXPECT_EQ(r.removed[0].id, "a1");
  EXPECT_EQ(r.removed[0].aka, (std::vector<std::string>{"n1", "n2"}));
  const Review later = merged(a, with({}, {Removed{"U", "a1", {}, 11, {}}}));
  EXPECT_EQ(later.removed[0].at, 11u);
}

// The side with the later instruction_at supplies the instruction and extra together; the extra
// members are not united, so x is gone after the first merge.
TEST(Merge, FrontMatterComesWholeFromOneSide) {
  Review a = with({});
  a.instruction = "old";
  a.instruction_at = 5;
  a.extra = {{"x", "x: 1"}};
  a.document = "";
  Review b = with({});
  b.instruction = "new";
  b.instruction_at = 9;
  b.extra = {{"y", "y: 2"}};
  Review r = merged(a, b);
  EXPECT_EQ(r.instruction, "new");
  EXPECT_EQ(r.extra, b.extra);
  EXPECT_EQ(r.instruction_at, 9u);
  EXPECT_EQ(r.document, "d.md");
  // Now both times are 9, and the instruction text decides: zzz wins over new and brings its own
  // extra with it.
  a.instruction_at = 9;
  a.instruction = "zzz";
  r = merged(a, b);
  EXPECT_EQ(r.instruction, "zzz");
  EXPECT_EQ(r.extra, a.extra);
}

// The first two notes share the uid U and become one, which takes the only usable id, a1. The
// third has neither id nor uid and is given a2.
TEST(Merge, EmptyIdsAndDuplicateUidsOnOneSide) {
  const Review r =
      merged(with({make("", "U", 1), make("a1", "U", 2), make("", "", 3, "z")}), with({}));
  ASSERT_EQ(r.notes.size(), 2u);
  EXPECT_EQ(r.notes[0].id, "a1");
  EXPECT_EQ(r.notes[1].id, "a2");
  // The uid preserves the name from before renumbering, when the id was empty, hence the two
  // colons in a row. The prefix legacy::3: is ten characters long, so substr(10) leaves just the
  // final part.
  EXPECT_EQ(r.notes[1].uid, "legacy::3:" + legacy_name(make("", "", 3, "z")).substr(10));
}

// If an empty entry counted as a name, it would link these two notes and one of them would vanish.
TEST(Merge, EmptyAkaEntriesDoNotJoinUnrelatedNotes) {
  Annotation x = make("a1", "", 10, "x");
  x.aka = {""};
  Annotation y = make("a2", "", 20, "y");
  y.aka = {""};
  EXPECT_EQ(merged(with({x}), with({y})).notes.size(), 2u);
}

// The two devices that annotate the same passage in the same second with different uids share
// a legacy name; deleting one later takes the other with it. Kept: it follows from matching
// deletions by every name a note was known by.
TEST(Merge, SharedLegacyNameOfTwinNotesCarriesADeletion) {
  const Annotation one = make("a1", "1111111111111111", 100, "same");
  const Annotation two = make("a1", "2222222222222222", 100, "same");
  // Each note has its own uid, and differing uids keep them apart here although their legacy names
  // agree. Deletion is broader, as it follows any shared name.
  const Review both = merged(with({one}), with({two}));
  ASSERT_EQ(both.notes.size(), 2u);
  Review after = both;
  ASSERT_TRUE(after.remove(after.notes[0].id, 500));
  EXPECT_EQ(merged(after, both).notes.size(), 0u);
}

// Puts note i alone into group i, so an index in the result means the same whether read as a note
// or as a group.
std::vector<merge::Group> groups_of(std::vector<std::set<std::string>> names) {
  std::vector<merge::Group> g;
  for (std::size_t i = 0; i < names.size(); ++i)
    g.push_back(merge::Group{"", {i}, std::move(names[i])});
  return g;
}

TEST(Deletions, ReachThroughSharedNames) {
  {
    std::vector<Removed> none;
    EXPECT_TRUE(merge::apply_deletions(groups_of({{"a"}}), none).empty());
  }
  // A shares a name with the tombstone, B only with A: both go, in two passes.
  std::vector<Removed> t = {Removed{"U", "a1", {}, 1, {}}};
  const auto dropped =
      merge::apply_deletions(groups_of({{"U", "legacy:A"}, {"legacy:A", "b"}, {"c"}}), t);
  EXPECT_EQ(dropped, (std::set<std::size_t>{0, 1}));
  // The tombstones are updated in place. U reaches the first group and adds legacy:A, that name
  // reaches the second and adds b, and the group with c shares nothing and stays. U is not
  // repeated, being the tombstone's uid.
  EXPECT_EQ(t[0].aka, (std::vector<std::string>{"b", "legacy:A"}));
  // Two tombstones naming one group in one pass: the first gets the credit and the names.
  std::vector<Removed> two = {Removed{"T0", "a1", {"g"}, 1, {}},
                              Removed{"T1", "a2", {"g", "", "T1", "g"}, 1, {}}};
  EXPECT_EQ(merge::apply_deletions(groups_of({{"g", "h"}}), two), (std::set<std::size_t>{0}));
  EXPECT_EQ(two[0].aka, (std::vector<std::string>{"g", "h"}));
  // T1 does not receive h, but its own list is still tidied of the empty entry, its uid and the
  // repeat.
  EXPECT_EQ(two[1].aka, (std::vector<std::string>{"g"}));
  // At most the 64 smallest names are kept.
  std::set<std::string> many;
  for (int i = 100; i < 200; ++i) many.insert("n" + std::to_string(i));
  many.insert("V");
  std::vector<Removed> capped = {Removed{"V", "a1", {}, 1, {}}};
  merge::apply_deletions(groups_of({many}), capped);
  // V sorts before the n names, yet takes none of the 64 places because it is the tombstone's uid;
  // otherwise the last name kept would be n162.
  ASSERT_EQ(capped[0].aka.size(), 64u);
  EXPECT_EQ(capped[0].aka.front(), "n100");
  EXPECT_EQ(capped[0].aka.back(), "n163");
}

TEST(Deletions, NoteRenamedAfterDeletionStillGoes) {
  // Deleted on one side as U; the other side knows it as W with U among its other names.
  Annotation n = make("a1", "W", 10);
  n.aka = {"U"};
  const Review r = merged(with({}, {Removed{"U", "a1", {}, 20, {}}}), with({n}));
  EXPECT_TRUE(r.notes.empty());
  // The tombstone keeps U as its uid and learns W, so a copy known only as W is recognised as
  // deleted from now on.
  EXPECT_EQ(r.removed[0].aka, (std::vector<std::string>{"W", legacy_name(n)}));
}

TEST(Deletions, TransitiveAcrossMerges) {
  // A is deleted; B shares a name with A only; each later merge keeps both gone.
  Annotation a = make("a1", "", 10, "A");
  Annotation b = make("a2", "", 20, "B");
  b.aka = {legacy_name(a)};
  Review left = with({a});
  // Without a uid, the tombstone is filed under a's legacy name, the very name that b lists in its
  // aka.
  ASSERT_TRUE(left.remove("a1", 30));
  const Review r = merged(left, with({a, b}));
  EXPECT_TRUE(r.notes.empty());
  EXPECT_EQ(merged(r, with({b})).notes.size(), 0u);
  EXPECT_EQ(merged(r, with({a})).notes.size(), 0u);
}

// Two devices start from one review and change it independently.
class Devices {
 public:
  // A seed fixes the random sequence, so a failing seed named in a message can be run again.
  explicit Devices(unsigned seed) : rng_(seed) {}

  // The shared base has notes a1 to a6, created at 100 to 150. About a third lack a uid and about
  // a third have an extra name, so matching by uid, by legacy name and by aka all occur.
  std::pair<Review, Review> pair() {
    Review base = with({});
    for (int i = 0; i < 6; ++i) {
      Annotation n = make("a" + std::to_string(i + 1), pick(3) ? hex() : "", 100 + 10 * i,
                          "q" + std::to_string(i));
      if (pick(3) == 0) n.aka = {hex()};
      base.notes.push_back(n);
    }
    return {change(base, 1), change(base, 2)};
  }

 private:
  // Yields 0 to n - 1, so n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::string hex() {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i) s += digits[pick(16)];
    return s;
  }
  Review change(Review r, int side) {
    // Edits on side 1 are stamped from 1001 and on side 2 from 2001. With six notes at most six
    // edits happen, so the ranges never overlap and side 2 is the later one wherever both changed
    // a note.
    Seconds t = 1000 * static_cast<Seconds>(side);
    // The ids are copied first because remove erases from r.notes, which would invalidate a loop
    // running over it.
    std::vector<std::string> ids;
    for (const auto& n : r.notes) ids.push_back(n.id);
    for (const auto& id : ids) {
      switch (pick(5)) {
        case 0:
          (void)r.remove(id, ++t);
          break;
        case 1:
          (void)r.accept(id, ++t);
          break;
        case 2:
          (void)r.reopen(id, "side " + std::to_string(side), ++t);
          break;
        case 3:
          (void)r.resolve(id, "done " + std::to_string(pick(3)), ++t);
          break;
        default:
          break;
      }
    }
    // Notes are pushed directly instead of through add, which would choose a free id. With only a7
    // and a8 available, ids clash across sides and sometimes within one. Creation times such as
    // 5101 and 5201 keep the legacy names of the two sides different.
    for (int i = pick(3); i > 0; --i) {
      // New notes; their ids may clash with the other side's.
      Annotation n = make("a" + std::to_string(7 + pick(2)), pick(2) ? hex() : "",
                          5000 + 100 * static_cast<Seconds>(side) + static_cast<Seconds>(i), "new");
      r.notes.push_back(n);
    }
    return r;
  }
  std::mt19937 rng_;
};

std::set<std::string> names_of(const Annotation& n) {
  std::set<std::string> s(n.aka.begin(), n.aka.end());
  if (!n.uid.empty()) s.insert(n.uid);
  s.insert(legacy_name(n));
  // Erased last, since aka may hold an empty entry, and a shared empty name would make unrelated
  // notes meet.
  s.erase("");
  return s;
}

bool meets(const std::set<std::string>& names, const std::set<std::string>& other) {
  for (const auto& n : names)
    if (other.contains(n)) return true;
  return false;
}

TEST(MergeProperty, OrderFreeLossFreeAndStable) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    const auto [a, b] = Devices(seed).pair();
    const Review r = merge_reviews(a, b);
    ASSERT_TRUE(r == merge_reviews(b, a)) << "seed " << seed;
    std::set<std::string> ids;
    for (const auto& n : r.notes)
      EXPECT_TRUE(ids.insert(n.id).second) << "seed " << seed << " id " << n.id;
    for (const Review* side : {&a, &b}) {
      for (const auto& n : side->notes) {
        const auto names = names_of(n);
        // A note counts as lost only if it shares no name with a note in the result nor with a
        // tombstone. Either one is enough, as the note may have been merged under another uid or
        // deleted by the other side.
        bool kept = false, covered = false;
        for (const auto& m : r.notes) kept = kept || meets(names, names_of(m));
        for (const auto& t : r.removed) {
          std::set<std::string> tn(t.aka.begin(), t.aka.end());
          tn.insert(t.uid);
          covered = covered || meets(names, tn);
        }
        EXPECT_TRUE(kept || covered) << "seed " << seed << ": note " << n.id << " lost";
        // Every message of a surviving version survives.
        if (!kept) continue;
        // Looks at each result note sharing a name, not just the first. Messages made here have no
        // extra members, so a folded repeat still compares equal to the original.
        for (const auto& m : r.notes) {
          if (!meets(names, names_of(m))) continue;
          for (const auto& msg : n.thread)
            EXPECT_NE(std::find(m.thread.begin(), m.thread.end(), msg), m.thread.end())
                << "seed " << seed;
        }
      }
    }
    // Deletions hold when the result meets either side again.
    for (const Review* side : {&a, &b}) {
      // A larger count would mean that a deleted note came back or a known one was not recognised;
      // a smaller one, that a surviving note was dropped. Only the count is compared, not the
      // content.
      const Review again = merge_reviews(r, *side);
      EXPECT_EQ(again.notes.size(), r.notes.size()) << "seed " << seed;
    }
  }
}

}  // namespace
}  // namespace quarnel::review
