#pragma once
// The text files of an EPUB 3 package: the package document, the navigation document, the
// chapter documents and the stylesheet, written from one record.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::exports::epub {

namespace package {

struct ChapterFile {
  std::string file;   // inside "OEBPS/", such as ch1.xhtml
  std::string title;  // may be empty
  std::string body;   // XHTML body content
  bool has_svg = false;
  std::uint8_t level = 0;
  friend bool operator==(const ChapterFile&, const ChapterFile&) = default;
};

struct ImageFile {
  std::string name;  // "images/img{n}.{ext}"
  std::string bytes;
  std::string media_type;
  friend bool operator==(const ImageFile&, const ImageFile&) = default;
};

// An unlinked line of the table of contents, such as a navigation section of a book.
struct TocHeading {
  std::string title;
  std::size_t before_chapter = 0;  // index of the chapter file it precedes
  std::uint8_t level = 0;
  friend bool operator==(const TocHeading&, const TocHeading&) = default;
};

struct Package {
  std::string title;
  std::string language;
  std::string modified;    // YYYY-MM-DDThh:mm:ssZ
  std::string identifier;  // "urn:qnview:" and 16 hexadecimal digits
  std::vector<std::string> keywords;
  std::string stylesheet;
  std::vector<ChapterFile> chapters;
  std::vector<TocHeading> headings;
  std::vector<ImageFile> images;
  std::optional<std::string> author;
};

std::string opf(const Package& package);
std::string nav(const Package& package);
std::string chapter_xhtml(const Package& package, const ChapterFile& chapter);

}  // namespace package

// The design tokens, the reading stylesheet and the rules e-readers need on top.
std::string stylesheet();

namespace xhtml {
// The void elements of HTML, in any ASCII case.
bool is_void(std::string_view name);
}  // namespace xhtml

}  // namespace quarnel::exports::epub
