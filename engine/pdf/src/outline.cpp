// Named destinations and the outline from headings, page labels from numberings, and
// the one rule that turns a position into a destination.

#include <algorithm>
#include <unordered_set>

#include "context.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/library/generated/heading.hpp"
#include "morvane/library/model/heading.hpp"
#include "navigation.hpp"

namespace morvane::pdf {

// Turns headings into named destinations and a nested outline, and page numbers into page labels.
// Both heading passes read the same introspector query and place each heading through position_of
// and then pos_to_xyz, which gives nothing for a page that is not in the page map.
// collect_destinations fills gc.destinations, where push_link looks up a location's name; a link
// pushed before that goes by position instead. Page labels share no state with the rest.
std::optional<pdfw::XyzDestination> pos_to_xyz(const PageIndexMap& pages,
                                               const library::DocumentPosition& pos) {
  // Positions count pages from 1 and the page map from 0, so page 0 has to be turned away before
  // the subtraction.
  if (pos.page == 0) return std::nullopt;
  const auto index = pages.get(static_cast<std::size_t>(pos.page - 1));
  if (!index) return std::nullopt;
  // The view opens 10pt above the target: y = 100pt gives 90, and y = 4pt gives -6, raised to 0.
  // The finite check comes first because std::max would let a NaN through.
  double y = (pos.point.y - Abs::pt(10)).to_pt();
  if (!std::isfinite(y)) y = 0;
  y = std::max(y, 0.0);
  return pdfw::XyzDestination{*index, {pt(pos.point.x), to_f32(y)}};
}

// A location the introspector cannot place falls back to the origin of page 1, so callers always
// get a position.
library::DocumentPosition position_of(const GlobalContext& gc, library::Location loc) {
  if (gc.document.introspector)
    if (auto p = gc.document.introspector->position(loc)) return *p;
  return library::DocumentPosition{1, {}};
}

// Everything the export reads of a heading goes through here. The introspector holds
// headings as synthesis left them: level and numbers are their own fields by then.
HeadingFacts read_heading(const library::Content& c) {
  HeadingFacts facts;
  const auto& h = c.elem_data<library::HeadingElem>();
  const library::StyleChain none;
  const std::uint64_t level = library::heading_resolve_level(h, none);
  // Level 0 becomes 1, and the upper bound keeps the value small before it is narrowed to size_t.
  facts.level = static_cast<std::size_t>(std::clamp<std::uint64_t>(level, 1, 1u << 16));
  facts.body = library::plain_text(h.body);
  // Empty numbering text leaves the field unset, so outline_title puts no stray space before the
  // body.
  if (const library::Str numbers = h.get_numbers(none); !numbers.text.view().empty())
    facts.numbers = std::string(numbers.text.view());
  const library::Smart<bool> bookmarked = h.get_bookmarked(none);
  facts.bookmarked = bookmarked.is_custom() ? bookmarked.custom_value() : h.get_outlined(none);
  facts.location = c.location();
  if (const auto label = c.label())
    facts.label = std::string(utils::PicoStr::from_raw(label->raw).resolve().view());
  return facts;
}

std::string outline_title(const HeadingFacts& h) {
  return h.numbers ? *h.numbers + " " + h.body : h.body;
}

namespace {

std::vector<HeadingFacts> headings(const GlobalContext& gc) {
  std::vector<HeadingFacts> out;
  if (!gc.document.introspector) return out;
  const auto found =
      gc.document.introspector->query(library::Selector::elem(library::HeadingElem::elem()));
  out.reserve(found.size());
  for (const auto& c : found)
    if (c.is<library::HeadingElem>()) out.push_back(read_heading(c));
  return out;
}

}  // namespace

// Hidden entries are passed on with their flag rather than filtered out, so each index still
// matches the caller's list and the tree rule sees every level.
std::vector<OutlineNode> outline_tree(std::span<const OutlineEntry> entries) {
  std::vector<library::OutlineItem<std::size_t>> items;
  items.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    items.push_back({i, entries[i].level, entries[i].visible});
  return library::build_outline_tree<std::size_t>(items);
}

SourceResult<void> collect_destinations(GlobalContext& gc) {
  std::unordered_set<std::string> kept;
  for (const auto& h : headings(gc)) {
    if (!h.location) return std::unexpected(internal("heading has no location"));
    if (!h.label) continue;
    // The first heading with a label claims the name; a link to a later one finds no entry in
    // gc.destinations and goes by position.
    if (!kept.insert(*h.label).second) continue;
    const auto xyz = pos_to_xyz(gc.pages, position_of(gc, *h.location));
    if (!xyz) continue;
    // Names are unique here, so the writer always takes them.
    gc.writer.add_destination(*h.label, *xyz);
    // Recorded under the same name the writer was given, so a link that finds this entry names a
    // destination that exists.
    gc.destinations[*h.location] = NamedDestination{*h.label, *xyz};
  }
  return {};
}

// Entry i describes heading i, since node.entry indexes back into the headings; every heading must
// therefore push exactly one entry, visible or not.
SourceResult<std::vector<pdfw::OutlineItem>> build_outline(const GlobalContext& gc) {
  const auto hs = headings(gc);
  std::vector<OutlineEntry> entries;
  entries.reserve(hs.size());
  for (const auto& h : hs) {
    if (!h.location) return std::unexpected(internal("heading has no location"));
    bool visible = h.bookmarked;
    if (visible && gc.options.exported_pages && h.location && gc.document.introspector) {
      const auto page = gc.document.introspector->page(*h.location);
      // A heading whose page is unknown or not exported is hidden but stays in the list.
      visible = page && gc.options.exported_pages->includes_page(*page);
    }
    entries.push_back({h.level, visible});
  }
  const auto tree = outline_tree(entries);
  // An explicit stack: headings may nest as deep as a document likes.
  std::vector<pdfw::OutlineItem> out;
  struct Work {
    const std::vector<OutlineNode>* nodes;
    std::size_t next;
    std::vector<pdfw::OutlineItem>* into;
  };
  std::vector<Work> stack{{&tree, 0, &out}};
  while (!stack.empty()) {
    auto& w = stack.back();
    if (w.next >= w.nodes->size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before any push, so the walk resumes at the next sibling once the
    // children are done.
    const auto& node = (*w.nodes)[w.next++];
    const auto& h = hs[node.entry];
    const auto xyz = pos_to_xyz(gc.pages, position_of(gc, *h.location));
    // The children are reached only through the push below, so a skipped node takes its subtree
    // with it.
    if (!xyz) continue;
    w.into->push_back(pdfw::OutlineItem{outline_title(h), *xyz, {}});
    // Growing a list may move its items, but the parent's list grows again only after this child's
    // work is popped, so the pointer holds while it is used. The push may move the stack itself,
    // so w must not be used after it.
    auto* children = &w.into->back().children;
    stack.push_back({&node.children, 0, children});
  }
  return out;
}

std::optional<pdfw::PageLabel> generate_label(const library::Numbering& numbering,
                                              std::uint64_t number) {
  const auto* pattern = std::get_if<library::NumberingPattern>(&numbering.v);
  if (!pattern || pattern->pieces.empty()) return std::nullopt;
  using library::NamedNumeralSystem;
  if (pattern->suffix.empty()) {
    const auto& piece = pattern->pieces[0];
    std::optional<pdfw::LabelStyle> style;
    switch (piece.system) {
      case NamedNumeralSystem::Arabic:
        style = pdfw::LabelStyle::Decimal;
        break;
      case NamedNumeralSystem::LowerRoman:
        style = pdfw::LabelStyle::LowerRoman;
        break;
      case NamedNumeralSystem::UpperRoman:
        style = pdfw::LabelStyle::UpperRoman;
        break;
      case NamedNumeralSystem::LowerLatin:
        // PDF letter labels repeat the letter after Z (27 is AA, 28 is BB), so higher numbers use
        // the pattern's own text below.
        if (number <= 26) style = pdfw::LabelStyle::LowerLetters;
        break;
      case NamedNumeralSystem::UpperLatin:
        if (number <= 26) style = pdfw::LabelStyle::UpperLetters;
        break;
      default:
        break;
    }
    if (style) {
      pdfw::PageLabel label;
      label.style = style;
      if (!piece.prefix.empty()) label.prefix = piece.prefix;
      if (number != 0 && number <= 0xFFFFFFFFu) label.start = static_cast<std::uint32_t>(number);
      return label;
    }
  }
  // With no style set, the whole rendered number becomes the prefix: a pattern of an Arabic number
  // and the suffix ")" gives "3)" for page 3, which a PDF label style cannot express.
  pdfw::PageLabel label;
  const std::uint64_t numbers[] = {number};
  if (auto text = pattern->apply(nullptr, library::Span::detached(), numbers))
    label.prefix = std::move(*text);
  return label;
}

}  // namespace morvane::pdf
