#pragma once
// `json`: JSON data as values, and `json.encode` in its scope.

#include <string>
#include <string_view>
#include <expected>

#include "morvane/library/foundations/func.hpp"
#include "morvane/library/loading/load_error.hpp"

namespace morvane::library {

const NativeFuncData& json_function();

// The value of one JSON text, or the error at its place in `data`.
std::expected<Value, LoadError> decode_json(std::string_view data);
// Pretty: one entry a line, two spaces a level; else no white space at all.
std::string encode_json(const Value& v, bool pretty);

}  // namespace morvane::library
