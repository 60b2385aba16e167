/*
 * Turns key and button presses in the note popover into one call of the save or cancel callback. A
 * save passes the chosen action and the note text as it stands then.
 */
#include "quarnel/app/annotation_popover.hpp"

#include <fmt/format.h>

#include "quarnel/app/note_groups.hpp"

namespace quarnel::app::model {

std::optional<core_api::NoteAction> action_for_key(std::string_view characters) {
  // "1" gives index 0 and "8" index 7; nothing checks the table's size here, so `note_actions`
  // must hold at least eight entries.
  if (characters.size() != 1 || characters[0] < '1' || characters[0] > '8') return std::nullopt;
  return note_actions()[static_cast<std::size_t>(characters[0] - '1')].action;
}

std::string annotation_help_text(std::size_t number, std::string_view rule) {
  return fmt::format("{} \u00B7 {}", number, rule);
}

AnnotationPopoverModel::AnnotationPopoverModel(NoteRequest request, Save save, Cancel cancel)
    : request_(std::move(request)), save_(std::move(save)), cancel_(std::move(cancel)) {}

bool AnnotationPopoverModel::key(const KeyPress& press) {
  // Escape counts as handled even without a cancel callback, and wins over any characters in the
  // same press.
  if (press.escape) {
    if (cancel_) cancel_();
    return true;
  }
  const auto action = action_for_key(press.characters);
  // Plain digits belong to the note field while it has the focus; only the grid listens.
  if (!action || (!press.control && focus != Focus::grid)) return false;
  if (save_) save_(*action, note);
  return true;
}

void AnnotationPopoverModel::press(std::size_t index) {
  if (index >= note_actions().size() || !save_) return;
  save_(note_actions()[index].action, note);
}

}  // namespace quarnel::app::model
