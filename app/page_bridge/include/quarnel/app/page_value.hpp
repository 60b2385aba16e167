#pragma once
// What travels between the app and the preview page: JSON values (strings, Booleans,
// signed and unsigned 64-bit integers, doubles, arrays, string-keyed objects and null).

#include <nlohmann/json.hpp>

namespace quarnel::app::page_bridge {

using PageValue = nlohmann::json;

}  // namespace quarnel::app::page_bridge
