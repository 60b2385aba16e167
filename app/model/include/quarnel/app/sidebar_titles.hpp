#pragma once
// The counted titles of a document window's sidebar tabs: the changes listed, the notes waiting
// for the reader (addressed by the agent and not merely kept) and the issues found.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_model.hpp"
#include "quarnel/app/document_preview.hpp"

namespace quarnel::app::model {

// "Changes", or "Changes (N)" for a list of N ≥ 1 entries; no list counts as none.
std::string changes_tab_title(const std::optional<ChangeList>& list);
// The notes counted in the Notes tab's title; orphaned ones count as well.
std::int64_t notes_waiting_for_reader(const std::vector<core_api::Note>& notes);
std::string notes_tab_title(const std::vector<core_api::Note>& notes);
// "Issues" for any count below 1, else "Issues (N)".
std::string issues_title(std::int64_t count);

}  // namespace quarnel::app::model
