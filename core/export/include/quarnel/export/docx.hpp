#pragma once
// Word (DOCX) export of one document: a WordprocessingML package, returned as bytes, with
// headings, lists, tables, footnotes, pictures, page header and footer and the watermark
// that the export settings ask for.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/export/error.hpp"
#include "quarnel/export/operations.hpp"
#include "quarnel/export/options.hpp"

namespace quarnel::exports::docx {

// The package, built on the export thread. Fails only when the policy refuses the export
// or the archive cannot be written; whatever the document holds that cannot be shown
// becomes visible text.
std::expected<std::string, ExportError> docx(std::string_view source, const ExportOptions& options);

}  // namespace quarnel::exports::docx

namespace quarnel::exports::ops {

// The document as a Word package, with options built as for every export.
std::expected<std::string, OpError> export_docx(std::string_view document,
                                                std::string_view markdown,
                                                const std::optional<std::string>& preset,
                                                const std::vector<SettingOverride>& overrides,
                                                const std::vector<KeyedDiagram>& diagrams);

}  // namespace quarnel::exports::ops
