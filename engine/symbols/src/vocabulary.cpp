/*
 * Finds vocabulary entries by binary search over name-sorted tables and hands out the root, sym
 * and emoji modules.
 */
#include "morvane/symbols/vocabulary.hpp"

#include <algorithm>

namespace morvane::symbols {
namespace {
#include "vocabulary_tables.inc"
}  // namespace

const Entry* Module::find(std::string_view name) const {
  // The entries must ascend byte-wise by name, or the search misses names that are present.
  const auto it = std::lower_bound(entries.begin(), entries.end(), name,
                                   [](const Entry& e, std::string_view n) { return e.name < n; });
  return it != entries.end() && it->name == name ? &*it : nullptr;
}

const Module& root() { return kModule; }
const Module& sym() { return kModule_sym; }
const Module& emoji() { return kModule_emoji; }

}  // namespace morvane::symbols
