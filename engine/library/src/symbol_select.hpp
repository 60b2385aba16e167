#pragma once
// Choosing a symbol's variant for a set of active modifiers.

#include <optional>
#include <string_view>
#include <vector>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library::symbols {

struct VariantView {
  std::string_view modifiers;
  std::string_view value;
  const char* deprecation;
};

std::vector<VariantView> variants(const ModifiedSymbol& m);
// The best candidate: every active modifier among its own, then the most of its own
// active, then the fewest of its own, then the earliest.
std::optional<std::size_t> best_variant(const std::vector<VariantView>& vs, std::string_view active);

}  // namespace morvane::library::symbols
