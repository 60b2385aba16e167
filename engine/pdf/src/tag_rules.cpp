// Which structure elements may hold which children under PDF/UA-1: lists hold items,
// rows hold cells, outlines hold entries. Show rules that wrap items, cells or entries
// in other content break them; every such place is reported, the tree is left as it is.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "tags.hpp"

namespace morvane::pdf {

namespace {

namespace lib = library;

std::string describe(std::string_view role) {
  struct Entry {
    std::string_view role, text;
  };
  static constexpr std::array<Entry, 34> kKinds = {{
      {"Part", "part (Part)"},
      {"Art", "article (Art)"},
      {"Sect", "section (Section)"},
      {"Div", "division (Div)"},
      {"BlockQuote", "block quote (BlockQuote)"},
      {"Caption", "caption (Caption)"},
      {"TOC", "outline (TOC)"},
      {"TOCI", "outline entry (TOCI)"},
      {"Index", "index (Index)"},
      {"P", "paragraph (P)"},
      {"L", "list (L)"},
      {"LI", "list item (LI)"},
      {"Lbl", "label (Lbl)"},
      {"LBody", "list body (LBody)"},
      {"Table", "table (Table)"},
      {"TR", "table row (TR)"},
      {"TH", "table header cell (TH)"},
      {"TD", "table data cell (TD)"},
      {"THead", "table header (THead)"},
      {"TBody", "table body (TBody)"},
      {"TFoot", "table footer (TFoot)"},
      {"Span", "span (Span)"},
      {"Quote", "inline quote (Quote)"},
      {"Note", "note (Note)"},
      {"Reference", "reference (Reference)"},
      {"BibEntry", "bibliography entry (BibEntry)"},
      {"Code", "raw text (Code)"},
      {"Link", "link (Link)"},
      {"Annot", "annotation (Annot)"},
      {"Figure", "figure (Figure)"},
      {"Formula", "equation (Formula)"},
      {"Strong", "strong (Strong/Span)"},
      {"Em", "emph (Em/Span)"},
      {"Title", "title (Title)"},
  }};
  if (role.size() == 2 && role[0] == 'H' && role[1] >= '1' && role[1] <= '6') return "heading (Hn)";
  for (const auto& k : kKinds)
    if (k.role == role) return std::string(k.text);
  return std::string(role);
}

// The children a parent allows; none: the parent is not examined.
std::optional<std::vector<std::string_view>> allowed(std::string_view parent) {
  using V = std::vector<std::string_view>;
  if (parent == "TOC") return V{"TOC", "TOCI"};
  if (parent == "TOCI") return V{"TOC", "P", "Lbl", "Reference", "NonStruct"};
  if (parent == "L") return V{"L", "LI", "Caption"};
  if (parent == "LI") return V{"Lbl", "LBody"};
  if (parent == "Table") return V{"TR", "THead", "TBody", "TFoot", "Caption"};
  if (parent == "TR") return V{"TH", "TD"};
  if (parent == "THead" || parent == "TBody" || parent == "TFoot") return V{"TR"};
  return std::nullopt;
}

}  // namespace

void TagBuilder::validate_children(std::size_t parent) {
  const auto& node = tree_.nodes[parent];
  const auto rules = allowed(node.role);
  if (!rules) return;
  const auto span_of = [&](std::size_t n) {
    return n < spans_.size() ? spans_[n] : lib::Span::detached();
  };
  const lib::Span at = span_of(parent);
  const std::string invalid = standards_ + " error: invalid " + describe(node.role) + " structure";
  const auto error = [&](lib::Span span, std::string hint, std::string_view second) {
    errors_.push_back(lib::SourceDiagnostic::error(span, lib::SharedString(invalid))
                          .with_hints({lib::SharedString(std::move(hint)),
                                       lib::SharedString(std::string(second))}));
  };
  static constexpr std::string_view kShowRule = "this is probably caused by a show rule";
  bool leaf = false;
  std::vector<std::size_t> captions;
  for (const auto& kid : node.kids) {
    if (kid.kind == pdfw::TagKid::Kind::Content) {
      leaf = true;
      continue;
    }
    if (kid.kind != pdfw::TagKid::Kind::Node) continue;
    const auto& role = tree_.nodes[kid.index].role;
    if (role == "Caption") captions.push_back(kid.index);
    if (std::find(rules->begin(), rules->end(), role) != rules->end()) continue;
    const lib::Span s = span_of(kid.index);
    error(s.is_detached() ? at : s, describe(node.role) + " may not contain " + describe(role),
          kShowRule);
  }
  if (captions.size() >= 2) {
    const std::string hint =
        describe(node.role) + " may not contain multiple caption (Caption) tags";
    static constexpr std::string_view kByHand = "avoid manually calling `figure.caption`";
    const bool all_placed = std::all_of(captions.begin(), captions.end(),
                                        [&](std::size_t c) { return !span_of(c).is_detached(); });
    if (all_placed) {
      for (auto c : captions) error(span_of(c), hint, kByHand);
    } else {
      error(at, hint, kByHand);
    }
  }
  if (leaf) error(at, describe(node.role) + " may not contain marked content directly", kShowRule);
}

void TagBuilder::check_tree() {
  // A heading's level against the last one read; a reader skipping from one level to a
  // deeper one than the next loses where it stands.
  const auto heading = [&](std::size_t n) {
    const std::uint16_t level = level_[n];
    if (level == 0) return;
    const lib::Span at = spans_[n];
    if (level > last_heading_ + 1) {
      if (last_heading_ == 0) {
        errors_.push_back(lib::SourceDiagnostic::error(
            at, lib::SharedString("PDF/UA-1 error: the first heading must be of level 1")));
      } else {
        errors_.push_back(
            lib::SourceDiagnostic::error(
                at,
                lib::SharedString("PDF/UA-1 error: skipped from heading level " +
                                  std::to_string(last_heading_) + " to " + std::to_string(level)))
                .with_hints({lib::SharedString("heading levels must be consecutive")}));
      }
    }
    last_heading_ = level;
  };
  // Headings as each element is met, the rules of its children once they are done; an
  // explicit stack, as nesting can be as deep as the document's markup. A node mentioned
  // twice is read at its first place only.
  struct Step {
    std::size_t node;
    std::size_t next = 0;
  };
  std::vector<bool> seen(tree_.nodes.size(), false);
  std::vector<Step> stack;
  for (auto root : tree_.root) {
    if (root >= tree_.nodes.size() || seen[root]) continue;
    seen[root] = true;
    heading(root);
    stack.push_back({root});
    while (!stack.empty()) {
      auto& top = stack.back();
      const auto& kids = tree_.nodes[top.node].kids;
      if (top.next < kids.size()) {
        const auto& kid = kids[top.next++];
        if (kid.kind == pdfw::TagKid::Kind::Node && kid.index < tree_.nodes.size() &&
            !seen[kid.index]) {
          seen[kid.index] = true;
          heading(kid.index);
          stack.push_back({kid.index});
        }
        continue;
      }
      validate_children(top.node);
      stack.pop_back();
    }
  }
}

}  // namespace morvane::pdf
