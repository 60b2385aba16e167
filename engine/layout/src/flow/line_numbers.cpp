// Line numbers in the margins of the root flow's columns: every numbered line carries a
// marker; once a column is finished, each marker gets a number beside its line, counted by
// a counter keyed by the marker element, so the numbering runs on from column to column.

#include <algorithm>
#include <cmath>
#include <memory>
#include <variant>

#include "flow_internal.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/pdf/pdf.hpp"

namespace morvane::layout {

using library::FrameItem;
using library::Point;
using library::Span;
using library::TagItem;

namespace {

const std::shared_ptr<const library::Counter>& line_counter() {
  static const std::shared_ptr<const library::Counter> counter = [] {
    library::CounterKey key;
    key.kind = library::CounterKey::Kind::Selector;
    key.selector = library::Selector::elem(library::ParLineMarker::elem());
    return std::make_shared<const library::Counter>(library::Counter{std::move(key)});
  }();
  return counter;
}

struct Found {
  Abs y;
  const library::ParLineMarker* marker;
};

// Every marker start tag in the frame and its groups, with its vertical position.
void find_markers(std::vector<Found>& out, const Frame& frame, Abs offset) {
  for (const auto& [p, item] : frame.items()) {
    if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) {
      find_markers(out, g->frame, offset + p.y);
    } else if (const auto* t = std::get_if<TagItem>(&item.v)) {
      if (t->kind == TagItem::Kind::Start && t->element.is<library::ParLineMarker>())
        out.push_back(Found{offset + p.y, &t->element.elem_data<library::ParLineMarker>()});
    }
  }
}

// Start or end as the sides they are in the text's direction: true for the left side.
bool on_left(library::OuterHAlignment side, bool rtl) {
  switch (side) {
    case library::OuterHAlignment::Left:
      return true;
    case library::OuterHAlignment::Right:
      return false;
    case library::OuterHAlignment::Start:
      return !rtl;
    case library::OuterHAlignment::End:
      return rtl;
  }
  return true;
}

// How far into the spare width of the number column a number moves: 0 left, 0.5 center,
// 1 right.
double align_factor(library::HAlignment a, bool rtl) {
  switch (a) {
    case library::HAlignment::Left:
      return 0;
    case library::HAlignment::Center:
      return 0.5;
    case library::HAlignment::Right:
      return 1;
    case library::HAlignment::Start:
      return rtl ? 1 : 0;
    case library::HAlignment::End:
      return rtl ? 0 : 1;
  }
  return 0;
}

library::Region unbounded() {
  return library::Region{Size{Abs::inf(), Abs::inf()}, Axes<bool>{false, false}};
}

}  // namespace

SourceResult<void> layout_line_numbers(library::Engine& engine, const FlowConfig& config,
                                       const StyleChain& styles, const library::Locator& locator,
                                       std::size_t column, Frame& frame) {
  library::SplitLocator split(locator);
  const utils::Hash128 empty = utils::StableHasher().finish128();
  const auto& counter = line_counter();

  if (column == 0 &&
      library::ParLine::get_numbering_scope(styles) == library::LineNumberingScope::Page) {
    library::CounterUpdate reset;
    reset.kind = library::CounterUpdate::Kind::Set;
    reset.state = library::CounterState{{0}};
    auto r = layout_frame(engine, counter->update(Span::detached(), std::move(reset)),
                          split.next_inner(empty), styles,
                          library::Region{Size{}, Axes<bool>{false, false}});
    if (!r) return std::unexpected(std::move(r.error()));
    // Ahead of everything in the column, so the page's first number counts from it.
    library::FrameGroup group;
    group.frame = std::move(*r);
    frame.prepend(Point{}, FrameItem{std::move(group)});
  }

  std::vector<Found> found;
  find_markers(found, frame, Abs::zero());
  if (found.empty()) return {};
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.y < b.y; });

  struct Number {
    Abs y;
    const library::ParLineMarker* marker;
    Frame frame;
  };
  std::vector<Number> numbers;
  Abs widest;
  std::optional<Abs> last_bottom;
  for (const Found& f : found) {
    // Lines closer together than a number is tall share the number of the first.
    if (last_bottom && f.y < *last_bottom) continue;
    library::CounterUpdate step;
    step.kind = library::CounterUpdate::Kind::Step;
    step.level = 1;
    std::vector<Content> parts;
    parts.push_back(counter->update(Span::detached(), std::move(step)));
    parts.push_back(Content::make(library::CounterDisplayElem{
        counter, f.marker->numbering.value_or(library::Numbering{}), false}));
    // The number's own line is not numbered.
    Content number = library::styled(library::pdf::artifact(library::sequence(std::move(parts)),
                                                            library::pdf::ArtifactKind::LineNumber),
                                     library::Style{library::ParLine::elem(),
                                                    library::ParLine::k_numbering,
                                                    library::Value(),
                                                    Span::detached(),
                                                    {}});
    auto laid = layout_frame(engine, number, split.next_inner(empty), styles, unbounded());
    if (!laid) return std::unexpected(std::move(laid.error()));
    Frame n = std::move(*laid);
    const Abs up = n.baseline().value_or(n.height());
    Frame moved = Frame::soft(n.size());
    moved.push_frame(Point{Abs::zero(), -up}, std::move(n));
    last_bottom = std::max(f.y + moved.height(), f.y + Abs::pt(1));
    widest.set_max(moved.width());
    numbers.push_back(Number{f.y, f.marker, std::move(moved)});
  }

  for (Number& n : numbers) {
    const library::OuterHAlignment margin =
        config.columns >= 2 && column + 1 == config.columns
            ? library::OuterHAlignment::End
            : n.marker->number_margin.value_or(library::OuterHAlignment::Start);
    const bool left = on_left(margin, config.rtl);
    const library::Smart<library::Length> set_clearance =
        n.marker->number_clearance.value_or(library::Smart<library::Length>());
    const Abs clearance = set_clearance.is_auto()
                              ? config.line_number_clearance.value_or(Abs::zero())
                              : resolve_length(set_clearance.custom_value(), styles);
    const Abs x = left ? -widest - clearance : frame.width() + clearance;
    const library::Smart<library::HAlignment> set_align =
        n.marker->number_align.value_or(library::Smart<library::HAlignment>());
    // By default numbers stand flush towards the text.
    const double factor = set_align.is_auto() ? (left ? 1.0 : 0.0)
                                              : align_factor(set_align.custom_value(), config.rtl);
    Abs shift = Abs::raw((widest - n.frame.width()).to_raw() * factor);
    if (!shift.is_finite()) shift = Abs::zero();
    frame.push_frame(Point{x + shift, n.y}, std::move(n.frame));
  }
  return {};
}

}  // namespace morvane::layout
