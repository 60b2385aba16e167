#pragma once
// Small text helpers shared by the settings sources.

#include <string>
#include <string_view>

namespace quarnel::settings_text {

bool iequals_ascii(std::string_view a, std::string_view b);
std::string lower_ascii(std::string_view text);
// Leading and trailing Unicode White_Space removed.
std::string_view trim(std::string_view text);
// The text in double quotes with \" \\ \t \r \n \0 escaped and other controls as \u{hex}.
std::string debug_quote(std::string_view text);

}  // namespace quarnel::settings_text
