#pragma once
// A workspace as a sequence of documents: the chapters of a book made of the whole folder,
// and stepping to the previous or next document of one folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "quarnel/folder/index.hpp"
#include "quarnel/folder/workspace.hpp"

namespace quarnel::folder {

namespace tree {
struct Node;
}

struct BookChapter {
  std::filesystem::path path;
  std::string title;
  // Titles of the sections that open with this chapter, outermost first.
  std::vector<std::string> sections;
  std::uint8_t depth = 0;  // sections enclosing the page, at most 255
  friend bool operator==(const BookChapter&, const BookChapter&) = default;
};

namespace book {

// The recursive step of Workspace::book_sources. `pending` holds the titles of sections
// entered since the last chapter; the next chapter takes them.
void walk(const std::vector<tree::Node>& nodes, std::uint8_t depth, bool skip_not_in_nav,
          std::vector<std::string>& pending, std::vector<BookChapter>& out);

}  // namespace book

namespace sequence {

struct Neighbour {
  enum class Kind : std::uint8_t {
    Page,      // the document reached
    End,       // the step would leave the sequence, or not move
    NotListed  // the document is not a page of its folder's sequence
  };
  Kind kind = Kind::End;
  std::filesystem::path path;  // Page
  friend bool operator==(const Neighbour&, const Neighbour&) = default;
};

// The document `step` places before (negative) or after the given one among the pages of
// its own folder, held at the first and last page. Opens the folder on its own, shallow.
std::expected<Neighbour, WorkspaceError> sibling(const std::filesystem::path& document,
                                                 std::int64_t step, Placeholders placeholders);

Neighbour step_in(const std::vector<std::filesystem::path>& pages,
                  const std::filesystem::path& document, std::int64_t step);

}  // namespace sequence
}  // namespace quarnel::folder
