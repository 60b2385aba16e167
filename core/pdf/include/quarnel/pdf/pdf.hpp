#pragma once
// A document exported as a tagged PDF 1.7 file, for callers that need nothing of the
// typesetting engine's own types.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "quarnel/export/error.hpp"
#include "quarnel/export/options.hpp"

namespace quarnel::pdf {

using Bytes = std::vector<std::uint8_t>;

// The whole export on the export thread: refusal by the dirty policy, the tree, the main
// source, the compile, and once more without math when the first compile failed and the
// document holds a "$". Blocks until the export has ended.
std::expected<Bytes, exports::ExportError> export_pdf(std::string_view source,
                                                      const exports::ExportOptions& options);

// For a program that exports once and exits: from now on each export keeps of the engine's
// memoised results only those its last layout attempt used, so that what earlier attempts
// alone needed is freed while it runs, and none once the document is typeset. A program
// that exports again does not call this: its next export of the same document reuses the
// results of this one's first attempt.
void export_once_per_process();

// Typesetting runs this process has started, the retries among them.
std::size_t typesetting_runs();

}  // namespace quarnel::pdf
