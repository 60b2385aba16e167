#pragma once
// The order the file manager lists names in, which readers expect of theme and font lists.

#include <string>
#include <string_view>

namespace quarnel::app::settings {

// The sort key: names compare case folded, digits by value ("Theme 9" before "Theme 10").
// Invalid UTF-8 is repaired first, so any bytes give a key.
std::string natural_key(std::string_view text);
bool natural_less(std::string_view a, std::string_view b);

}  // namespace quarnel::app::settings
