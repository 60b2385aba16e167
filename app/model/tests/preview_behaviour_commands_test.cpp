/*
 * Checks the commands that act at the reading position, on the sidebar and on the selected note,
 * above all what they tell the user when they can't act. The rig's b runs a command, the page's
 * answer is set beforehand with reply, and the result is read from the controller c: its notice,
 * its column visibility and the calls the page received.
 */
#include "preview_behaviour_rig.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::model::testing_rig;

namespace {

struct preview_behaviour_commands : testing::Test, Rig {
  // The action defaults to fix because a keep note can't be accepted or reopened whatever its
  // status, which would hide the effect of the status.
  static core_api::Note note(std::string id, core_api::NoteStatus status,
                             core_api::NoteAction action = core_api::NoteAction::fix) {
    core_api::Note n;
    n.id = std::move(id);
    n.status = status;
    n.action = action;
    return n;
  }
};

TEST_F(preview_behaviour_commands, BlockCommandsTellWhenThereIsNothingHere) {
  struct Case {
    CopyBlockKind kind;
    std::string kind_name, missing;
  };
  for (const Case& k : {Case{CopyBlockKind::png, "png", "No diagram to copy here"},
                        Case{CopyBlockKind::csv, "csv", "No table to copy here"},
                        Case{CopyBlockKind::code, "code", "No code to copy here"},
                        Case{CopyBlockKind::rich, "rich", "No section to copy here"}}) {
    // The loop shares one rig, so calls, log and notice are emptied for each kind; otherwise at(0)
    // would read the call of the kind before.
    view->clear_calls();
    platform.log.clear();
    c->code_ref_notice.set(std::nullopt);
    reply(M::copy_at_reading, page_bridge::PageValue(false));
    b->copy_block(k.kind);
    EXPECT_EQ(calls(M::copy_at_reading).at(0).argument("kind"), k.kind_name);
    EXPECT_EQ(c->code_ref_notice.peek(), k.missing);
    EXPECT_EQ(platform.log, (Names{"fail"}));

    // Only the Boolean true counts as done.
    c->code_ref_notice.set(std::nullopt);
    reply(M::copy_at_reading, page_bridge::PageValue(true));
    b->copy_block(k.kind);
    EXPECT_FALSE(c->code_ref_notice.peek());
    // The number 1 would pass as true in a loose test, but here it still counts as nothing copied.
    reply(M::copy_at_reading, page_bridge::PageValue(1));
    b->copy_block(k.kind);
    EXPECT_EQ(c->code_ref_notice.peek(), k.missing);
  }
  // Folding is as strict: a text is no success either. The enum value close_all reaches the page
  // as "closeAll".
  reply(M::fold_at_reading, page_bridge::PageValue("yes"));
  b->fold(SectionFold::close_all);
  EXPECT_EQ(calls(M::fold_at_reading).at(0).argument("action"), "closeAll");
  EXPECT_EQ(c->code_ref_notice.peek(), "No section here");
}

TEST_F(preview_behaviour_commands, WithoutAPageTheMessageShowsAtOnce) {
  PreviewController bare({main, *defaults, core, themes, desktop});
  // Works on bare by reference, so it is declared after it and destroyed first. No page is
  // attached, so no reply can come and the notice is set within the call.
  PreviewBehaviour acts({bare, main, *defaults, core});
  acts.copy_block(CopyBlockKind::svg);
  EXPECT_EQ(bare.code_ref_notice.peek(), "No diagram to copy here");
  acts.annotate_block_at_reading();
  EXPECT_EQ(bare.code_ref_notice.peek(), "No block here to note");
}

TEST_F(preview_behaviour_commands, ReadOnlyNotesRefuseWithoutAskingThePage) {
  c->set_read_only_location(true);
  // Cleared after the switch to read-only, so the empty list below speaks only of the annotate
  // command.
  view->clear_calls();
  b->annotate_block_at_reading();
  EXPECT_EQ(c->code_ref_notice.peek(), "Notes can't be saved here");
  EXPECT_TRUE(methods().empty());
}

TEST_F(preview_behaviour_commands, SidebarRequests) {
  c->column_visibility.set(ColumnVisibility::detail_only);
  c->is_presenting.set(true);
  // While presenting, the request is dropped, not kept for later: no tab is requested and the
  // column stays hidden.
  b->show_sidebar_tab(SidebarTab::notes);
  EXPECT_FALSE(b->requested_sidebar_tab.peek());
  EXPECT_EQ(c->column_visibility.peek(), ColumnVisibility::detail_only);
  c->is_presenting.set(false);
  b->show_outline_levels(std::nullopt);
  EXPECT_EQ(b->requested_sidebar_tab.peek(), SidebarTab::outline);
  // No level is passed on as 0, and the request also brings the hidden sidebar back.
  EXPECT_EQ(b->outline_level_request.peek(), 0);
  EXPECT_EQ(c->column_visibility.peek(), ColumnVisibility::all);
}

TEST_F(preview_behaviour_commands, NoteCommandsRefuseWhatCannotChange) {
  // Each of the first three fails for its own reason: still open, a keep note although answered,
  // already accepted. The last two are both answered and differ only in that "repo" is in the
  // repository set.
  c->show_notes({note("open", core_api::NoteStatus::open),
                 note("kept", core_api::NoteStatus::addressed, core_api::NoteAction::keep),
                 note("done", core_api::NoteStatus::accepted),
                 note("answered", core_api::NoteStatus::addressed),
                 note("repo", core_api::NoteStatus::addressed)});
  c->set_repository_note_ids({"repo"});
  b->accept_selected_note();
  EXPECT_EQ(c->code_ref_notice.peek(), "Select a note in the Notes tab first");
  for (const char* id : {"open", "kept", "done"}) {
    b->selected_note.set(id);
    b->accept_selected_note();
    EXPECT_EQ(c->code_ref_notice.peek(), "Only an answered note can be accepted") << id;
    b->reopen_selected_note();
    EXPECT_EQ(c->code_ref_notice.peek(), "Only an answered note can be reopened") << id;
  }
  // Its status would allow a change; the refusal comes from the repository id alone.
  b->selected_note.set("repo");
  b->delete_selected_note();
  EXPECT_EQ(c->code_ref_notice.peek(), "This note can't be changed here");

  b->selected_note.set("answered");
  c->is_presenting.set(true);
  b->reopen_selected_note();
  EXPECT_EQ(c->code_ref_notice.peek(), "Stop presenting to reopen a note");
  c->is_presenting.set(false);
  // The same call as before now succeeds, so only presenting stood in the way. It does not reopen
  // the note at once but leaves a request and turns to the notes tab.
  b->reopen_selected_note();
  EXPECT_EQ(b->reopen_note_request.peek(), "answered");
  EXPECT_EQ(b->requested_sidebar_tab.peek(), SidebarTab::notes);
}

}  // namespace
