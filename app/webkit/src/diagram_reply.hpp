#pragma once
// What the export page answers for one chart, as a drawn chart: its SVG, and its PNG when the
// page sent valid Base64 of one. No SVG, or no object at all, is no chart.

#include <optional>

#include "quarnel/app/core_api.hpp"

typedef struct _JSCValue JSCValue;

namespace quarnel::app::webkit {

std::optional<core_api::RenderedDiagram> diagram_reply(JSCValue* value,
                                                       const core_api::DiagramSource& source);

}  // namespace quarnel::app::webkit
