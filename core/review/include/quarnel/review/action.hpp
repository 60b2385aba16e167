#pragma once
// The action a review note asks for, on its own so that readers below the review notes
// (the spoken notes of the document tree) can name it.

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
