#pragma once
// Places in the page that messages and replies report.

#include <cstdint>
#include <optional>

#include "quarnel/app/page_value.hpp"

namespace quarnel::app::page_bridge {

// A rectangle in view points.
struct PageRect {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PageRect&, const PageRect&) = default;
};

// A reading place: a source line (1-based) and how far into its block (0 to 1).
struct PagePosition {
  std::int64_t line = 1;
  double offset = 0;
  friend bool operator==(const PagePosition&, const PagePosition&) = default;

  // From an object whose "line" is a number above 0; "offset" 0 when absent or not
  // finite, else clamped to 0 ... 1. Anything else gives none.
  static std::optional<PagePosition> from(const PageValue* value);
};

}  // namespace quarnel::app::page_bridge
