#pragma once
// The smartquote element's capabilities, for its generated table.

#include "morvane/library/foundations/content_ops.hpp"

namespace morvane::library {

struct SmartQuoteElem;

// The plain ASCII quote the element stands for.
template <>
const PlainText& capability_of<PlainText, SmartQuoteElem>();

}  // namespace morvane::library
