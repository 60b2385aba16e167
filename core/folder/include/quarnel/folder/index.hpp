#pragma once
// The index entry of one document of a workspace: what the sidebar, search and quick open
// need without reading the file again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/structure/outline.hpp"
#include "quarnel/workspace/stamps.hpp"

namespace quarnel::workspace {

// One searchable line of a document.
struct TextLine {
  std::string section;  // the enclosing headings joined by " › "; empty above the first
  std::string text;     // one line of plain text, white space collapsed
  std::uint64_t line = 0;
  friend bool operator==(const TextLine&, const TextLine&) = default;
};

struct DocEntry {
  std::filesystem::path path;  // absolute; the key of Workspace::docs
  std::string rel;             // relative to the scan root, "/"-joined
  std::string title;
  std::vector<outline::HeadingInfo> headings;  // `node` is always null here
  std::vector<TextLine> lines;                 // empty for files over 2 MiB
  std::optional<std::string> note;             // why the file is not (fully) indexed
  listing::FileTime modified;                  // the epoch when unknown
  std::uint64_t hash = 0;                      // 0 when the bytes were not read
  bool downloaded = true;                      // false only for a cloud placeholder
};

// Whether a cloud-drive placeholder file (".<name>.icloud") stands for its document.
enum class Placeholders : bool { Skip, Include };

}  // namespace quarnel::workspace
