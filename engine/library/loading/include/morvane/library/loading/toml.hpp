#pragma once
// `toml`: TOML documents as dictionaries, and `toml.encode` in its scope.

#include <expected>
#include <string>
#include <string_view>

#include "morvane/library/foundations/func.hpp"
#include "morvane/library/loading/load_error.hpp"

namespace morvane::library {

const NativeFuncData& toml_function();

// The root table of a TOML text as a dictionary, or the error at its place in `data`.
std::expected<Value, LoadError> decode_toml(std::string_view data);
// The dictionary as a document; an error text when a none stands where TOML has no gap.
std::expected<std::string, std::string> encode_toml(const Dict& d, bool pretty);

}  // namespace morvane::library
