#pragma once
// What element fields read from the styles in force: the innermost value set for an
// element's field. The chain itself (with folding and its order) is the style module's.

#include <cstdint>
#include <optional>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

class StyleChain {
 public:
  virtual ~StyleChain() = default;
  // The innermost value set for field `field` of `elem`, as it was given.
  virtual std::optional<Value> get(Element elem, std::uint8_t field) const = 0;
};

// A chain with nothing set.
class EmptyStyleChain final : public StyleChain {
 public:
  std::optional<Value> get(Element, std::uint8_t) const override { return std::nullopt; }
};

}  // namespace morvane::library
