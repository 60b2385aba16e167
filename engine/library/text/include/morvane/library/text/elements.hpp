#pragma once
// What the text elements' generated tables need: the property values and records, and
// the defaults that are built once.

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/text/props.hpp"
#include "morvane/library/text/records.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/library/visualize/shape_fields.hpp"
#include "morvane/library/visualize/stroke.hpp"

namespace morvane::library {

// Both strokes: part by part; otherwise the inner value (an inner auto drops the outer
// stroke, the default auto keeps the inner one).
inline Smart<Stroke> fold(const Smart<Stroke>& inner, const Smart<Stroke>& outer) {
  if (inner.is_custom() && outer.is_custom())
    return Smart<Stroke>::custom(fold_stroke(inner.custom_value(), outer.custom_value()));
  return inner;
}

namespace text {
// Black, fully opaque.
Paint default_text_fill();
// Yellow at alpha 161 of 255.
std::optional<Paint> default_highlight_fill();
}  // namespace text

}  // namespace morvane::library
