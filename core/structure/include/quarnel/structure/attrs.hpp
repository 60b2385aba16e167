#pragma once
// Attribute lists ("{: .class #id }") after headings, paragraphs, links and images: a
// small kept vocabulary, carried through the parse tree in the element's attribute record.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/markdown/node.hpp"
#include "quarnel/structure/dialect.hpp"

namespace quarnel::structure::attrs {

inline constexpr std::string_view kAllowedClasses[] = {"md-button", "md-button--primary",
                                                       "annotate", "center"};
inline constexpr std::size_t kMaxIdBytes = 64;

struct Attrs {
  std::vector<std::string> classes;
  std::optional<std::string> id;
  std::optional<std::string> align;
  std::optional<std::string> width;

  bool empty() const { return classes.empty() && !id && !align && !width; }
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

// Gives `node` the list read at `list_pos` (replacing an earlier list, keeping the pairs
// other passes set).
void attach(markdown::Arena& arena, markdown::Node* node, const Attrs& attrs,
            const markdown::SourcePos& list_pos);
// Whether an element was given a list: inline, as most elements have none and their record
// is looked at without a call.
inline bool has_list(const markdown::Node* node) {
  return node != nullptr && node->attrs != nullptr && node->attrs->listed;
}
// The list an element was given; none when it was given none.
std::optional<Attrs> of(const markdown::Node* node);

// The key of a code block's title in its record.
inline constexpr std::string_view kTitleKey = "title";

// A code block's language (the first word of its info string, possibly empty) and the
// title a pass gave it; blocks of math, diagrams and charts never show one.
struct InfoParts {
  std::string_view language;
  std::optional<std::string_view> title;
  friend bool operator==(const InfoParts&, const InfoParts&) = default;
};
InfoParts split_info(const markdown::Node* code);

// Finds the lists the syntax allows in a parsed tree of `text`, takes them out of the
// text and attaches them to the elements that keep them.
void place_lists(markdown::Arena& arena, markdown::Node* root, std::string_view text,
                 std::vector<dialect::Problem>& problems);
// The same with the text already cut by util::text::source_lines(), for a caller that
// cuts it for its own steps anyway.
void place_lists(markdown::Arena& arena, markdown::Node* root,
                 std::span<const std::string_view> lines, std::vector<dialect::Problem>& problems);

}  // namespace quarnel::structure::attrs
