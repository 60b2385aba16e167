// Stack layout: items gathered per region, placed when the region is finished.

#include "morvane/layout/stack.hpp"

#include <optional>

#include "../flow/flow_internal.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout {

using library::Axes;
using library::Axis;
using library::Fragment;
using library::Point;
using library::ResolvedAlignment;

namespace {

// Later of two alignments along the stack for the positive directions: the ruler only
// moves forward.
ResolvedAlignment later(ResolvedAlignment a, ResolvedAlignment b) { return a < b ? b : a; }
// The counterpart for the negative directions: the ruler starts at End there and can only move
// back toward Start.
ResolvedAlignment earlier(ResolvedAlignment a, ResolvedAlignment b) { return a < b ? a : b; }

// Turns a place along and across the stack into x and y: 5 along and 2 across is (5, 2) in a
// horizontal stack and (2, 5) in a vertical one.
Point to_point(Axis main, Abs m, Abs c) { return main == Axis::X ? Point{m, c} : Point{c, m}; }

}  // namespace

StackLayouter::StackLayouter(library::Span span, library::Dir dir, const library::Regions& regions)
    : span_(span),
      dir_(dir),
      axis_(dir.axis()),
      regions_(regions),
      expand_(regions.axis_flags),
      initial_(regions.size) {
  // Children are not stretched along the stack, or the first could take the whole region. The
  // caller's own flag stays in expand_, which sizes the finished frame.
  regions_.axis_flags.get_mut(axis_) = false;
}

void StackLayouter::layout_spacing(const library::Spacing& spacing, const StyleChain& styles) {
  if (const auto* fr = std::get_if<library::Fr>(&spacing.v)) {
    // Fractions take no room yet: their lengths depend on what the whole region leaves over, so
    // only the sum is kept until finish_region.
    fr_.v += fr->v;
    Item item;
    item.kind = Item::Kind::Fr;
    item.fr = *fr;
    items_.push_back(std::move(item));
    return;
  }
  const Abs resolved =
      relative_to(resolve_rel(std::get<library::Rel>(spacing.v), styles), main_of(regions_.base()));
  // Only what is left of the region is used up, but the whole amount separates.
  const Abs limited = resolved.min(main_of(regions_.size));
  // Only a vertical stack uses up its region as it goes; in a horizontal one each child is offered
  // the full width.
  if (axis_ == Axis::Y) regions_.size.y -= limited;
  used_main_ += limited;
  Item item;
  item.kind = Item::Kind::Abs;
  // With 50pt left, a spacing of 80pt adds 50pt to used_main_, but the item still moves the next
  // child by 80pt.
  item.amount = resolved;
  items_.push_back(std::move(item));
}

// Takes one child's frames, one per region. The last frame leaves its region open so that later
// children can follow it; an empty fragment adds nothing.
SourceResult<void> StackLayouter::layout_fragment(Fragment fragment,
                                                  Axes<ResolvedAlignment> align) {
  const std::size_t n = fragment.frames.size();
  for (std::size_t i = 0; i < n; ++i) {
    Frame& frame = fragment.frames[i];
    // The frame's size is read here, before the frame is moved into its item.
    if (axis_ == Axis::Y) regions_.size.y -= frame.height();
    used_main_ += main_of(frame.size());
    used_cross_.set_max(cross_of(frame.size()));
    Item item;
    item.kind = Item::Kind::Frame;
    item.frame = std::move(frame);
    item.align = align;
    items_.push_back(std::move(item));
    if (i + 1 < n) {
      if (auto r = finish_region(); !r) return r;
    }
  }
  return {};
}

