/*
 * Formats the status bar's texts from a word count or a document status. An optional result that
 * is empty means there is no text to show for that item.
 */
#include "quarnel/app/status_bar_text.hpp"

#include <fmt/format.h>

#include <cmath>

namespace quarnel::app::model::status_bar {

namespace {

std::string grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: for 1234567 that is before
    // index 1 (six left) and index 4 (three left), giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string word_count(std::uint64_t words) {
  if (words == 1) return "1 word";
  return grouped(words) + " words";
}

std::string reading_time(std::uint64_t words) {
  // Rounds to the nearest minute at 230 words each, halves going up: 114 words round to 0 and read
  // "under a minute", 115 give exactly 0.5 and read "1 min read".
  const double minutes = std::round(static_cast<double>(words) / 230.0);
  if (minutes < 1) return "under a minute";
  return fmt::format("{:.0f} min read", minutes);
}

std::optional<std::string> project_label(const core_api::DocumentStatus& status) {
  // Name and version are joined only when both are known; otherwise whichever exists stands alone.
  if (status.project_name && status.project_version)
    return *status.project_name + " " + *status.project_version;
  if (status.project_name) return status.project_name;
  return status.project_version;
}

std::optional<std::string> branch_label(const core_api::DocumentStatus& status) {
  if (!status.branch) return std::nullopt;
  return status.dirty ? *status.branch + " (modified)" : *status.branch;
}

std::optional<std::string> branch_tooltip(const core_api::DocumentStatus& status) {
  // This reads file_dirty while the label reads dirty, so the two need not appear together.
  if (!status.file_dirty) return std::nullopt;
  return std::string("This document has uncommitted changes");
}

std::string project_tooltip(const core_api::DocumentStatus& status) {
  // The drift text, when there is one, replaces the general hint.
  return status.drift.value_or("Where the project version comes from");
}

std::string project_accessible_label(const core_api::DocumentStatus& status) {
  std::string label = project_label(status).value_or("");
  if (status.drift) label += ", version mismatch";
  return label;
}

}  // namespace quarnel::app::model::status_bar
