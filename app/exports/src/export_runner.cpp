#include "quarnel/app/export_runner.hpp"

#include <memory>
#include <utility>

namespace quarnel::app::exports {

void run_pdf(ExportServices services, PdfExport request,
             std::function<void(core_api::CoreResult<std::string>)> done) {
  auto held = std::make_shared<PdfExport>(std::move(request));
  runtime::run_in_background(
      services.pool, runtime::Priority::user_initiated, services.main,
      [&core = services.core, held] {
        return core.export_pdf(held->document, held->markdown, held->preset, held->overrides,
                               held->diagrams, held->notes);
      },
      [done = std::move(done)](core_api::CoreResult<std::string> result) mutable {
        if (done) done(std::move(result));
      });
}

}  // namespace quarnel::app::exports