// Places the gathered items in one frame, then moves on to the next region with the totals reset.
SourceResult<void> StackLayouter::finish_region() {
  const Axis cross = library::other(axis_);
  Size size;
  size.get_mut(axis_) = expand_.get(axis_) ? main_of(initial_) : used_main_;
  size.get_mut(cross) = expand_.get(cross) ? cross_of(initial_) : used_cross_;
  // Content that overflows does not enlarge the frame: 120pt used in a 100pt region gives 100pt,
  // while used_main_ stays at 120pt.
  size.x = size.x.min(initial_.x);
  size.y = size.y.min(initial_.y);

  const Abs full = main_of(initial_);
  // Must be taken before used_main_ is raised to the full length below, or the fractions would
  // have nothing to share.
  const Abs remaining = full - used_main_;
  if (fr_.v > 0 && full.is_finite()) {
    // Fractions fill the region, so no slack is left for alignment to distribute. In an infinite
    // region they neither fill nor enlarge anything.
    used_main_ = full;
    size.get_mut(axis_) = full;
  }
  const auto infinite = [&] {
    return std::unexpected(library::Diagnostics({library::SourceDiagnostic::error(
        span_, library::SharedString("stack spacing is infinite"))}));
  };
  if (!size.x.is_finite() || !size.y.is_finite()) return infinite();

  Frame output = Frame::soft(size);
  const bool positive = dir_.is_positive();
  Abs cursor;
  ResolvedAlignment ruler = positive ? ResolvedAlignment::Start : ResolvedAlignment::End;
  for (Item& item : items_) {
    switch (item.kind) {
      case Item::Kind::Abs:
        cursor += item.amount;
        break;
      case Item::Kind::Fr:
        cursor += library::share(item.fr, fr_, remaining);
        break;
      case Item::Kind::Frame: {
        const ResolvedAlignment a = item.align.get(axis_);
        // A child cannot be aligned before its predecessor: after one at End, a later child at
        // Start in a positive direction is still placed at End.
        ruler = positive ? later(ruler, a) : earlier(ruler, a);
        const Abs child = main_of(item.frame.size());
        Abs main = library::position(ruler, main_of(size) - used_main_);
        // Negative directions count from the far end. With 50pt used and no slack, children of
        // 20pt and 30pt start at 0 and 20pt going forward, but at 30pt and 0 going backward.
        main += positive ? cursor : used_main_ - child - cursor;
        // An infinite spacing in a bounded region would place the child at infinity.
        if (!main.is_finite()) return infinite();
        const Abs across =
            library::position(item.align.get(cross), cross_of(size) - cross_of(item.frame.size()));
        output.push_frame(to_point(axis_, main, across), std::move(item.frame));
        cursor += child;
        break;
      }
    }
  }
  items_.clear();

  regions_.next();
  // Read after the advance, since it must hold the new region's size before any child reduces it.
  initial_ = regions_.size;
  used_main_ = Abs::zero();
  used_cross_ = Abs::zero();
  fr_ = library::Fr{};
  finished_.push_back(std::move(output));
  return {};
}

// The last region is always finished, so a stack without children still yields one frame. Callable
// only on an rvalue because it gives the finished frames away.
SourceResult<Fragment> StackLayouter::finish() && {
  if (auto r = finish_region(); !r) return std::unexpected(std::move(r.error()));
  return Fragment{std::move(finished_)};
}

namespace {

// The alignment a block child of the stack is placed by.
Axes<ResolvedAlignment> child_alignment(const Content& child, const StyleChain& styles) {
  library::Alignment a;
  if (child.is<library::AlignElem>()) {
    a = child.elem_data<library::AlignElem>().get_alignment(styles);
  } else if (child.is<library::StyledElem>()) {
    const StyleChain inner = styles.chain(child.elem_data<library::StyledElem>().styles);
    // An alignment set by the child's own styles counts as if it were set around the child; the
    // text direction below still comes from the outer styles.
    a = library::AlignElem{}.get_alignment(inner);
  } else {
    a = library::AlignElem{}.get_alignment(styles);
  }
  return resolve_alignment(a, text_rtl(styles));
}

}  // namespace

SourceResult<Fragment> layout_stack(const Content& elem, library::Engine& engine,
                                    const library::Locator& locator, const StyleChain& styles,
                                    const library::Regions& regions) {
  const timing::TimingScope scope("layout_stack", elem.span());
  const auto& stack = elem.elem_data<library::StackElem>();
  const library::Dir dir = stack.get_dir(styles);
  const std::optional<library::Spacing> spacing = stack.get_spacing(styles);
  StackLayouter layouter(elem.span(), dir, regions);
  library::SplitLocator split(locator);
  const Axis axis = dir.axis();

  // The default spacing waits here until another block follows, so none trails the last one.
  // Explicit spacing clears it and thus replaces it: block, 10pt, block is separated by 10pt
  // alone.
  std::optional<library::Spacing> deferred;
  for (const library::StackChild& child : stack.children) {
    if (const auto* s = std::get_if<library::Spacing>(&child.v)) {
      layouter.layout_spacing(*s, styles);
      deferred.reset();
      continue;
    }
    const Content& block = std::get<Content>(child.v);
    // Spacing along the stack's own axis is spacing; across it, it is a block.
    if (axis == Axis::X && block.is<library::HElem>()) {
      layouter.layout_spacing(block.elem_data<library::HElem>().amount, styles);
      deferred.reset();
      continue;
    }
    if (axis == Axis::Y && block.is<library::VElem>()) {
      layouter.layout_spacing(block.elem_data<library::VElem>().amount, styles);
      deferred.reset();
      continue;
    }
    if (deferred) layouter.layout_spacing(*deferred, styles);
    // Checked after the spacing, which may itself use up the region. That spacing then stays
    // behind, and the block starts the next region without it.
    if (layouter.regions().is_full()) {
      if (auto r = layouter.finish_region(); !r) return std::unexpected(std::move(r.error()));
    }
    const auto align = child_alignment(block, styles);
    const library::Locator child_locator = split.next(block.span());
    auto fragment =
        layout::layout_fragment(engine, block, child_locator, styles, layouter.regions());
    if (!fragment) return std::unexpected(std::move(fragment.error()));
    if (auto r = layouter.layout_fragment(std::move(*fragment), align); !r)
      return std::unexpected(std::move(r.error()));
    deferred = spacing;
  }
  return std::move(layouter).finish();
}

}  // namespace morvane::layout
