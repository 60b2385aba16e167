// RealCore's exports: the document typeset by the core's own engine.

#include "convert.hpp"
#include "quarnel/app/real_core.hpp"

namespace quarnel::app::core_bindings {

namespace b = bindings;
using namespace convert;

core_api::CoreResult<std::string> RealCore::export_pdf(
    const std::string& document, const std::string& markdown,
    const std::optional<std::string>& preset,
    const std::vector<core_api::SettingOverride>& overrides,
    const std::vector<core_api::RenderedDiagram>& diagrams,
    const std::optional<core_api::PdfNotes>& notes) {
  // The binding of an operation the library lacks ends the process: ask first.
  if (b::entries().func_export_pdf == nullptr)
    return core_api::StubCore::export_pdf(document, markdown, preset, overrides, diagrams, notes);
  std::optional<b::PdfNotes> wire_notes;
  if (notes) wire_notes = b::PdfNotes{notes->mine, notes->repository, notes->open_only};
  auto r = b::export_pdf(document, markdown, preset, to(overrides), to(diagrams), wire_notes);
  if (!r) return failed<std::string>(r.error());
  return std::string(r->begin(), r->end());
}

}  // namespace quarnel::app::core_bindings
