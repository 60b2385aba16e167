#pragma once
// A BibLaTeX name list: names split at a top-level "and", each into its given, particle,
// family and suffix parts by the three comma forms, braced groups kept whole; "others"
// stays as a literal name.

#include <string_view>
#include <vector>

#include "morvane/csl/entry.hpp"

namespace morvane::csl::biblatex {

std::vector<Name> parse_names(std::string_view list);

}  // namespace morvane::csl::biblatex
