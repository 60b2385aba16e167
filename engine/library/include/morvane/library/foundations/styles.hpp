#pragma once
// What element fields read from the styles in force: the innermost value set for an
// element's field. The chain itself (with folding and its order) is the style module's.

#include <cstdint>
#include <optional>
#include <vector>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

class StyleChain {
 public:
  virtual ~StyleChain() = default;
  // The innermost value set for field `field` of `elem`, as it was given.
  virtual std::optional<Value> get(Element elem, std::uint8_t field) const = 0;
  // Every value set for the field, innermost first, for fields that fold; a chain that
  // keeps only the innermost value gives that one.
  virtual std::vector<Value> get_all(Element elem, std::uint8_t field) const {
    auto v = get(elem, field);
    if (!v) return {};
    return {std::move(*v)};
  }
};

// A chain with nothing set.
class EmptyStyleChain final : public StyleChain {
 public:
  std::optional<Value> get(Element, std::uint8_t) const override { return std::nullopt; }
};

}  // namespace morvane::library
