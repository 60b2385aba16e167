/*
 * Decides what the notes tab says, which menu commands a note offers, and how a reopen goes from
 * request to change. A reopen takes two steps: take_reopen_request remembers the note, then
 * confirm_reopen turns it and the follow-up text into a NoteChange and clears both. The other
 * functions work from their arguments alone.
 */
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "quarnel/app/note_groups.hpp"

namespace quarnel::app::model {

const char* notes_read_only_message(bool in_remote_mirror, bool has_notes_path) {
  return in_remote_mirror && !has_notes_path ? kNotesRemoteReadOnly : kNotesReadOnly;
}

std::string notes_empty_description(bool read_only, bool in_remote_mirror, bool has_notes_path) {
  return read_only ? notes_read_only_message(in_remote_mirror, has_notes_path) : kNotesEmptyHint;
}

bool note_locked(const core_api::Note& note, bool notes_read_only,
                 const std::set<std::string>& repository_ids) {
  // Compares the whole id with the given set and ignores its prefix; either condition is enough to
  // lock the note.
  return notes_read_only || repository_ids.contains(note.id);
}

std::vector<NoteMenuItem> note_menu(const core_api::Note& note, bool locked) {
  std::vector<NoteMenuItem> items;
  // Only an answered note can be accepted or reopened; a kept passage never asks for either.
  if (note.status == core_api::NoteStatus::addressed && note.action != core_api::NoteAction::keep) {
    items.push_back({NoteMenuCommand::accept, "Accept", !locked, false});
    items.push_back({NoteMenuCommand::reopen, "Reopen\u2026", !locked, false});
  }
  // Showing a note ignores the lock, while the commands that change it stay in the menu but are
  // disabled.
  items.push_back({NoteMenuCommand::show, "Show in Document", true, false});
  items.push_back({NoteMenuCommand::divider, "", true, false});
  items.push_back({NoteMenuCommand::remove, "Delete Note", !locked, true});
  return items;
}

void NotesTabState::take_reopen_request(std::optional<std::string>& request,
                                        const std::vector<core_api::Note>& notes) {
  if (!request) return;
  // The request is emptied before the lookup, so one that names a note no longer listed is
  // dropped, and reopening_ stays as it was.
  const std::string id = std::exchange(request, std::nullopt).value();
  const auto it = std::ranges::find(notes, id, &core_api::Note::id);
  if (it != notes.end()) reopening_ = *it;
}

std::optional<NoteChange> NotesTabState::confirm_reopen() {
  if (!reopening_) return std::nullopt;
  // Built first, because the next two lines clear the values it reads.
  NoteChange change{NoteChange::Kind::reopen, reopening_->id, follow_up};
  reopening_.reset();
  follow_up.clear();
  return change;
}

bool NotesTabState::should_save_instruction(InstructionMoment moment, bool needs_saving,
                                            bool notes_read_only) {
  switch (moment) {
    // An explicit submit saves whatever the two flags say.
    case InstructionMoment::submitted:
      return true;
    case InstructionMoment::focus_left:
      return needs_saving;
    case InstructionMoment::footer_gone:
      return needs_saving && !notes_read_only;
  }
  return false;
}

std::string reopen_title(const core_api::Note& note) { return fmt::format("Reopen {}", note.id); }

}  // namespace quarnel::app::model
