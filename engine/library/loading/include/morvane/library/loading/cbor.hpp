#pragma once
// `cbor`: one CBOR item as a value, and `cbor.encode` in its scope.

#include <expected>
#include <string>
#include <string_view>

#include "morvane/library/foundations/func.hpp"
#include "morvane/library/loading/load_error.hpp"

namespace morvane::library {

const NativeFuncData& cbor_function();

// The first item of `data` (what follows it is ignored), or the error (no position).
std::expected<Value, LoadError> decode_cbor(std::string_view data);
// Definite lengths, shortest heads, each float in the narrowest width that holds it.
std::string encode_cbor(const Value& v);

}  // namespace morvane::library
