#pragma once
// The document's charts drawn for an export or a print before the core is asked for it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/export_runner.hpp"

namespace quarnel::app::webkit {
class DiagramRenderer;
class PreviewWebContext;
}  // namespace quarnel::app::webkit

namespace quarnel::app::gtk {

// The web context every preview shares (the diagram page joins it).
webkit::PreviewWebContext& preview_web_context();

// The one renderer of the process, made on first use.
webkit::DiagramRenderer& diagram_renderer(const exports::ExportServices& services);

// Draws the charts of `markdown` (from the cache where it can) and hands them on, on main.
void with_diagrams(const exports::ExportServices& services, const std::string& markdown,
                   const std::optional<std::string>& document,
                   std::function<void(std::vector<core_api::RenderedDiagram>)> then);

}  // namespace quarnel::app::gtk
