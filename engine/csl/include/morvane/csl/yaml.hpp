#pragma once
// CSL YAML bibliographies, read as CSL-JSON is: a sequence of entries, a mapping whose
// `references` holds that sequence, or a mapping from each key to its entry. Dates may
// also be given as `year`, `month` and `day`. A root that is no collection is an error,
// so that telling YAML from BibLaTeX by trying stays meaningful.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/csl/entry.hpp"

namespace morvane::csl {

struct YamlError {
  struct Location {
    std::size_t line = 0;    // from 0, as the YAML reader counts
    std::size_t column = 0;  // from 0, in characters
    std::size_t byte = 0;
  };
  std::string message;  // the description, e.g. "did not find expected key"
  std::optional<Location> at;
};

// Bounds: nesting 128 deep, and 1,000,000 nodes with every alias counted as its copy.
inline constexpr std::size_t kMaxYamlDepth = 128;
inline constexpr std::size_t kMaxYamlNodes = 1'000'000;

std::expected<std::vector<Entry>, YamlError> read_csl_yaml(std::string_view text);

}  // namespace morvane::csl
