#pragma once
// `xml`: an XML document as an array of its top-level nodes.

#include <expected>
#include <string_view>

#include "morvane/library/foundations/func.hpp"
#include "morvane/library/loading/load_error.hpp"

namespace morvane::library {

const NativeFuncData& xml_function();

// The document's top-level nodes, or the error at its place in `data`.
std::expected<Value, LoadError> decode_xml(std::string_view data);

}  // namespace morvane::library
