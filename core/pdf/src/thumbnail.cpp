// A thumbnail's PDF: the start of the document, page 1 only and untagged, with one deadline
// for the compile and its retry without math.

#include "export.hpp"
#include "quarnel/pdf/thumbnail.hpp"

namespace quarnel::pdf {

std::expected<Bytes, exports::ExportError> thumbnail_pdf(std::string_view text,
                                                         util::format::Format format) {
  const auto deadline = std::chrono::steady_clock::now() + kThumbnailWait;
  // No document path: nothing of the document's folder (images, settings, repository) is
  // read, so a thumbnail looks the same inside a sandbox and out of it.
  exports::ExportOptions options;
  options.format = format;
  const Compiler compiler{[](const CompileInput& input) {
                            return engine_compile(
                                input, PdfShape{.tagged = false, .first_page_only = true});
                          },
                          kThumbnailWait, kThumbnailWait, deadline};
  return export_pdf(thumbnail_source(text, format), options, compiler);
}

}  // namespace quarnel::pdf
