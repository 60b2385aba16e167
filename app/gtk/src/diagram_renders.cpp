#include "diagram_renders.hpp"

#include "quarnel/app/diagram_renderer.hpp"

namespace quarnel::app::gtk {

webkit::DiagramRenderer& diagram_renderer(const exports::ExportServices& services) {
  // Lives as long as the process: its page is loaded once and kept.
  static webkit::DiagramRenderer* renderer = new webkit::DiagramRenderer(
      {services.main, services.pool, services.core, preview_web_context()},
      webkit::DiagramRenderer::default_cache_folder());
  return *renderer;
}

void with_diagrams(const exports::ExportServices& services, const std::string& markdown,
                   const std::optional<std::string>& document,
                   std::function<void(std::vector<core_api::RenderedDiagram>)> then) {
  auto sources = services.core.export_diagram_sources(markdown, document);
  // A document the core cannot read for charts is exported without them; the export says why.
  if (!sources || sources->empty()) {
    then({});
    return;
  }
  diagram_renderer(services).render(std::move(*sources), std::move(then));
}

}  // namespace quarnel::app::gtk
