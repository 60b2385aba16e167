/*
 * Checks the sidebar titles built from notes, changes and issue counts, above all that a count of
 * zero leaves the bare word.
 */
#include "quarnel/app/sidebar_titles.hpp"

#include <gtest/gtest.h>

namespace quarnel::app::model {
namespace {

core_api::Note note(core_api::NoteStatus status, core_api::NoteAction action,
                    bool orphaned = false) {
  core_api::Note n;
  n.status = status;
  n.action = action;
  n.orphaned = orphaned;
  return n;
}

TEST(SidebarTitles, NotesCountOnlyWhatWaitsForTheReader) {
  using S = core_api::NoteStatus;
  using A = core_api::NoteAction;
  // Just one of these three notes is counted, so the title shows neither the list's length nor its
  // number of fix notes.
  std::vector<core_api::Note> notes{note(S::addressed, A::fix), note(S::addressed, A::keep),
                                    note(S::open, A::fix)};
  EXPECT_EQ(notes_tab_title(notes), "Notes (1)");
  // One that can no longer be found in the text still waits for the reader.
  notes.push_back(note(S::addressed, A::fix, true));
  EXPECT_EQ(notes_tab_title(notes), "Notes (2)");
  // Neither of these two notes counts, so a filled list can give the same title as an empty one.
  EXPECT_EQ(notes_tab_title({note(S::accepted, A::fix), note(S::open, A::note)}), "Notes");
  EXPECT_EQ(notes_tab_title({}), "Notes");
}

TEST(SidebarTitles, ChangesAndIssuesCountTheirEntries) {
  EXPECT_EQ(changes_tab_title(std::nullopt), "Changes");
  ChangeList list;
  EXPECT_EQ(changes_tab_title(list), "Changes");
  list.entries.resize(3);
  EXPECT_EQ(changes_tab_title(list), "Changes (3)");
  // A negative count reads like zero: -3 gives "Issues", not "Issues (-3)".
  const std::pair<std::int64_t, const char*> issues[] = {
      {0, "Issues"}, {-3, "Issues"}, {1, "Issues (1)"}, {12, "Issues (12)"}};
  for (const auto& [count, title] : issues) EXPECT_EQ(issues_title(count), title) << count;
}

}  // namespace
}  // namespace quarnel::app::model
