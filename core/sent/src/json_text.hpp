#pragma once
// Writing the values the manifest keeps: as pretty text for the file, as compact text to
// tell two values apart.

#include <string>
#include <string_view>

#include "quarnel/json/json.hpp"

namespace quarnel::sent::json_text {

void append_string(std::string& out, std::string_view text);
// `indent` is the indentation of the line the value starts on; pretty text breaks arrays
// and objects into one entry per line, two spaces deeper.
void append_pretty(std::string& out, const json::Value& value, std::size_t indent);
std::string compact(const json::Value& value);

}  // namespace quarnel::sent::json_text
