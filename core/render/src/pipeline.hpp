#pragma once
// The working state of one parse and the table of its steps.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/records.hpp"
#include "quarnel/tabs/tabs.hpp"

namespace quarnel::render::parse {

struct Run {
  markdown::Arena& arena;
  const structure::dialect::Dialect& dialect;
  std::vector<structure::dialect::Problem>& problems;
  // The current text: the author's, until a line pass replaces it (never adding or
  // removing a line). `owned` holds a replaced text.
  std::string_view text;
  std::string owned{};
  // The caller keeps the author's text for as long as the tree is read, so the tree may
  // point into it rather than copy it (not into a replaced text, which the run owns).
  bool text_kept = false;
  // The caller checks the nesting in its own walk of the tree (see parse_kept_text).
  bool nesting_left = false;
  markdown::Node* root = nullptr;
  // What the line passes found, for their tree steps.
  bool md_html_found = false;
  std::shared_ptr<void> md_html{};  // mdhtml::Found of the line pass, for its tree steps
  // Whether the parse may have made a description list (see parse_text).
  bool descriptions_possible = true;
  bool admonition_flags_found = false;
  admonitions::FlagsMap admonition_flags{};
  // Lines right after a box, which the parse keeps out of the box's quote.
  admonitions::BoxEnds box_ends{};
  tabs::Scan tab_scan{};
  // Tab header lines as the author wrote them (line number, text without its ending): the
  // labels parsed from them keep those lines' positions, which the rewritten text replaced
  // with markers.
  std::vector<std::pair<std::size_t, std::string>> tab_headers{};

  // The current text's lines without their endings, cut once for the steps that read them.
  std::vector<std::string_view> line_cache{};
  bool line_cache_valid = false;

  void replace_text(std::string next) {
    owned = std::move(next);
    text = owned;
    line_cache_valid = false;
  }
  std::span<const std::string_view> lines() {
    if (!line_cache_valid) {
      line_cache = source_lines(text);
      line_cache_valid = true;
    }
    return line_cache;
  }
  // The lines where each position in the tree was written: the current text's, with the tab
  // header lines the author's.
  std::vector<std::string_view> written_lines() {
    std::span<const std::string_view> now = lines();
    std::vector<std::string_view> out(now.begin(), now.end());
    for (const auto& [line, header] : tab_headers)
      if (line >= 1 && line <= out.size()) out[line - 1] = header;
    return out;
  }
};

// One step of the road: its number, what it does, when it runs and the pass.
struct Step {
  int number;
  std::string_view what;
  bool (*gate)(const Run&);
  void (*run)(Run&);
};

std::span<const Step> steps();
void run_steps(Run& run);

// The Markdown road, as parse_reporting(), for a caller that keeps `text` unchanged for as
// long as it reads the tree: the tree's texts may be views of it. When `nesting_left` comes
// back set, the nesting was not capped: the caller counts it with Nesting in the first walk
// it makes anyway and, only when that finds a node past the caps, calls cap_nesting()
// before it reads the tree.
markdown::Node* parse_kept_text(markdown::Arena& arena, std::string_view text,
                                const structure::dialect::Dialect& dialect, bool& nesting_left);

// parse_as() with the nesting left to the caller in the same way, for every format.
markdown::Node* parse_as_uncapped(markdown::Arena& arena, std::string_view text,
                                  util::format::Format format,
                                  const structure::dialect::Dialect& dialect, bool& nesting_left);

// The levels of nesting a walk stands at, as cap_nesting() counts them.
class Nesting {
 public:
  // Entering `n`: false when cap_nesting() would unwrap it.
  bool enter(const markdown::Node* n) {
    const std::uint8_t k = kind_class(n);
    if (k == 0) return true;
    const unsigned step = container_step(n, k);
    const bool in = (k & kInline) != 0;
    const bool within =
        !((step != 0 && depth_ + step > kMaxContainerDepth) || (in && inlines_ >= kMaxInlineDepth));
    depth_ += step;
    inlines_ += in ? 1 : 0;
    return within;
  }
  void leave(const markdown::Node* n) {
    const std::uint8_t k = kind_class(n);
    if (k == 0) return;
    depth_ -= container_step(n, k);
    inlines_ -= (k & kInline) != 0 ? 1 : 0;
  }
  // Entering and leaving at once a node without children, which changes no level.
  bool enter_leaf(const markdown::Node* n) const {
    const std::uint8_t k = kind_class(n);
    if (k == 0) return true;
    const unsigned step = container_step(n, k);
    return !((step != 0 && depth_ + step > kMaxContainerDepth) ||
             ((k & kInline) != 0 && inlines_ >= kMaxInlineDepth));
  }

 private:
  // Per kind: the container levels it adds in the low bits (kAsks: a named container, which
  // depends on its name), and kInline for an inline that counts. Read from one table, as
  // every node of a tree is entered and left.
  static constexpr std::uint8_t kAsks = 3;
  static constexpr std::uint8_t kInline = 4;
  static constexpr std::array<std::uint8_t, 256> kClasses = [] {
    using markdown::NodeKind;
    std::array<std::uint8_t, 256> t{};
    auto at = [&](NodeKind k) -> std::uint8_t& { return t[static_cast<std::uint8_t>(k)]; };
    at(NodeKind::DescriptionList) = 2;
    for (NodeKind k : {NodeKind::BlockQuote, NodeKind::List, NodeKind::Item, NodeKind::TaskItem,
                       NodeKind::FootnoteDefinition, NodeKind::Alert})
      at(k) = 1;
    at(NodeKind::NamedContainer) = kAsks;
    for (NodeKind k :
         {NodeKind::Emphasis, NodeKind::Strong, NodeKind::Strikethrough, NodeKind::Highlight,
          NodeKind::Superscript, NodeKind::Link, NodeKind::Image, NodeKind::WikiLink,
          NodeKind::Underline, NodeKind::Subscript, NodeKind::Spoiler})
      at(k) = kInline;
    return t;
  }();
  static std::uint8_t kind_class(const markdown::Node* n) {
    return kClasses[static_cast<std::uint8_t>(n->kind)];
  }
  static unsigned container_step(const markdown::Node* n, std::uint8_t k) {
    const unsigned levels = k & 3u;
    return levels == kAsks ? named_container_step(n) : levels;
  }
  static unsigned named_container_step(const markdown::Node* n);

  unsigned depth_ = 0;
  unsigned inlines_ = 0;
};

// Tree steps written here.
void parse_text(Run& run);
void repair_description_lists(Run& run);
void replace_nul_in_code(Run& run);
void code_titles(Run& run);

// The content-tab steps (pipeline_tabs.cpp).
void tab_lines(Run& run);
void tab_tree(Run& run);
void tab_list_headers(Run& run);
void tab_escape_markers(Run& run);

// The Markdown-in-HTML steps (pipeline_mdhtml.cpp).
void md_html_lines(Run& run);
void md_html_tree(Run& run);

}  // namespace quarnel::render::parse
