#pragma once
// Style and locale files read into checked element trees: libxml2 parses without network,
// DTDs or external entities; each element and attribute is checked against the element
// that holds it.

#include <expected>
#include <string>
#include <string_view>

#include "morvane/csl/style.hpp"

namespace morvane::csl::detail {

// The root element `expected_root` ("style" or "locale") with its checked descendants.
std::expected<Node, std::string> read_tree(std::string_view text, std::string_view expected_root);

}  // namespace morvane::csl::detail
