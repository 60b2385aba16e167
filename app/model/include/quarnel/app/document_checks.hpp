#pragma once
// The order in which a document's check issues are listed.

#include <vector>

#include "quarnel/app/core_api.hpp"

namespace quarnel::app::model {

// Errors first, then by line, then by column; issues equal in all three keep their order.
std::vector<core_api::CheckIssue> sorted_issues(std::vector<core_api::CheckIssue> issues);

}  // namespace quarnel::app::model
