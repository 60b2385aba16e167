#pragma once
// A page or a whole folder as an EPUB opened in the desktop's e-book reader: the book is
// exported with the reader's saved export choices, so it matches an EPUB export of the same
// page, and written into a folder of its own inside a private folder (books of one title
// never overwrite each other). Books more than a day old go at the next launch.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/export_choices.hpp"
#include "quarnel/app/export_runner.hpp"

namespace quarnel::app::exports::ebook {

inline constexpr std::string_view kBuildingText = "Building book\u2026";
inline constexpr std::string_view kRefusalTitle = "Couldn't make the book";
inline constexpr std::string_view kNoReaderTitle = "No application opens EPUB books.";
inline constexpr std::chrono::seconds kKeptFor{86400};

// The folder of books: "Books" in the user's private folder (0700), made when missing.
std::expected<std::filesystem::path, std::string> books_folder();

// Writes the book into a new subfolder of `folder` named by 8 random hex digits, as
// `safe_name` (or "Book" when empty) plus ".epub", readable by this user alone.
std::expected<std::filesystem::path, std::string> write_book(const std::string& bytes,
                                                             const std::string& safe_name,
                                                             const std::filesystem::path& folder);

// The text of the first level-1 entry, else the last component of `path` without its
// extension.
std::string title_of(const std::vector<core_api::OutlineEntry>& outline, const std::string& path);

// Removes the entries of `folder` whose modification time lies more than `age` before `now`
// (an unreadable time counts as long ago). Never fails; a missing folder does nothing.
void clean_up(const std::filesystem::path& folder, std::chrono::seconds age,
              std::chrono::system_clock::time_point now);

// The core's refusal of an export as a sentence; none for any other failure.
std::optional<std::string> refusal(const core_api::CoreError& error);

struct PageBook {
  std::string document;  // the page's path
  std::string markdown;  // its text as the window shows it
  SavedChoices choices;
  std::vector<core_api::RenderedDiagram> diagrams;
  std::filesystem::path folder;  // where books go
};

// Why a book was not made: the core's error (a refusal among them) or a file error's text.
struct BookError {
  std::optional<core_api::CoreError> core;
  std::string message;
};

// Exports the page and writes the book, off the main executor; `done` gets the book's
// location on `main`.
void make_page_book(ExportServices services, PageBook page,
                    std::function<void(std::expected<std::filesystem::path, BookError>)> done);

}  // namespace quarnel::app::exports::ebook
