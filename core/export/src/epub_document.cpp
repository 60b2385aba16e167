/*
 * Turns one source text into an EPUB. The options are checked first, then the text is rendered in
 * the Epub style, split into chapters along its outline and handed to `book` with the images
 * gathered on the way. The entry point runs this job through `on_export_stack` and returns the
 * book's bytes or an error.
 */
#include "quarnel/export/epub.hpp"
#include "quarnel/export/job.hpp"
#include "quarnel/render/render.hpp"

namespace quarnel::exports::epub {

namespace {

std::expected<std::string, ExportError> document_job(std::string_view source,
                                                     const ExportOptions& options) {
  auto job = Job::checked(options);
  if (!job) return std::unexpected(job.error());
  render::RenderResult rendered =
      render::render_styled(source, options.format, job->dialect, render::Style::Epub);
  std::optional<std::string> candidate;
  for (const auto& entry : rendered.outline)
    if (entry.level == 1) {
      candidate = entry.text;
      break;
    }
  FilledJob filled = fill(options, candidate, false, 0);
  const auto chapters = split(rendered.html, rendered.outline, false);
  // Links are worked out from the finished split. The "ch" prefix must be the same here and in
  // `chapter_files`, or links would name files the book lacks.
  const PageLinks own = page_links(chapters, "ch");
  BookParts parts;
  parts.chapters =
      chapter_files(chapters, "ch", own, {}, job->folder, options.diagrams, 0, parts.images);
  std::optional<std::string> lang;
  if (const auto it = filled.settings.values.find("lang"); it != filled.settings.values.end())
    lang = it->second;
  return book(std::move(filled.title), filled.settings, language(lang), options.timestamp,
              std::move(parts), source);
}

}  // namespace

std::expected<std::string, ExportError> epub(std::string_view source,
                                             const ExportOptions& options) {
  return on_export_stack([&] { return document_job(source, options); });
}

}  // namespace quarnel::exports::epub
