#pragma once
// The first page of a document as a small untagged PDF, for a file manager's thumbnail: only
// the start of the text is typeset, nothing is read from the document's folder, and the
// whole export is given a few seconds.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/export/error.hpp"
#include "quarnel/pdf/pdf.hpp"
#include "quarnel/util/format.hpp"

namespace quarnel::pdf {

// The top-level blocks kept are those up to the one that reaches past this many bytes.
inline constexpr std::size_t kThumbnailSourceBytes = 8 * 1024;
inline constexpr std::chrono::seconds kThumbnailWait{10};

// The start of `text` that a thumbnail shows: its top-level blocks up to the one that
// crosses kThumbnailSourceBytes, followed by the Markdown footnote definitions they cite
// from further down.
std::string thumbnail_source(std::string_view text, util::format::Format format);

// How much of a longer document is enough for its thumbnail source, unless that cites
// footnotes (their definitions may be anywhere below).
inline constexpr std::size_t kThumbnailStartBytes = 256 * 1024;

// thumbnail_source of a document of which only `start` is known, at least
// kThumbnailStartBytes and not all of it: the same text, or none when the rest is needed.
std::optional<std::string> thumbnail_source_of_start(std::string_view start,
                                                     util::format::Format format);

// Page 1 of a thumbnail source (of thumbnail_source or thumbnail_source_of_start),
// untagged, typeset with the default settings and no document folder (images show as
// missing), within kThumbnailWait.
std::expected<Bytes, exports::ExportError> thumbnail_pdf(std::string_view source,
                                                         util::format::Format format);

}  // namespace quarnel::pdf
