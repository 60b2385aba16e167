// libFuzzer target over PDF bytes: reading the file and drawing its first page as a form.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "morvane/pdfwriter/pdfwriter.hpp"

// Imports the input into a one-page document; unreadable input ends the run early, and any refusal
// but an invalid page aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace pdfw = morvane::pdfw;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  auto pdf = pdfw::EmbeddedPdf::from_bytes(bytes);
  if (!pdf) return 0;
  pdfw::Settings settings;
  // An EmbeddedPdfVersion refusal would abort at the end; the document is given PdfVersion's
  // highest value, with no standard selected.
  settings.conformance = *pdfw::PdfConformance::build(pdfw::PdfVersion::Pdf20, std::nullopt, false);
  pdfw::Document doc(settings);
  if (!doc.start_page({100, 100, std::nullopt, std::nullopt})) std::abort();
  doc.surface().draw_pdf_page(*pdf, 0, {50, 50});
  auto result = std::move(doc).finish();
  if (!result && result.error().kind != pdfw::ErrorKind::EmbeddedPdfInvalidPage) std::abort();
  return 0;
}
