#pragma once
// `morvane-dev compile FILE -o OUT.pdf`: the export options from the command line, and
// the file written whole or not at all.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "morvane/pdf/pdf.hpp"

namespace morvane::dev {

// "2,4-5", "3-", "-2": page numbers from 1, both ends inclusive.
std::expected<library::PageRanges, std::string> parse_page_ranges(std::string_view text);
// "2024-05-06T07:08:09Z" or with "+02:00" / "-05:30"; seconds may carry a fraction.
std::expected<pdf::ExportTimestamp, std::string> parse_rfc3339(std::string_view text);
// Writes beside `path` first and renames, so a failed write leaves nothing behind.
std::expected<void, std::string> write_file_whole(const std::string& path,
                                                  const std::vector<std::uint8_t>& bytes);

}  // namespace morvane::dev
