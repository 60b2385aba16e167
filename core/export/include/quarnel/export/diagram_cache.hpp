#pragma once
// The core's side of diagram drawing: which sources a document needs drawn, and the folder
// of drawings the front end keeps so that each is drawn once.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/export/options.hpp"
#include "quarnel/structure/dialect.hpp"
#include "quarnel/util/format.hpp"
#include "quarnel/util/io_error.hpp"

namespace quarnel::exports::diagrams {

struct DiagramSource {
  std::string kind;    // "mermaid" or "vega-lite"
  std::string hash;    // the diagram key of `source`
  std::string source;  // what to draw
  friend bool operator==(const DiagramSource&, const DiagramSource&) = default;
};

inline constexpr std::uint32_t kCacheVersion = 3;
inline constexpr std::uint64_t kCacheFileLimit = 64 * 1024 * 1024;

// The diagrams of a document in document order, each key once. Never fails.
std::vector<DiagramSource> diagram_sources_with(std::string_view text, util::format::Format format,
                                                const std::optional<std::filesystem::path>& folder,
                                                const structure::dialect::Dialect& dialect);

// Stores one drawing as "v3-KEY.json", replacing the file atomically. A key that is not
// 16 lower-case hexadecimal digits is refused: it becomes part of a file name.
std::expected<void, util::IoError> write_cached(const std::filesystem::path& folder,
                                                std::string_view key,
                                                const RenderedDiagram& drawing);

// The stored drawing, and its file marked as used; any problem reads as none.
std::optional<RenderedDiagram> read_cached(const std::filesystem::path& folder,
                                           std::string_view key);

// Removes files of other formats, then the least recently used drawings until the folder
// holds at most `budget` bytes. Answers how many files were removed.
std::expected<std::uint64_t, util::IoError> prune_render_cache(const std::filesystem::path& folder,
                                                               std::uint64_t budget);

// The cache file's text, and the drawing read back from one (none for any fault).
std::string cache_json(const RenderedDiagram& drawing);
std::optional<RenderedDiagram> parse_cache_json(std::string_view text);

}  // namespace quarnel::exports::diagrams
