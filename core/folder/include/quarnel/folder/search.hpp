#pragma once
// What full-text search and quick open hand back: matching lines grouped per document, and
// ranked documents and headings.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/folder/index.hpp"

namespace quarnel::folder::search {

// At most this many matching lines are returned.
inline constexpr std::size_t kMaxLineHits = 1000;
// Quick open returns at most this many candidates.
inline constexpr std::size_t kMaxQuickHits = 50;

struct LineHit {
  std::uint64_t line = 0;  // 1-based source line
  std::string section;
  std::string excerpt;  // at most 160 characters of the line, "…" where it was cut
  // Half-open character offsets into `excerpt` (a leading "…" counts).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  friend bool operator==(const LineHit&, const LineHit&) = default;
};

struct FileHits {
  std::filesystem::path path;
  std::string title;
  std::vector<LineHit> hits;  // never empty
  friend bool operator==(const FileHits&, const FileHits&) = default;
};

struct SearchResult {
  std::vector<FileHits> files;  // in reading order
  bool truncated = false;       // a further matching line existed after the first 1,000
  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

// A pattern the expression engine refused; the text is the engine's own and is shown as it is.
struct SearchError {
  std::string message;
  const std::string& text() const { return message; }
};

// Closes one document's group: appended only when it holds hits.
void push(SearchResult& result, const DocEntry& entry, std::vector<LineHit> hits);

struct QuickHit {
  std::filesystem::path path;
  std::optional<std::string> anchor;   // heading hits only
  std::string title;                   // the document's title
  std::optional<std::string> heading;  // heading hits only
  std::int64_t score = 0;
  friend bool operator==(const QuickHit&, const QuickHit&) = default;
};

}  // namespace quarnel::folder::search
