#pragma once
// The texts of the bar under a document: its length, reading time, project and branch.

#include <cstdint>
#include <optional>
#include <string>

#include "quarnel/app/core_model.hpp"

namespace quarnel::app::model::status_bar {

// "1 word", otherwise "12,345 words".
std::string word_count(std::uint64_t words);
// At 230 words a minute, halves rounded up: "under a minute" or "2 min read".
std::string reading_time(std::uint64_t words);
// Name and version joined by a space; absent when neither is known.
std::optional<std::string> project_label(const core_api::DocumentStatus& status);
// "main", "main (modified)".
std::optional<std::string> branch_label(const core_api::DocumentStatus& status);
std::optional<std::string> branch_tooltip(const core_api::DocumentStatus& status);
std::string project_tooltip(const core_api::DocumentStatus& status);
std::string project_accessible_label(const core_api::DocumentStatus& status);

}  // namespace quarnel::app::model::status_bar
