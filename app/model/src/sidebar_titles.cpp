/*
 * Builds sidebar titles that carry a count in parentheses, with one helper deciding when the count
 * is shown. The notes title counts just the notes that pass the filter below, not the whole list.
 */
#include "quarnel/app/sidebar_titles.hpp"

#include <algorithm>

namespace quarnel::app::model {

namespace {

std::string counted(const char* title, std::int64_t count) {
  // Zero and negative counts give the bare title: 3 gives "Notes (3)", 0 gives "Notes".
  if (count < 1) return title;
  return std::string(title) + " (" + std::to_string(count) + ")";
}

}  // namespace

std::string changes_tab_title(const std::optional<ChangeList>& list) {
  // A missing list and an empty one read the same, as plain "Changes".
  return counted("Changes", list ? static_cast<std::int64_t>(list->entries.size()) : 0);
}

std::int64_t notes_waiting_for_reader(const std::vector<core_api::Note>& notes) {
  return std::count_if(notes.begin(), notes.end(), [](const core_api::Note& n) {
    // Both conditions must hold: an addressed note whose action is keep is left out of the count.
    return n.status == core_api::NoteStatus::addressed && n.action != core_api::NoteAction::keep;
  });
}

std::string notes_tab_title(const std::vector<core_api::Note>& notes) {
  return counted("Notes", notes_waiting_for_reader(notes));
}

std::string issues_title(std::int64_t count) { return counted("Issues", count); }

}  // namespace quarnel::app::model
