#pragma once
// Heading anchors in two slug styles, the outline and its tree, and cutting the Markdown
// of one section out of a document.

#include <cstdint>
#include <functional>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarnel/markdown/node.hpp"

namespace quarnel::structure::outline {

// Default: like the code-hosting service's anchors, "-" before a number. Site: like the
// site generators' table-of-contents slugs, "_" before a number.
enum class SlugStyle : bool { Default, Site };

std::string slugify(std::string_view text);
std::string site_slug(std::string_view text);

// The ids given so far in one document.
class Anchors {
 public:
  explicit Anchors(SlugStyle style = SlugStyle::Default) : style_(style) {}
  // (id, duplicate): the slug of the text made unique.
  std::pair<std::string, bool> assign(std::string_view heading_text);
  // (id, duplicate): an author's id made unique, not slugified.
  std::pair<std::string, bool> assign_id(std::string_view wanted);

 private:
  std::pair<std::string, bool> unique(std::string base);

  // An id as the table holds it: its text, kept in the pool, and its hash, keyed per
  // process (the ids come from the author, who could otherwise write many that fall in one
  // bucket) and taken once, for the look-up and the insertion after it.
  struct Id {
    std::string_view text;
    std::size_t hash = 0;
  };
  struct IdHash {
    std::size_t operator()(const Id& id) const noexcept { return id.hash; }
  };
  struct IdEqual {
    bool operator()(const Id& a, const Id& b) const noexcept {
      return a.hash == b.hash && a.text == b.text;
    }
  };
  static Id id_of(std::string_view text);
  // `id`, its text copied into the pool, given with the first number to try after it.
  void give(Id id);

  SlugStyle style_;
  // Every id and table entry of one document comes from one growing pool, given back
  // at once: a document's headings cost a few allocations, not two each.
  std::pmr::monotonic_buffer_resource pool_{1024};
  // Each id given so far, with the next number to try after it when it is wanted again:
  // every number below that is already taken, so many equal headings cost one look-up each
  // instead of one per earlier heading.
  std::pmr::unordered_map<Id, std::uint64_t, IdHash, IdEqual> given_{&pool_};
};

struct HeadingInfo {
  std::string text;  // white space collapsed
  std::string id;
  markdown::Node* node = nullptr;
  bool duplicate = false;
  std::uint8_t level = 1;
  std::uint64_t line = 0;  // the heading's start line
};

std::vector<HeadingInfo> headings(markdown::Node* root, SlugStyle style);
// The same of headings already found, in document order, as the walk by next_block() meets
// them, with the markdown::heading_text() of each (they are moved from): a caller that walks
// the tree for its own ends takes them while it has the heading's nodes at hand, and need
// not have the tree walked again.
std::vector<HeadingInfo> headings(std::span<markdown::Node* const> found,
                                  std::span<std::string> texts, SlugStyle style);

// Paragraphs, headings, table cells and inlines: their content is inline only, so no block
// (no heading, no footnote definition) stands below them.
constexpr bool inline_content(markdown::NodeKind kind) {
  using markdown::NodeKind;
  return kind == NodeKind::Paragraph || kind == NodeKind::Heading || kind == NodeKind::TableCell ||
         kind > NodeKind::Raw;
}

// The next node after `node` in pre-order within `root` that may be a block: the walk does
// not enter nodes whose content is inline. Finding the headings or footnotes of a document
// this way skips most of its nodes.
inline markdown::Node* next_block(const markdown::Node* root, markdown::Node* node) {
  if (node->first && !inline_content(node->kind)) return node->first;
  while (node != root) {
    if (node->next) return node->next;
    node = node->parent;
  }
  return nullptr;
}

struct OutlineEntry {
  std::uint8_t level = 0;
  std::string text;
  std::string id;  // without "#"
  std::uint64_t line = 0;
  friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

struct OutlineTree {
  std::vector<std::uint32_t> roots;
  std::vector<std::vector<std::uint32_t>> children;
  friend bool operator==(const OutlineTree&, const OutlineTree&) = default;
};

OutlineTree outline_tree(std::span<const OutlineEntry> entries);

}  // namespace quarnel::structure::outline

namespace quarnel::structure::section {

struct HeadingSection {
  std::string text;
  std::string id;
  std::string markdown;  // lines joined with line feeds, ending with one
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::uint8_t level = 0;
  friend bool operator==(const HeadingSection&, const HeadingSection&) = default;
};

// The section an anchor names, from a rendered document's outline and its source lines.
std::optional<HeadingSection> cut(std::span<const outline::OutlineEntry> outline,
                                  std::span<const std::string_view> lines, std::string_view anchor);

}  // namespace quarnel::structure::section
