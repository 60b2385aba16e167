#pragma once
// The one way a window turns a document into export bytes. The core's export can take
// seconds (PDF typesetting above all), so it runs on the pool at user-initiated priority,
// ahead of background work, and its result comes back on the main executor. Each call
// runs on its own; nothing is queued behind or merged with another call.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/export_choices.hpp"

namespace quarnel::app::exports {

struct ExportServices {
  core_api::CoreApi& core;
  runtime::BackgroundPool& pool;
  runtime::Executor& main;  // must outlive the export
};

struct PdfExport {
  std::string document;  // the document's path
  std::string markdown;  // its text as the window shows it
  std::optional<std::string> preset;
  std::vector<core_api::SettingOverride> overrides;
  std::vector<core_api::RenderedDiagram> diagrams;
  std::optional<core_api::PdfNotes> notes;
};

// Once started, the core call runs to its end; `done` gets the PDF's bytes or the core's
// error unchanged, on `main`.
void run_pdf(ExportServices services, PdfExport request,
             std::function<void(core_api::CoreResult<std::string>)> done);

// One export of any format: the PDF takes the notes, the HTML page the reading theme; the
// other formats ignore both.
struct ExportRequest {
  ExportFormat format = ExportFormat::pdf;
  std::string document;
  std::string markdown;
  std::optional<std::string> preset;
  std::vector<core_api::SettingOverride> overrides;
  std::vector<core_api::RenderedDiagram> diagrams;
  std::optional<core_api::PdfNotes> notes;
  std::optional<core_api::HtmlReadingTheme> reading_theme;
};

// The export's bytes or the core's error, on `main`.
void run(ExportServices services, ExportRequest request,
         std::function<void(core_api::CoreResult<std::string>)> done);

// What the export would resolve to, on `main`.
void preview(ExportServices services, std::string document, std::string markdown,
             std::optional<std::string> preset, std::vector<core_api::SettingOverride> overrides,
             std::function<void(core_api::CoreResult<core_api::ExportPreview>)> done);

// Writes the export to `path` whole or not at all: a reader of the file sees the old file or
// the new one. The error is the sentence the reader is shown.
std::expected<void, std::string> write_export(const std::string& path, const std::string& bytes);

}  // namespace quarnel::app::exports
