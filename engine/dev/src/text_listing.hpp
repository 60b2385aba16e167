#pragma once
// `realize --text`: every text run of the realized document with its resolved style.

#include <string>
#include <vector>

#include "morvane/library/realization.hpp"

namespace morvane::dev {

std::string text_listing(const std::vector<library::RealizedPair>& pairs);

}  // namespace morvane::dev
