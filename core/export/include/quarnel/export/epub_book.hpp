#pragma once
// Every page of an open folder, in its book order, as one EPUB book: links between pages
// become links between chapter files and the navigation's sections become headings of
// the table of contents.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "quarnel/export/diagram_cache.hpp"
#include "quarnel/export/error.hpp"
#include "quarnel/export/options.hpp"

namespace quarnel::folder {
struct Workspace;
}

namespace quarnel::exports {

namespace epub {

inline constexpr std::size_t kMaxBookPages = 2000;
inline constexpr std::uint64_t kMaxPageBytes = 20ull * 1024 * 1024;

struct PageMessage {
  std::string text;
  friend bool operator==(const PageMessage&, const PageMessage&) = default;
};

// The page file's bytes, or the sentence the book shows in its place.
std::variant<std::string, PageMessage> read_page(const std::filesystem::path& path);

}  // namespace epub

// The book on the export thread; the workspace is only read.
std::expected<std::string, ExportError> epub_book(const folder::Workspace& workspace,
                                                  const ExportOptions& options);

// The diagrams of every page of the book, each key once, for the front end to draw first.
std::vector<diagrams::DiagramSource> book_diagram_sources(const folder::Workspace& workspace);

}  // namespace quarnel::exports
