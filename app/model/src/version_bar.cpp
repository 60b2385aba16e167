/*
 * Decides what the comparison bar says and which parts of it show. An unavailable version
 * overrides the rest: its announcement becomes the title, and counts and the next control are
 * hidden.
 */
#include "quarnel/app/version_bar.hpp"

namespace quarnel::app::model {

std::optional<std::string> unavailable_label(const VersionUnavailable& why) {
  using K = VersionUnavailable::Kind;
  // Only these two kinds bring a label of their own; the others give none.
  if (why.kind == K::not_in_version || why.kind == K::not_text) return why.text;
  return std::nullopt;
}

std::string compare_bar_title(const ActiveComparison& c) {
  // The order sets the priority: the reason it is unavailable, then an explicit title, then one
  // built from the label.
  if (c.unavailable) return c.unavailable->announcement();
  if (c.title) return *c.title;
  return "Compared with " + c.label;
}

std::string compare_bar_counts(const ActiveComparison& c) {
  if (c.changed == 0 && c.removed == 0) return "No changes";
  // Once either count is above zero both are written, as in "3 changed · 0 removed".
  return std::to_string(c.changed) + " changed \u00B7 " + std::to_string(c.removed) + " removed";
}

bool compare_bar_shows_counts(const ActiveComparison& c) { return !c.unavailable; }

bool compare_bar_shows_next(const ActiveComparison& c) {
  return !c.unavailable && (c.changed != 0 || c.removed != 0);
}

}  // namespace quarnel::app::model
