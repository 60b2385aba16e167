// A build of the core without the typesetting engine (the sanitised interface builds) has
// the entry, and says why there is no PDF.

#include "quarnel/export/job.hpp"
#include "quarnel/pdf/pdf.hpp"
#include "quarnel/pdf/thumbnail.hpp"

namespace quarnel::pdf {

std::expected<Bytes, exports::ExportError> export_pdf(std::string_view,
                                                      const exports::ExportOptions& options) {
  auto job = exports::Job::checked(options);
  if (!job) return std::unexpected(std::move(job.error()));
  return std::unexpected(
      exports::ExportError::failed("this build of the program has no typesetting engine"));
}

std::expected<Bytes, exports::ExportError> thumbnail_pdf(std::string_view, util::format::Format) {
  return std::unexpected(
      exports::ExportError::failed("this build of the program has no typesetting engine"));
}

void export_once_per_process() {}

std::size_t typesetting_runs() { return 0; }

}  // namespace quarnel::pdf
