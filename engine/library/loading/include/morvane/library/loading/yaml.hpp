#pragma once
// `yaml`: one YAML document as a value, and `yaml.encode` in its scope.

#include <expected>
#include <string>
#include <string_view>

#include "morvane/library/foundations/func.hpp"
#include "morvane/library/loading/load_error.hpp"

namespace morvane::library {

const NativeFuncData& yaml_function();

// The value of the stream's one document, or the error at its place in `data`.
std::expected<Value, LoadError> decode_yaml(std::string_view data);
// One document in block style.
std::string encode_yaml(const Value& v);

}  // namespace morvane::library
