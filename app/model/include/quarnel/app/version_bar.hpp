#pragma once
// The words of the compare bar, from the comparison the preview shows.

#include <string>

#include "quarnel/app/preview_behaviour.hpp"

namespace quarnel::app::model {

// The label a reason carries: only "Not in …" and "Can't compare with …" name a version.
std::optional<std::string> unavailable_label(const VersionUnavailable& why);

// The headline: the comparison's own title, "Compared with " and the label, or the reason.
std::string compare_bar_title(const ActiveComparison& comparison);
// "No changes", or "3 changed · 0 removed".
std::string compare_bar_counts(const ActiveComparison& comparison);
// The counts and "Next" show only for a found version; "Next" only when something differs.
bool compare_bar_shows_counts(const ActiveComparison& comparison);
bool compare_bar_shows_next(const ActiveComparison& comparison);

}  // namespace quarnel::app::model
