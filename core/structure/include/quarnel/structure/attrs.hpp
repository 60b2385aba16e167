#pragma once
// Attribute lists ("{: .class #id }") after headings, paragraphs, links and images: a
// small kept vocabulary, carried through the parse tree as markers that write nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/markdown/node.hpp"
#include "quarnel/structure/dialect.hpp"

namespace quarnel::attrs {

inline constexpr std::string_view kAllowedClasses[] = {"md-button", "md-button--primary",
                                                       "annotate", "center"};
inline constexpr std::size_t kMaxIdBytes = 64;
// NUL, then "attrs:": no author text can start a raw node this way.
inline constexpr std::string_view kMarkerPrefix{"\0attrs:", 7};
// Between a code block's info head and the title the pipeline stored behind it.
inline constexpr std::string_view kInfoSeparator{" \0", 2};

struct Attrs {
  std::vector<std::string> classes;
  std::optional<std::string> id;
  std::optional<std::string> align;
  std::optional<std::string> width;

  bool empty() const { return classes.empty() && !id && !align && !width; }
  std::string marker() const;
  enum class Layout : bool { No, Yes };  // Yes: align and width are written too (images)
  std::string html(Layout layout) const;
  friend bool operator==(const Attrs&, const Attrs&) = default;
};

struct ListAt {
  std::string_view content;  // without braces, colon and surrounding spaces
  std::size_t length = 0;    // bytes from "{" through "}"
};

std::optional<ListAt> list_at(std::string_view text);

// The record, and the refused items ("." + class, "#" + id).
std::pair<Attrs, std::vector<std::string>> parse_reporting(std::string_view content);

enum class Keep : bool { No, Yes };  // whether the element can carry attributes
// Appends at most one problem ("attr-class-not-allowed").
Attrs read(std::string_view content, Keep keep, const markdown::SourcePos& pos,
           std::vector<dialect::Problem>& problems);

bool valid_id(std::string_view id);

// A new, unattached raw node holding the record's marker.
markdown::Node* marker_node(markdown::Arena& arena, const Attrs& attrs,
                            const markdown::SourcePos& pos);
std::optional<Attrs> from_marker(std::string_view raw_text);
// The record of `node` when it is a marker node.
std::optional<Attrs> marker_of(const markdown::Node* node);

struct InfoParts {
  std::string_view head;
  std::optional<std::string_view> title;
  friend bool operator==(const InfoParts&, const InfoParts&) = default;
};
InfoParts split_info(std::string_view info);

// Finds the lists the syntax allows in a parsed tree of `text`, takes them out of the
// text and hangs marker nodes on the elements that keep them.
void place_lists(markdown::Arena& arena, markdown::Node* root, std::string_view text,
                 std::vector<dialect::Problem>& problems);

}  // namespace quarnel::attrs
