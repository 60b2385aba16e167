#include "diagram_renders.hpp"

#include "quarnel/app/background_pool.hpp"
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
  // Finding the charts parses the document: on the pool, so that a long one does not hold
  // the click that asked for the export.
  core_api::CoreApi* core = &services.core;
  runtime::run_in_background(
      services.pool, runtime::Priority::user_initiated, services.main,
      [core, markdown, document] { return core->export_diagram_sources(markdown, document); },
      [services, then = std::move(then)](
          core_api::CoreResult<std::vector<core_api::DiagramSource>> sources) mutable {
        // A document the core cannot read for charts is exported without them; the export
        // says why.
        if (!sources || sources->empty()) {
          then({});
          return;
        }
        diagram_renderer(services).render(std::move(*sources), std::move(then));
      });
}

}  // namespace quarnel::app::gtk
