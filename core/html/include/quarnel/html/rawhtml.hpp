#pragma once
// Raw HTML written by authors: its tags, and the guards the render applies to the raw
// HTML nodes of a document before anything parses them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::html {

struct TagName {
  bool closing = false;
  std::string name;  // ASCII letters lowered, other bytes kept
  bool operator==(const TagName&) const = default;
};

// The tags of a piece of raw HTML in order; "<" inside comments, quoted values and the
// content of raw-text elements is no tag.
std::vector<TagName> tag_names(std::string_view text);

// Every "<input" (any letter case) loses its "<" to "&lt;": raw form fields are shown as
// text. Returns whether the text changed.
bool neutralise_inputs(std::string& text);

// The raw HTML nodes of one document in document order. An element that would swallow the
// rest of the page (opened, never closed) loses its opening "<" to "&lt;".
void close_raw_text(std::span<std::string> nodes);

// Nodes past the budget of 10,000 tag starts, or opening a 513th element, are replaced by
// their escaped text.
void bound(std::span<std::string> nodes);

}  // namespace quarnel::html
