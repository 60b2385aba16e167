#pragma once
// PDF export of a paged document: pages with their sizes, bleed, trim boxes and labels,
// the frames drawn in order (groups, transforms, clips, text, shapes, images, links),
// named destinations and the outline from headings, metadata and attached files, all
// through the PDF writer. A failure gives diagnostics and no bytes at all.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "morvane/layout/layout.hpp"
#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/layout/page.hpp"
#include "morvane/pdfwriter/pdfwriter.hpp"

namespace morvane::pdf {

// UTC, or a local offset from it.
struct ExportTimeZone {
  struct Utc {};
  struct Local {
    std::int8_t hour = 0;
    std::uint8_t minute = 0;
  };
  std::variant<Utc, Local> v;
};

struct ExportTimestamp {
  library::Datetime datetime;
  ExportTimeZone zone;
};

// Automatic: "Morvane " and the engine's version; none: no creator entry.
struct Creator {
  struct Automatic {};
  struct None {};
  std::variant<Automatic, None, std::string> v;
};

struct PdfOptions {
  std::optional<std::string> document_id;
  std::optional<library::PageRanges> exported_pages;
  Creator creator;
  std::optional<ExportTimestamp> creation_time;
  pdfw::PdfConformance conformance;
  // With the logical structure: a structure tree over marked content.
  bool tagging = true;
  bool readable_output = false;
  // Set by the host to stop the export; looked at once per page.
  const std::atomic<bool>* cancellation = nullptr;

  static PdfOptions defaults() { return PdfOptions{}; }
};

// The finished file, or why there is none.
library::SourceResult<std::vector<std::uint8_t>> pdf(const layout::PagedDocument& document,
                                                     const PdfOptions& options);
// The same, with the export's warnings (colours drawn in another space, paints left out).
library::SourceResult<std::vector<std::uint8_t>> pdf(const layout::PagedDocument& document,
                                                     const PdfOptions& options,
                                                     library::Diagnostics& warnings);

// How many writer fonts and raster images were built in this process (memo misses).
std::size_t fonts_built();
std::size_t images_built();
// How many page content streams were compressed rather than found already compressed.
std::size_t streams_compressed();
// How many pages were drawn from what an earlier export kept of them.
std::size_t pages_replayed();

}  // namespace morvane::pdf
