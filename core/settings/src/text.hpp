#pragma once
// Small text helpers shared by the settings sources.

#include <string>
#include <string_view>

namespace quarnel::settings {

bool iequals_ascii(std::string_view a, std::string_view b);
std::string lower_ascii(std::string_view text);

}  // namespace quarnel::settings
