/*
 * Reads a scroll position sent by the page, refusing a bad line but repairing a bad offset.
 */
#include "quarnel/app/page_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "json_read.hpp"

namespace quarnel::app::page_bridge {

std::optional<PagePosition> PagePosition::from(const PageValue* value) {
  const auto line = json_read::integer(json_read::member(value, "line"));
  // A fraction above 0 but below 1 names no line.
  if (!line || *line <= 0) return std::nullopt;
  double offset = json_read::number(json_read::member(value, "offset")).value_or(0);
  // NaN would pass through clamp unchanged. A missing offset becomes 0, and 1.7 becomes 1.
  if (!std::isfinite(offset)) offset = 0;
  return PagePosition{*line, std::clamp(offset, 0.0, 1.0)};
}

}  // namespace quarnel::app::page_bridge
