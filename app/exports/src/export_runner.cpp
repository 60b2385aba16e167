/*
 * Runs exports and previews on the background pool and writes finished bytes to disk. run_pdf, run
 * and preview follow one pattern: the request moves into shared storage, the core works on a pool
 * thread, and its result, error included, goes unchanged to `done` on the main executor. None of
 * them touches the disk itself; the caller passes the bytes to write_export, which runs on the
 * calling thread and words failures for the reader.
 */
#include "quarnel/app/export_runner.hpp"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>

#include "quarnel/util/fsutil.hpp"

namespace quarnel::app::exports {

// For callers that only need a PDF; run makes the same core call when its format is pdf.
void run_pdf(ExportServices services, PdfExport request,
             std::function<void(core_api::CoreResult<std::string>)> done) {
  // Shared ownership keeps the request alive until the task is done and makes the task cheap to
  // copy.
  auto held = std::make_shared<PdfExport>(std::move(request));
  // `services.core` is held by reference, so the core must outlive each task still queued or
  // running.
  runtime::run_in_background(
      services.pool, runtime::Priority::user_initiated, services.main,
      [&core = services.core, held] {
        return core.export_pdf(held->document, held->markdown, held->preset, held->overrides,
                               held->diagrams, held->notes);
      },
      [done = std::move(done)](core_api::CoreResult<std::string> result) mutable {
        // An empty `done` is allowed; the result is then dropped.
        if (done) done(std::move(result));
      });
}

void run(ExportServices services, ExportRequest request,
         std::function<void(core_api::CoreResult<std::string>)> done) {
  auto held = std::make_shared<ExportRequest>(std::move(request));
  runtime::run_in_background(
      services.pool, runtime::Priority::user_initiated, services.main,
      [&core = services.core, held]() -> core_api::CoreResult<std::string> {
        const auto& r = *held;
        // Only the arguments differ: `reading_theme` reaches HTML alone and `notes` reach PDF
        // alone, so setting them for another format has no effect.
        switch (r.format) {
          case ExportFormat::docx:
            return core.export_docx(r.document, r.markdown, r.preset, r.overrides, r.diagrams);
          case ExportFormat::epub:
            return core.export_epub(r.document, r.markdown, r.preset, r.overrides, r.diagrams);
          case ExportFormat::html:
            return core.export_html(r.document, r.markdown, r.preset, r.overrides, r.diagrams,
                                    r.reading_theme);
          // PDF leaves the switch and is exported below, which also gives the lambda a return on
          // every path.
          case ExportFormat::pdf:
            break;
        }
        return core.export_pdf(r.document, r.markdown, r.preset, r.overrides, r.diagrams, r.notes);
      },
      [done = std::move(done)](core_api::CoreResult<std::string> result) mutable {
        if (done) done(std::move(result));
      });
}

void preview(ExportServices services, std::string document, std::string markdown,
             std::optional<std::string> preset, std::vector<core_api::SettingOverride> overrides,
             std::function<void(core_api::CoreResult<core_api::ExportPreview>)> done) {
  // Bundles the separate arguments so that one shared pointer can carry them all to the pool
  // thread.
  struct Held {
    std::string document, markdown;
    std::optional<std::string> preset;
    std::vector<core_api::SettingOverride> overrides;
  };
  auto held = std::make_shared<Held>(
      Held{std::move(document), std::move(markdown), std::move(preset), std::move(overrides)});
  runtime::run_in_background(
      services.pool, runtime::Priority::user_initiated, services.main,
      [&core = services.core, held] {
        return core.export_preview(held->document, held->markdown, held->preset, held->overrides);
      },
      [done = std::move(done)](core_api::CoreResult<core_api::ExportPreview> result) mutable {
        if (done) done(std::move(result));
      });
}

// Success is an empty expected, failure a whole sentence that can be shown as it is.
std::expected<void, std::string> write_export(const std::string& path, const std::string& bytes) {
  const std::filesystem::path target(path);
  auto written = util::fsutil::atomic_write(target, bytes);
  if (written) return {};
  const std::string name = target.filename().string();
  // Compared with errno values: these three mean that rights or a read-only file system stand in
  // the way, so the sentence names the folder too. For "/home/docs/guide.pdf" it names "guide.pdf"
  // and "docs", not the full path. Other codes, such as a missing folder, get the general sentence
  // with the underlying message.
  const int code = written.error().code;
  if (code == EACCES || code == EPERM || code == EROFS)
    return std::unexpected("You don't have permission to save the file \u201c" + name +
                           "\u201d in the folder \u201c" +
                           target.parent_path().filename().string() + "\u201d.");
  return std::unexpected("The file \u201c" + name +
                         "\u201d couldn't be saved: " + written.error().message);
}

}  // namespace quarnel::app::exports
