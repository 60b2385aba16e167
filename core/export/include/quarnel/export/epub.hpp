#pragma once
// EPUB 3 books: one document, cut into chapters at its top headings, and the pieces the
// folder book (epub_book.hpp) shares with it: the splitter, the chapter conversion, the
// language tag and the container.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarnel/export/epub_package.hpp"
#include "quarnel/export/error.hpp"
#include "quarnel/export/options.hpp"
#include "quarnel/settings/settings.hpp"
#include "quarnel/structure/outline.hpp"

namespace quarnel::exports::epub {

namespace chapters {
// One piece of the rendered HTML, from its heading's `<` to the next chapter heading's.
struct Chapter {
  std::string title;
  std::string html;
  std::uint8_t level = 0;  // 0 leading piece, 1 at an h1, 2 at an h2
  friend bool operator==(const Chapter&, const Chapter&) = default;
};
}  // namespace chapters

// What other chapters need to link into one page.
struct PageLinks {
  std::string first_file;
  std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> ids;  // id -> chapter file
};

// Hashes the path so that one image file found by two spellings is stored once.
struct PathHash {
  std::size_t operator()(const std::filesystem::path& p) const noexcept {
    return std::filesystem::hash_value(p);
  }
};

// The images of one export, shared by all its chapters.
struct ImageSet {
  std::optional<std::uint64_t> budget;
  std::vector<package::ImageFile> images;
  std::unordered_map<std::filesystem::path, std::string, PathHash>
      by_path;  // canonical path -> name
  std::uint64_t total = 0;
  bool over_budget = false;
};

inline constexpr std::uint64_t kBookImageBudget = 200ull * 1024 * 1024;

// Chapters at the h1 and h2 headings of `headings` that stand at the top of the HTML.
std::vector<chapters::Chapter> split(std::string_view html,
                                     const std::vector<structure::outline::OutlineEntry>& headings,
                                     bool book);

// A usable BCP 47 shaped tag ("de_CH" becomes "de-CH"), else "en".
std::string language(const std::optional<std::string>& tag);

// `first_file` and the ids of each chapter, named `{prefix}{k}.xhtml`; the first wins.
PageLinks page_links(const std::vector<chapters::Chapter>& chapters, std::string_view prefix);

using PageMap = std::unordered_map<std::filesystem::path, PageLinks, PathHash>;

// The XHTML chapter files of one page. Never fails: links it cannot place stay, images
// it cannot use become a missing-image note.
std::vector<package::ChapterFile> chapter_files(
    const std::vector<chapters::Chapter>& chapters, std::string_view prefix, const PageLinks& own,
    const PageMap& pages, const std::optional<std::filesystem::path>& directory,
    const DiagramMap& diagrams, std::uint8_t base_level, ImageSet& images);

struct BookParts {
  std::vector<package::ChapterFile> chapters;
  std::vector<package::TocHeading> headings;
  ImageSet images;
};

// The container: mimetype, container.xml, package document, navigation, stylesheet,
// chapters, images. The identifier is derived from `identity`.
std::expected<std::string, ExportError> book(std::string title, const settings::Settings& settings,
                                             std::string language,
                                             std::optional<std::int64_t> timestamp, BookParts parts,
                                             std::string_view identity);

// One document as a book, on the export thread.
std::expected<std::string, ExportError> epub(std::string_view source, const ExportOptions& options);

namespace detail {
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull);
// YYYY-MM-DDThh:mm:ssZ of seconds since 1970 in UTC, proleptic Gregorian.
std::string utc_stamp(std::int64_t seconds);
// The export date: the timestamp, else a usable SOURCE_DATE_EPOCH, else the clock.
std::int64_t modified_seconds(std::optional<std::int64_t> timestamp);
// The body repaired so that an XML parser accepts it; well-formed text comes back unchanged.
std::string well_formed(std::string body);
}  // namespace detail

}  // namespace quarnel::exports::epub
