/*
 * Holds the state of a heading picker: the outline, the query, the headings that match it and the
 * selected one. A changed query or outline recomputes the matches first and then repairs the
 * selection, so a selection made here points into the current matches or is empty. Choosing a
 * heading dismisses the popover and then jumps to it.
 */
#include "quarnel/app/outline_popover.hpp"

#include <algorithm>

namespace quarnel::app::model {

OutlinePopoverModel::OutlinePopoverModel(std::vector<core_api::OutlineEntry> outline,
                                         std::optional<std::string> current, Rank rank,
                                         std::function<void(const std::string&)> jump,
                                         std::function<void()> dismiss)
    : outline_(std::move(outline)),
      current_(std::move(current)),
      rank_(std::move(rank)),
      jump_(std::move(jump)),
      dismiss_(std::move(dismiss)) {
  // Filled before the selection is set, because select_first reads matches_.
  matches_.set(outline_);
  const bool current_listed =
      current_ && std::any_of(outline_.begin(), outline_.end(),
                              [&](const auto& e) { return e.id == *current_; });
  if (current_listed)
    selection_.set(current_);
  else
    select_first();
}

std::vector<core_api::OutlineEntry> OutlinePopoverModel::matches(
    const std::vector<core_api::OutlineEntry>& outline, const std::string& query,
    const Rank& rank) {
  // A query of nothing but spaces and tabs counts as empty and gives the whole outline in document
  // order. Any other query reaches rank untrimmed.
  const auto first = query.find_first_not_of(" \t");
  if (first == std::string::npos || !rank) return outline;
  std::vector<std::string> titles;
  titles.reserve(outline.size());
  for (const auto& e : outline) titles.push_back(e.text);
  std::vector<core_api::OutlineEntry> out;
  for (std::uint32_t i : rank(titles, query)) {
    // rank answers with positions in titles, which line up with outline; a position past the end
    // is skipped.
    if (i < outline.size()) out.push_back(outline[i]);
  }
  return out;
}

void OutlinePopoverModel::set_query(std::string query) {
  // Setting the same query again must not throw away a selection the reader has moved.
  if (query == query_.peek()) return;
  query_.set(std::move(query));
  matches_.set(matches(outline_, query_.peek(), rank_));
  select_first();
}

void OutlinePopoverModel::update(std::vector<core_api::OutlineEntry> outline,
                                 std::optional<std::string> current) {
  if (outline == outline_ && current == current_) return;
  outline_ = std::move(outline);
  current_ = std::move(current);
  matches_.set(matches(outline_, query_.peek(), rank_));
  const auto& selected = selection_.peek();
  // A selected heading that still matches survives the update, even when current has changed.
  if (!selected || !in_matches(*selected)) select_first();
}

void OutlinePopoverModel::move(int delta) {
  const auto& list = matches_.peek();
  if (list.empty()) return;
  // With no selection, or one that is not listed, the count starts before the first row, so a
  // delta of 1 lands on row 0.
  long p = -1;
  if (const auto& selected = selection_.peek()) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].id == *selected) {
        p = static_cast<long>(i);
        break;
      }
    }
  }
  // Stops at the ends without wrapping: in a list of 3, moving by 1 from row 2 gives 3, which is
  // clamped back to 2.
  const long target = std::clamp(p + delta, 0L, static_cast<long>(list.size()) - 1);
  selection_.set(list[static_cast<std::size_t>(target)].id);
}

void OutlinePopoverModel::choose(const std::optional<std::string>& id) {
  const std::optional<std::string> target = id ? id : selection_.peek();
  // An id outside the matches does nothing, so the popover stays open.
  if (!target || !in_matches(*target)) return;
  const std::string chosen = *target;  // dismissing may end the model's owner's state
  if (dismiss_) dismiss_();
  if (jump_) jump_(chosen);
}

void OutlinePopoverModel::close() {
  if (dismiss_) dismiss_();
}

double OutlinePopoverModel::list_height(std::size_t headings, double row_height) {
  // With rows 24 high, 10 headings give 252, 2 headings give 60 raised to 80, and 20 headings give
  // 492 cut to 360.
  return std::clamp(static_cast<double>(headings) * row_height + 12, 80.0, 360.0);
}

double OutlinePopoverModel::indent(std::uint8_t level) {
  // Levels 0 and 1 sit at the edge; level 2 is indented by 12 and level 3 by 24.
  return level >= 2 ? (level - 1) * 12.0 : 0.0;
}

bool OutlinePopoverModel::in_matches(const std::string& id) const {
  const auto& list = matches_.peek();
  return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.id == id; });
}

void OutlinePopoverModel::select_first() {
  const auto& list = matches_.peek();
  selection_.set(list.empty() ? std::nullopt : std::optional<std::string>(list.front().id));
}

}  // namespace quarnel::app::model
