/*
 * Carries out reader commands on the block being read, the sidebar and the selected note. Block
 * commands go to the page as calls, and the page's reply decides whether the reader sees a failure
 * text. Note commands first pass changeable_selected_note, which finds the note and reports why it
 * can't be changed; accept and delete then go to the document model, while reopen leaves a request
 * for the notes tab.
 */
#include <algorithm>

#include "quarnel/app/document_model.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/preview_behaviour.hpp"

namespace quarnel::app::model {

using M = page_bridge::PageMethod;

// These strings are sent to the page as the "kind" argument, so a change here has to be matched by
// the page's handler. The return after the switch covers a value outside the enum.
std::string_view raw_value(CopyBlockKind kind) {
  switch (kind) {
    case CopyBlockKind::markdown:
      return "markdown";
    case CopyBlockKind::rich:
      return "rich";
    case CopyBlockKind::code:
      return "code";
    case CopyBlockKind::csv:
      return "csv";
    case CopyBlockKind::tsv:
      return "tsv";
    case CopyBlockKind::svg:
      return "svg";
    case CopyBlockKind::png:
      return "png";
  }
  return "markdown";
}

std::string_view missing_text(CopyBlockKind kind) {
  switch (kind) {
    case CopyBlockKind::markdown:
    case CopyBlockKind::rich:
      return "No section to copy here";
    case CopyBlockKind::code:
      return "No code to copy here";
    case CopyBlockKind::csv:
    case CopyBlockKind::tsv:
      return "No table to copy here";
    case CopyBlockKind::svg:
    case CopyBlockKind::png:
      return "No diagram to copy here";
  }
  return "No section to copy here";
}

std::string_view raw_value(SectionFold fold) {
  switch (fold) {
    case SectionFold::toggle:
      return "toggle";
    case SectionFold::open:
      return "open";
    case SectionFold::close:
      return "close";
    case SectionFold::open_all:
      return "openAll";
    case SectionFold::close_all:
      return "closeAll";
  }
  return "toggle";
}

// Success is a reply that is exactly the boolean true. An error, false or a value of another type
// shows the missing text, and so does having no page, without a call being made.
void PreviewBehaviour::act_at_reading(const page_bridge::PageCall& call, std::string missing) {
  if (!c_.has_page()) {
    fail(missing);
    return;
  }
  // The reply can come after this object is gone; the token is tested before any member is
  // touched.
  std::weak_ptr<bool> alive = alive_;
  c_.call_page(call, [this, alive, missing = std::move(missing)](page_bridge::PageReply reply) {
    if (alive.expired()) return;
    if (reply && reply->is_boolean() && reply->get<bool>()) return;
    fail(missing);
  });
}

void PreviewBehaviour::copy_block(CopyBlockKind kind) {
  act_at_reading(
      page_bridge::PageCall(M::copy_at_reading,
                            {{"kind", page_bridge::PageValue(std::string(raw_value(kind)))}}),
      std::string(missing_text(kind)));
}

void PreviewBehaviour::fold(SectionFold fold) {
  act_at_reading(
      page_bridge::PageCall(M::fold_at_reading,
                            {{"action", page_bridge::PageValue(std::string(raw_value(fold)))}}),
      "No section here");
}

void PreviewBehaviour::annotate_block_at_reading() {
  // Checked before the page is asked, so read-only notes get their own reason and not the
  // missing-block text.
  if (c_.notes_read_only()) {
    fail("Notes can't be saved here");
    return;
  }
  act_at_reading(page_bridge::PageCall(M::annotate_reading_block), "No block here to note");
}

void PreviewBehaviour::show_sidebar_tab(SidebarTab tab) {
  if (c_.is_presenting.peek()) return;
  requested_sidebar_tab.set(tab);
  // Only a hidden sidebar is opened; another column layout the reader has chosen is left as it is.
  if (c_.column_visibility.peek() == ColumnVisibility::detail_only)
    c_.column_visibility.set(ColumnVisibility::all);
}

void PreviewBehaviour::show_outline_levels(std::optional<int> level) {
  // Repeated here although show_sidebar_tab has the same check, because its early return would not
  // stop the level request below from being set.
  if (c_.is_presenting.peek()) return;
  show_sidebar_tab(SidebarTab::outline);
  // No level becomes 0, the value for which OutlineCollapse::show_levels expands everything.
  outline_level_request.set(level.value_or(0));
}

// Returns a copy of the selected note, or nullopt after telling the reader why, so callers just
// return when it is empty. A selected id that is no longer in the list counts as no selection.
std::optional<core_api::Note> PreviewBehaviour::changeable_selected_note() {
  const auto& id = selected_note.peek();
  const auto& list = c_.notes.peek();
  const auto it = id ? std::find_if(list.begin(), list.end(),
                                    [&](const core_api::Note& n) { return n.id == *id; })
                     : list.end();
  if (it == list.end()) {
    fail("Select a note in the Notes tab first");
    return std::nullopt;
  }
  // Both the document-wide state and the single note can forbid changes, and they share one
  // message.
  if (c_.notes_read_only() || c_.is_repository_note(it->id)) {
    fail("This note can't be changed here");
    return std::nullopt;
  }
  return *it;
}

void PreviewBehaviour::change_selected(NoteChange::Kind kind, const core_api::Note& note) {
  // With the session or its model gone, the command ends here without a message.
  auto open = session.lock();
  if (!open || !open->model()) return;
  // The model tells the reader when the change fails.
  open->model()->change_note(NoteChange{kind, note.id, {}}, [](std::optional<NoteChangeError>) {});
}

void PreviewBehaviour::accept_selected_note() {
  const auto note = changeable_selected_note();
  if (!note) return;
  // The same condition under which note_menu offers Accept and Reopen; the two should change
  // together.
  if (note->status != core_api::NoteStatus::addressed ||
      note->action == core_api::NoteAction::keep) {
    fail("Only an answered note can be accepted");
    return;
  }
  change_selected(NoteChange::Kind::accept, *note);
}

void PreviewBehaviour::reopen_selected_note() {
  // Comes first because show_sidebar_tab does nothing while presenting, and the request set at the
  // end would have no visible tab.
  if (c_.is_presenting.peek()) {
    fail("Stop presenting to reopen a note");
    return;
  }
  const auto note = changeable_selected_note();
  if (!note) return;
  if (note->status != core_api::NoteStatus::addressed ||
      note->action == core_api::NoteAction::keep) {
    fail("Only an answered note can be reopened");
    return;
  }
  show_sidebar_tab(SidebarTab::notes);
  // Only asks for the reopen by id; the note itself is not changed here.
  reopen_note_request.set(note->id);
}

void PreviewBehaviour::delete_selected_note() {
  // Deleting puts no condition on status or action, so a kept note can go too.
  if (const auto note = changeable_selected_note())
    change_selected(NoteChange::Kind::remove, *note);
}

}  // namespace quarnel::app::model
