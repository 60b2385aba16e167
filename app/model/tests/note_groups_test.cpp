/*
 * Checks how notes are sorted into titled groups, how one note becomes the text of a row, and what
 * the notes tab decides about its messages, menu, reopening and saving of the instruction. Notes
 * come from make, and shape flattens groups to strings so that a whole grouping compares in one
 * expectation. The tests call plain functions and a NotesTabState value, so no widget or page
 * takes part.
 */
#include <gtest/gtest.h>

#include "quarnel/app/note_groups.hpp"

namespace quarnel::app::model {
namespace {

// Sets the fields the tests vary; note and thread keep their defaults until a test fills them
// itself.
core_api::Note make(std::string id, core_api::NoteAction action, core_api::NoteStatus status,
                    bool orphaned = false) {
  core_api::Note n;
  n.id = std::move(id);
  n.action = action;
  n.status = status;
  n.orphaned = orphaned;
  // Reads n.id rather than id, because the parameter was moved from above and its content can no
  // longer be relied on.
  n.quote = "quote of " + n.id;
  return n;
}

// Titles and ids of the groups, as "Title: a b".
std::vector<std::string> shape(const std::vector<NoteGroup>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) {
    // A group without notes would still give a line, "Title:", so an expected list without that
    // line also proves that empty groups are left out.
    std::string line = g.title + ":";
    for (const auto& n : g.notes) line += " " + n.id;
    out.push_back(line);
  }
  return out;
}

using A = core_api::NoteAction;
using S = core_api::NoteStatus;

// The checks run in order of strength: orphaned beats action and status, keep beats status, and
// only then the status decides. Addressed notes are for the user, open ones for the agent,
// accepted ones are done.
TEST(NoteGroups, EachNoteStandsInTheGroupOfWhoActsNext) {
  struct Case {
    const char* name;
    std::vector<core_api::Note> notes;
    std::vector<std::string> expected;
  };
  // In the last case the input order is d1 o1 x y1 k o2 y2 d2, yet "For You" comes first and
  // "Done" last, so the order of groups does not follow the first note seen. Inside a group the
  // input order holds: o1 stays before o2 although x, y1 and k stand between them.
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"orphaned keep", {make("k", A::keep, S::open, true)}, {"Can't Find: k"}},
      {"orphaned answered fix", {make("f", A::fix, S::addressed, true)}, {"Can't Find: f"}},
      {"keep whatever its status",
       {make("a", A::keep, S::open), make("b", A::keep, S::addressed),
        make("c", A::keep, S::accepted)},
       {"Protected: a b c"}},
      {"all open",
       {make("a", A::fix, S::open), make("b", A::note, S::open), make("c", A::question, S::open)},
       {"Waiting for the Agent: a b c"}},
      {"fixed order of groups, equal statuses keep their order",
       {make("d1", A::fix, S::accepted), make("o1", A::fix, S::open),
        make("x", A::verify, S::open, true), make("y1", A::expand, S::addressed),
        make("k", A::keep, S::addressed), make("o2", A::simplify, S::open),
        make("y2", A::note, S::addressed), make("d2", A::note, S::accepted)},
       {"For You: y1 y2", "Waiting for the Agent: o1 o2", "Protected: k", "Can't Find: x",
        "Done: d1 d2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(shape(note_groups(c.notes)), c.expected) << c.name;
}

TEST(NoteGroups, AThousandNotesAreGroupedInOnePass) {
  std::vector<core_api::Note> notes;
  // Even numbers are addressed and odd ones open, so the two halves interleave: 0, 2, ... 998 must
  // end in the first group and 1, 3, ... 999 in the second, 500 each.
  for (int i = 0; i < 1000; ++i)
    notes.push_back(make(std::to_string(i), A::fix, i % 2 ? S::open : S::addressed));
  const auto groups = note_groups(notes);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].notes.size(), 500u);
  EXPECT_EQ(groups[0].notes.front().id, "0");
  EXPECT_EQ(groups[1].notes.back().id, "999");
}

// The prefix must match exactly, in lower case and at the very start. Then the word "Repository"
// replaces the id as trailing text; otherwise the id itself is shown, even when it is empty.
TEST(NoteRow, OnlyALeadingRepositoryMarkShowsTheBadge) {
  struct Case {
    const char* id;
    bool badge;
    const char* trailing;
  };
  for (const auto& c : {Case{"repository:n1", true, "Repository"}, Case{"n1", false, "n1"},
                        Case{"n1 repository:x", false, "n1 repository:x"},
                        Case{"Repository:n1", false, "Repository:n1"}, Case{"", false, ""}}) {
    const auto row = note_row(make(c.id, A::fix, S::open));
    EXPECT_EQ(row.repository_badge, c.badge) << c.id;
    EXPECT_EQ(row.trailing, c.trailing) << c.id;
  }
}

TEST(NoteRow, ShowsTextOnlyWhenThereIsSomeAndTheThreadInOrder) {
  core_api::Note n = make("n1", A::keep, S::open);
  auto row = note_row(n);
  EXPECT_EQ(row.title, "Keep");
  EXPECT_EQ(row.symbol, "lock");
  EXPECT_TRUE(row.secondary_title);
  EXPECT_FALSE(row.note);
  EXPECT_TRUE(row.thread.empty());

  n.action = A::simplify;
  // Markup in a note is text: the row passes it on untouched for the widget to escape.
  n.note = "<b>&amp;</b> \xff";
  // The Boolean of a thread entry picks the speaker: true gives the "Agent" message with its
  // sparkles symbol, false the "You" message with the person symbol.
  n.thread = {{true, "done"}, {false, "<i>why?</i>"}};
  row = note_row(n);
  EXPECT_FALSE(row.secondary_title);
  // The byte 0xff never occurs in valid UTF-8, so this also shows that the row does not drop or
  // replace malformed text.
  EXPECT_EQ(row.note, "<b>&amp;</b> \xff");
  ASSERT_EQ(row.thread.size(), 2u);
  EXPECT_EQ(row.thread[0], (NoteRowText::Message{"sparkles", "Agent", "done"}));
  EXPECT_EQ(row.thread[1], (NoteRowText::Message{"person", "You", "<i>why?</i>"}));
}

