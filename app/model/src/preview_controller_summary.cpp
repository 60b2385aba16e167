// The spoken summary of what changed in the document.

#include <algorithm>

#include "quarnel/app/preview_controller.hpp"

namespace quarnel::app::model {

// Names up to three sections in full and counts the rest. Five names A to E become "A, B, C and 2
// more sections"; four end in the singular "1 more section".
std::string PreviewController::spoken_sections(const std::vector<std::string>& names) {
  const std::size_t n = names.size();
  if (n == 0) return {};
  if (n == 1) return names[0];
  if (n <= 3) {
    std::string out;
    // Stops one short of the end, since the last name follows "and": two names give "A and B",
    // three give "A, B and C".
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (i) out += ", ";
      out += names[i];
    }
    return out + " and " + names[n - 1];
  }
  std::string out = names[0] + ", " + names[1] + ", " + names[2] + " and ";
  if (n == 4) return out + "1 more section";
  return out + std::to_string(n - 3) + " more sections";
}

std::string PreviewController::spoken_change_summary() const {
  // Each section is kept once, in the order of its first change, and changes outside a named
  // section add nothing. The list comes from change_list_ even while a comparison is shown.
  std::vector<std::string> sections;
  if (change_list_) {
    for (const auto& e : change_list_->entries)
      if (!e.section.empty() &&
          std::find(sections.begin(), sections.end(), e.section) == sections.end())
        sections.push_back(e.section);
  }
  const std::string s = spoken_sections(sections);
  const std::string in = s.empty() ? "" : ", in " + s;

  if (!comparison) {
    const std::size_t n = change_list_ ? change_list_->entries.size() : 0;
    const bool marked = change_list_ && change_list_->marked_read;
    const bool since_read = change_list_ && change_list_->since_last_read;
    if (n > 0) {
      const std::string count = n == 1 ? "1 change" : std::to_string(n) + " changes";
      // The mark wins over the last reading when both flags are set, here and in the sentences for
      // no changes.
      const char* phrase = marked       ? "since you marked it read"
                           : since_read ? "since you last read it"
                                        : "since you opened it";
      return count + " " + phrase + in + ".";
    }
    if (marked) return "No changes since you marked it read.";
    if (since_read) return "No changes since you last read it.";
    return "No changes since you opened it.";
  }

  const auto& c = *comparison;
  using U = ComparisonSummary::Unavailable;
  switch (c.unavailable) {
    case U::none:
      // With 2 changed, 1 removed and one section Setup, the other branch ends in "2 changed and 1
      // removed, in Setup."
      if (c.changed == 0 && c.removed == 0) return "Compared with " + c.label + ": no changes.";
      return "Compared with " + c.label + ": " + std::to_string(c.changed) + " changed and " +
             std::to_string(c.removed) + " removed" + in + ".";
    case U::not_in_version:
      return "Not in " + c.unavailable_text + ".";
    case U::not_text:
      return "Can't compare with " + c.unavailable_text + ".";
    case U::failed:
      return "Couldn't compare: " + c.unavailable_text;
    case U::unchanged:
      return c.unavailable_text + ".";
    case U::nothing_yet:
      return "Nothing to compare with yet.";
  }
  // Reached only by a value without a case. The switch has no default, which lets a compiler point
  // out an enumerator that was added and not handled.
  return {};
}

}  // namespace quarnel::app::model
