#pragma once
// What the outline and the named destinations read of a heading, and the outline's
// tree rule on its own (levels and visibility in, nested indices out).

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "morvane/library/foundations/content.hpp"
#include "morvane/library/model/outline.hpp"

namespace morvane::pdf {

struct HeadingFacts {
  std::size_t level = 1;
  std::string body;                    // plain text
  std::optional<std::string> numbers;  // the rendered numbering, when the heading has one
  std::optional<std::string> label;
  std::optional<library::Location> location;
  bool bookmarked = true;  // `bookmarked`, or `outlined` when that is automatic
};
HeadingFacts read_heading(const library::Content& heading);
// The numbers, one space and the body; the body alone without numbers. Not trimmed.
std::string outline_title(const HeadingFacts& h);

struct OutlineEntry {
  std::size_t level = 1;
  bool visible = true;
};
// The outline element's node and tree rule; the entry is an index into the entries.
using OutlineNode = library::OutlineNode<std::size_t>;
// A heading never becomes the child of an earlier one that is not its real ancestor,
// even when the headings between them are hidden.
std::vector<OutlineNode> outline_tree(std::span<const OutlineEntry> entries);

}  // namespace morvane::pdf
