/*
 * Sorts notes into titled groups for display and turns one note into the text and symbols of its
 * row. Grouping looks at the orphaned flag, then the action, then the status, and leaves out
 * groups with nothing in them. Rows take their title and symbol from the same fixed action table
 * that callers can list, and a repository note is recognised by the prefix of its id. Nothing here
 * keeps state between calls.
 */
#include "quarnel/app/note_groups.hpp"

#include <fmt/format.h>

namespace quarnel::app::model {

namespace {
// note_action_info falls back to the last entry, so an entry added after "Note" would become the
// new fallback.
constexpr std::array<NoteActionInfo, 8> kActions = {{
    {core_api::NoteAction::fix, "Fix", "wrench.adjustable"},
    {core_api::NoteAction::simplify, "Simplify", "scissors"},
    {core_api::NoteAction::expand, "Expand", "text.badge.plus"},
    {core_api::NoteAction::verify, "Verify", "checkmark.seal"},
    {core_api::NoteAction::question, "Question", "questionmark.bubble"},
    {core_api::NoteAction::restructure, "Restructure", "tablecells"},
    {core_api::NoteAction::keep, "Keep", "lock"},
    {core_api::NoteAction::note, "Note", "text.bubble"},
}};
constexpr std::string_view kRepositoryPrefix = "repository:";
}  // namespace

const std::array<NoteActionInfo, 8>& note_actions() { return kActions; }

const NoteActionInfo& note_action_info(core_api::NoteAction action) {
  for (const auto& info : kActions)
    if (info.action == action) return info;
  return kActions.back();
}

std::vector<NoteGroup> note_groups(const std::vector<core_api::Note>& all) {
  // One pass into five buckets keeps the notes' order in each and makes a thousand
  // notes cost one walk per change.
  enum { for_you, waiting, protect, cant_find, done, count };
  // Listed in the enum's order, because the slot chosen below is an index into this array; it is
  // also the order in which the groups are returned.
  std::array<NoteGroup, count> groups{{{kGroupForYou, {}},
                                       {kGroupWaiting, {}},
                                       {kGroupProtected, {}},
                                       {kGroupCantFind, {}},
                                       {kGroupDone, {}}}};
  for (const auto& note : all) {
    int slot = done;
    // The first match wins: an orphaned note with the keep action goes to cant_find, and a keep
    // note goes to protect even while its status is open.
    if (note.orphaned)
      slot = cant_find;
    else if (note.action == core_api::NoteAction::keep)
      slot = protect;
    else if (note.status == core_api::NoteStatus::addressed)
      slot = for_you;
    else if (note.status == core_api::NoteStatus::open)
      slot = waiting;
    groups[static_cast<std::size_t>(slot)].notes.push_back(note);
  }
  std::vector<NoteGroup> shown;
  for (auto& group : groups)
    if (!group.notes.empty()) shown.push_back(std::move(group));
  return shown;
}

bool is_repository_note_id(std::string_view id) { return id.starts_with(kRepositoryPrefix); }

NoteRowText note_row(const core_api::Note& note) {
  const auto& info = note_action_info(note.action);
  NoteRowText row;
  row.title = info.title;
  row.symbol = info.symbol;
  row.secondary_title = note.action == core_api::NoteAction::keep;
  row.repository_badge = is_repository_note_id(note.id);
  if (row.repository_badge) {
    row.trailing = "Repository";
    row.trailing_help = "Committed to the repository; shown read-only";
  } else {
    row.trailing = note.id;
  }
  row.quote = note.quote;
  if (!note.note.empty()) row.note = note.note;
  for (const auto& message : note.thread)
    row.thread.push_back({message.from_agent ? "sparkles" : "person",
                          message.from_agent ? "Agent" : "You", message.text});
  return row;
}

}  // namespace quarnel::app::model