TEST(NotesTab, ReadOnlyMessagesAndEmptyState) {
  // EXPECT_STREQ compares the characters; EXPECT_EQ on two C string pointers would compare their
  // addresses. The remote message appears only for true with false; setting the second argument as
  // well brings back the general one.
  EXPECT_STREQ(notes_read_only_message(true, false), kNotesRemoteReadOnly);
  EXPECT_STREQ(notes_read_only_message(true, true), kNotesReadOnly);
  EXPECT_STREQ(notes_read_only_message(false, false), kNotesReadOnly);
  EXPECT_EQ(notes_empty_description(true, true, false), kNotesRemoteReadOnly);
  EXPECT_EQ(notes_empty_description(false, true, false), kNotesEmptyHint);
}

TEST(NotesTab, MenuOffersAcceptAndReopenOnlyForAnsweredNotesThatAreNotKept) {
  // Turns a menu into strings, with " (off)" for a disabled item and " !" for a destructive one.
  // The empty strings expected below are items with an empty title, which stay enabled even in a
  // locked menu.
  auto commands = [](const core_api::Note& n, bool locked) {
    std::vector<std::string> out;
    for (const auto& item : note_menu(n, locked))
      out.push_back(item.title + (item.enabled ? "" : " (off)") + (item.destructive ? " !" : ""));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(commands(make("a", A::fix, S::addressed), false),
            (V{"Accept", "Reopen\u2026", "Show in Document", "", "Delete Note !"}));
  // An orphaned answered note still offers both.
  EXPECT_EQ(commands(make("a", A::fix, S::addressed, true), false).size(), 5u);
  EXPECT_EQ(commands(make("k", A::keep, S::addressed), false),
            (V{"Show in Document", "", "Delete Note !"}));
  EXPECT_EQ(commands(make("o", A::fix, S::open), false),
            (V{"Show in Document", "", "Delete Note !"}));
  // A lock keeps the same five items in place and disables only those that change the note:
  // Accept, Reopen and Delete. Showing the note in the document still works.
  EXPECT_EQ(
      commands(make("a", A::fix, S::addressed), true),
      (V{"Accept (off)", "Reopen\u2026 (off)", "Show in Document", "", "Delete Note (off) !"}));

  // Either reason is enough for a lock: the id stands in the set, or the flag is true, which also
  // locks "n" although the set lacks it.
  const std::set<std::string> repo = {"repository:1"};
  EXPECT_TRUE(note_locked(make("repository:1", A::fix, S::open), false, repo));
  EXPECT_TRUE(note_locked(make("n", A::fix, S::open), true, repo));
  EXPECT_FALSE(note_locked(make("n", A::fix, S::open), false, repo));
}

TEST(NotesTab, ReopenRequestsAndTheFollowUpThatCancelKeeps) {
  const std::vector<core_api::Note> notes = {make("a", A::fix, S::addressed),
                                             make("b", A::fix, S::addressed)};
  NotesTabState tab;
  std::optional<std::string> request = "missing";
  tab.take_reopen_request(request, notes);
  // The request is used up even when no note has that id, so it cannot open the reopen form at
  // some later time.
  EXPECT_FALSE(request);
  EXPECT_FALSE(tab.reopening());

  request = "a";
  tab.take_reopen_request(request, notes);
  EXPECT_FALSE(request);
  ASSERT_TRUE(tab.reopening());
  tab.follow_up = "  more, please ";
  tab.cancel_reopen();
  EXPECT_FALSE(tab.reopening());

  tab.open_reopen(notes[1]);
  // The kept text is not tied to a note: typed for a and cancelled, it is there again when b is
  // opened. Only confirming empties it, and it goes into the change untrimmed.
  EXPECT_EQ(tab.follow_up, "  more, please ");
  const auto change = tab.confirm_reopen();
  ASSERT_TRUE(change);
  EXPECT_EQ(change->kind, NoteChange::Kind::reopen);
  EXPECT_EQ(change->id, "b");
  EXPECT_EQ(change->note, "  more, please ");
  EXPECT_TRUE(tab.follow_up.empty());

  // An empty follow-up still reopens.
  tab.open_reopen(notes[0]);
  EXPECT_EQ(tab.confirm_reopen()->note, "");
  EXPECT_EQ(reopen_title(notes[0]), "Reopen a");
}

// A submitted instruction is saved even when needs is false and read_only is true. The other two
// moments save only if needs is set, and for footer_gone read_only then still prevents it.
TEST(NotesTab, InstructionIsSavedOnThreeOccasionsOnly) {
  using M = NotesTabState::InstructionMoment;
  struct Case {
    M moment;
    bool needs, read_only, saves;
  };
  for (const auto& c :
       {Case{M::submitted, false, false, true}, Case{M::submitted, false, true, true},
        Case{M::focus_left, false, false, false}, Case{M::focus_left, true, false, true},
        Case{M::footer_gone, true, false, true}, Case{M::footer_gone, true, true, false},
        Case{M::footer_gone, false, false, false}})
    EXPECT_EQ(NotesTabState::should_save_instruction(c.moment, c.needs, c.read_only), c.saves)
        << static_cast<int>(c.moment) << c.needs << c.read_only;
}

}  // namespace
}  // namespace quarnel::app::model
