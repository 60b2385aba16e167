#pragma once
// Code annotations: numbered markers "(1)" in code comments or marked text, explained by the
// ordered list that follows the block.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/markdown/node.hpp"

namespace quarnel::extras {

// A marker in code: bytes [start, end) of the whole code text, and its note number.
struct CodeMarker {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t number = 0;
  friend bool operator==(const CodeMarker&, const CodeMarker&) = default;
};

// At most one marker per line, in line order; only numbers 1 to `highest` count.
std::vector<CodeMarker> code_markers(std::string_view code, std::uint64_t highest);
// Whether `code_markers` would find at least one; stops at the first.
bool has_code_marker(std::string_view code, std::uint64_t highest);
// The number written by 1 to 4 ASCII digits, the first not "0"; none for any other text.
std::optional<std::uint64_t> marker_number(std::string_view text);
// "<qnv-annotation data-n=\"N\"></qnv-annotation>": what stands before and after N, for a
// writer that writes it in place.
inline constexpr std::string_view kMarkerHead = "<qnv-annotation data-n=\"";
inline constexpr std::string_view kMarkerTail = "\"></qnv-annotation>";
std::string marker_element(std::uint64_t number);

// Whether an element's attribute list includes the class "annotate".
using AnnotateMarkerTest = bool (*)(const markdown::Node* node);

// The items of a tight list that hold a paragraph whose list says annotate; none for
// anything that is not a tight list.
std::vector<markdown::Node*> marker_texts(const markdown::Node* list, AnnotateMarkerTest annotates);

struct AnnotateOptions {
  bool highlight = false;  // code blocks
  bool attr_list = false;  // paragraphs, lists and admonitions marked "annotate"
  AnnotateMarkerTest annotate_marker = nullptr;
  // Whether an alert's flags say annotate.
  bool (*alert_annotates)(const markdown::Node* alert) = nullptr;
};

// Wraps each annotated block and the ordered list after it into a "qnv-annotated" named
// container, turning the markers of marked text into annotation marker nodes. Code stays as
// it is; the render's writer writes its markers, as `code_markers` finds them. `lines` are
// the source lines.
void wrap_annotated(markdown::Arena& arena, markdown::Node* root,
                    std::span<const std::string_view> lines, const AnnotateOptions& options);

}  // namespace quarnel::extras
