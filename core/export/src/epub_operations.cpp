/*
 * Connects the operations layer to the EPUB exports for a single document and for a folder. Each
 * call gathers preset, overrides and diagrams into one `ExportOptions`, runs the export and
 * translates an `ExportError` into an `OpError`. On success the bytes are moved out, not copied.
 */
#include "quarnel/export/epub.hpp"
#include "quarnel/export/epub_book.hpp"
#include "quarnel/export/operations.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::exports::ops {

std::expected<std::string, OpError> export_epub(std::string_view document,
                                                std::string_view markdown,
                                                const std::optional<std::string>& preset,
                                                const std::vector<SettingOverride>& overrides,
                                                const std::vector<KeyedDiagram>& diagrams) {
  const ExportOptions options = export_options(document, markdown, preset, overrides, diagrams);
  auto result = epub::epub(markdown, options);
  if (!result) return std::unexpected(from_export_error(result.error()));
  return std::move(*result);
}

std::expected<std::string, OpError> export_epub_book(const folder::Workspace& workspace,
                                                     const std::optional<std::string>& preset,
                                                     const std::vector<SettingOverride>& overrides,
                                                     const std::vector<KeyedDiagram>& diagrams) {
  // A folder has no single document to resolve options against, so the path of an index.md in its
  // root is used, with empty text. Nothing here checks that the file exists or reads it.
  const std::string index = util::utf8::lossy((workspace.root / "index.md").native());
  const ExportOptions options = export_options(index, "", preset, overrides, diagrams);
  auto result = epub_book(workspace, options);
  if (!result) return std::unexpected(from_export_error(result.error()));
  return std::move(*result);
}

}  // namespace quarnel::exports::ops
