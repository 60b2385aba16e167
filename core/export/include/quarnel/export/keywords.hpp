#pragma once
// The provenance keywords every export writes into its metadata.

#include <string>
#include <string_view>
#include <vector>

#include "quarnel/settings/settings.hpp"

namespace quarnel::exports {

inline constexpr std::string_view kVersion = "0.1.0";

// "qnview:generator=Quarnel Studio 0.1.0", then "qnview:KEY=VALUE" for the Git and project
// facts the settings hold, the preset and the note count.
std::vector<std::string> provenance_keywords(const settings::Settings& settings);

}  // namespace quarnel::exports
