#pragma once
// The action a review note asks for.

#include <cstdint>

namespace quarnel::review {

enum class Action : std::uint8_t {
  Fix,
  Simplify,
  Expand,
  Verify,
  Question,
  Restructure,
  Keep,
  Note
};

}  // namespace quarnel::review
