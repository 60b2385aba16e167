// The rules that wrap an element into a block carrying its layout routine, the rules
// that style their body, and the routine of the `layout` element.

#include <cmath>

#include "morvane/layout/layout.hpp"
#include "morvane/layout/rules.hpp"
#include "morvane/layout/shapes.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/shapes.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::layout::rules {

using library::Alignment;
using library::BlockBody;
using library::BlockElem;
using library::Rel;
using library::Sizing;
using library::Smart;

// Builds the content that show rules return for layout elements, mostly a block whose body is a
// callback holding the element and a layout function. Showing thus only records what to run; the
// function gets its regions later, during layout. Elements laid out in one region use the single
// callback, with or without a size on the block, while columns and the layout element use the
// multi-region one. Other rules style or unwrap their body and need no callback. The shared
// helpers for scripts, cells and alignment folding are here too, and layout_callback runs the
// user's function once the region size is known.
Content block_single(const Content& elem, library::BlockSingleCallback::Fn f) {
  BlockElem block;
  block.body = std::optional<BlockBody>(BlockBody{library::BlockSingleCallback{elem, f}});
  // One region gives one frame: the block never breaks, whatever block set rules say.
  block.breakable = false;
  return Content::make(std::move(block));
}

// Leaves breakable alone, unlike the single-region builders, because this callback receives all
// the regions and can return a fragment of several frames.
Content block_multi(const Content& elem, library::BlockMultiCallback::Fn f) {
  BlockElem block;
  block.body = std::optional<BlockBody>(BlockBody{library::BlockMultiCallback{elem, f}});
  return Content::make(std::move(block));
}

// The size goes on the block itself, so block layout can resolve it before the callback runs.
Content block_single_sized(const Content& elem, library::BlockSingleCallback::Fn f,
                           Smart<Rel> width, Sizing height) {
  BlockElem block;
  block.body = std::optional<BlockBody>(BlockBody{library::BlockSingleCallback{elem, f}});
  block.breakable = false;
  block.width = std::move(width);
  block.height = std::move(height);
  return Content::make(std::move(block));
}

// ---- show_script, show_cell ----

namespace {

// A length as em of the text size; a quotient that is no finite number counts as zero.
double as_em(library::Length l, library::Abs size) {
  // A length of 6 plus 0.5em at text size 12 gives 6 / 12 + 0.5 = 1em. At text size 0 the quotient
  // is infinite or NaN, so only the em part is kept.
  double abs = l.abs / size.to_raw();
  if (!std::isfinite(abs)) abs = 0;
  const double em = abs + l.em;
  // The absolute part is finite by now, so a NaN here can only come from the em part.
  return std::isnan(em) ? 0 : em;
}

}  // namespace

Content show_script(const StyleChain& styles, Content body, bool typographic,
                    Smart<library::Length> baseline, Smart<library::Length> size,
                    library::text::ScriptKind kind) {
  // The size comes from the chain at the element, so absolute lengths are converted against the
  // surrounding text and not against the smaller script.
  const library::Abs text = library::text::text_size(styles);
  library::text::ShiftSettings settings;
  settings.typographic = typographic;
  // The sign flips: a baseline of 3 at text size 12 becomes a shift of -0.25em. A baseline that is
  // not custom leaves the shift at its default.
  if (baseline.is_custom())
    settings.shift = Smart<library::Em>::custom(library::Em(-as_em(baseline.custom_value(), text)));
  if (size.is_custom())
    settings.size = Smart<library::Em>::custom(library::Em(as_em(size.custom_value(), text)));
  settings.kind = kind;
  return library::TextElem::set_script_shift(std::move(body), settings);
}

namespace {

// All three parts must be zero, as a ratio, an absolute length and an em length each add to the
// result; 0% + 1em is not zero.
bool exactly_zero(const Rel& r) { return r.rel.v == 0 && r.abs.abs == 0 && r.abs.em == 0; }

// Sets the alignment as a style on the body instead of building a new AlignElem. ALIGN_RULE
// returns this result, so it does not produce another element of the kind it handles.
Content aligned(Content body, Alignment a) {
  return library::styled(
      std::move(body),
      library::Style(library::Property{library::AlignElem::elem(), library::AlignElem::k_alignment,
                                       library::Block::of<Alignment>(a)}));
}

}  // namespace

Content show_cell(Content body, const Smart<library::Sides<std::optional<Rel>>>& inset,
                  const std::optional<Alignment>& align) {
  // Stays at the default sides if the inset is not custom; within a custom inset, a side without a
  // value becomes Rel{}.
  library::Sides<Rel> sides;
  if (inset.is_custom()) {
    sides = inset.custom_value().map([](const std::optional<Rel>& r) { return r.value_or(Rel{}); });
  }
  // The padding element is added only if at least one side is nonzero, which spares plain cells an
  // extra layer.
  if (!(exactly_zero(sides.left) && exactly_zero(sides.top) && exactly_zero(sides.right) &&
        exactly_zero(sides.bottom))) {
    library::PadElem pad;
    pad.left = sides.left;
    pad.top = sides.top;
    pad.right = sides.right;
    pad.bottom = sides.bottom;
    pad.body = std::move(body);
    body = Content::make(std::move(pad));
  }
  // Applied after the padding, so the alignment style covers the padded body as a whole.
  if (align) body = aligned(std::move(body), *align);
  return body;
}

// Fills the one axis that the inner alignment lacks from the outer one. An inner right with an
// outer center + top gives right + top. An inner value with both axes wins outright, and if the
// outer lacks the missing axis too, the inner is returned unchanged.
Alignment fold_alignment(Alignment inner, Alignment outer) {
  if (inner.x() && !inner.y() && outer.y()) return Alignment::both(*inner.x(), *outer.y());
  if (inner.y() && !inner.x() && outer.x()) return Alignment::both(*outer.x(), *inner.y());
  return inner;
}

// ---- Rules ----

RuleResult ALIGN_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& e = elem.elem_data<library::AlignElem>();
  // The alignment in force around the element, folded along the chain, with the element's default
  // as the starting value.
  const Alignment outer = library::gen::folded_from_chain<Alignment>(
      styles, library::AlignElem::elem(), library::AlignElem::k_alignment,
      library::AlignElem::default_alignment());
  // The element's own alignment may name a single axis, so it is folded with the outer one;
  // without its own, the outer applies in full.
  return aligned(e.body, e.alignment ? fold_alignment(*e.alignment, outer) : outer);
}

namespace {
// Adapts the argument order: block callbacks take the element first, layout_columns takes the
// engine first.
library::SourceResult<library::Fragment> columns_body(const Content& elem, Engine& engine,
                                                      const library::Locator& locator,
                                                      const StyleChain& styles,
                                                      const library::Regions& regions) {
  return layout_columns(engine, elem, locator, styles, regions);
}
}  // namespace

RuleResult COLUMNS_RULE(const Content& elem, Engine&, const StyleChain&) {
  return block_multi(elem, columns_body);
}

// The body stays in the content and is only marked hidden, so later stages still see it.
RuleResult HIDE_RULE(const Content& elem, Engine&, const StyleChain&) {
  return library::HideElem::set_hidden(elem.elem_data<library::HideElem>().body, true);
}

// The user's function needs the region size, which does not exist while rules run, so the call is
// put off until layout.
RuleResult LAYOUT_RULE(const Content& elem, Engine&, const StyleChain&) {
  return block_multi(elem, layout_callback);
}

// Width and height are resolved here, where the element's chain is at hand, and handed to the
// block. The three shape rules below follow the same pattern.
RuleResult RECT_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& e = elem.elem_data<library::RectElem>();
  return block_single_sized(elem, shapes::layout_rect, e.get_width(styles), e.get_height(styles));
}

RuleResult SQUARE_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& e = elem.elem_data<library::SquareElem>();
  return block_single_sized(elem, shapes::layout_square, e.get_width(styles), e.get_height(styles));
}

RuleResult ELLIPSE_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& e = elem.elem_data<library::EllipseElem>();
  return block_single_sized(elem, shapes::layout_ellipse, e.get_width(styles),
                            e.get_height(styles));
}

RuleResult CIRCLE_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& e = elem.elem_data<library::CircleElem>();
  return block_single_sized(elem, shapes::layout_circle, e.get_width(styles), e.get_height(styles));
}

// The block gets no size from the element, so the extent is left to the callback, as for polygons
// and curves.
RuleResult LINE_RULE(const Content& elem, Engine&, const StyleChain&) {
  return block_single(elem, shapes::layout_line);
}

RuleResult POLYGON_RULE(const Content& elem, Engine&, const StyleChain&) {
  return block_single(elem, shapes::layout_polygon);
}

RuleResult CURVE_RULE(const Content& elem, Engine&, const StyleChain&) {
  return block_single(elem, shapes::layout_curve);
}

// An attachment shows nothing on the page, so its rule yields empty content.
RuleResult ATTACH_RULE(const Content&, Engine&, const StyleChain&) { return Content::empty(); }

RuleResult ARTIFACT_RULE(const Content& elem, Engine&, const StyleChain&) {
  // Looked up by name because the rule is registered for two element types, so no single typed
  // accessor would fit.
  auto body = elem.field_by_name("body");
  const Content* c = body ? body->get_if<Content>() : nullptr;
  // Covers both a missing field and a value that is not content.
  if (c == nullptr)
    return std::unexpected(library::at_span(
        library::internal_error("a marker element shown without a body"), elem.span()));
  // Returns a copy, since the pointer refers into the local body value.
  return *c;
}

library::SourceResult<library::Fragment> layout_callback(const Content& elem, Engine& engine,
                                                         const library::Locator& locator,
                                                         const StyleChain& styles,
                                                         const library::Regions& regions) {
  const auto& loc = elem.header().location;
  // The context is built from the location, so without one the function cannot be called and an
  // error at the element's span is returned.
  if (!loc)
    return std::unexpected(library::at_span(
        library::internal_error("a layout element was laid out without a location"), elem.span()));
  // The context keeps the address of the chain, and the tracked handle is made from the context,
  // so both are named locals that live through the call.
  const library::Context context(*loc, &styles);
  const memo::Tracked<library::Context> tracked(context);
  library::Dict size;
  // Both entries are plain lengths with a zero em part. The width is that of the current region,
  // while the height is taken from full_height.
  library::dict_insert(size, "width", library::Value(library::Length{regions.size.x.to_raw(), 0}));
  library::dict_insert(size, "height",
                       library::Value(library::Length{regions.full_height.to_raw(), 0}));
  const library::Func& f = elem.elem_data<library::LayoutElem>().func;
  std::vector<library::Arg> args;
  // The size dictionary is the only argument, and it carries the function's span so that errors
  // point there.
  args.push_back(library::Arg{f.span, std::nullopt, library::Value(std::move(size)), f.span});
  auto value = library::call_impl(engine, tracked, f, library::Args(f.span, std::move(args)));
  if (!value) return std::unexpected(std::move(value.error()));
  // The function may return any value; display turns it into content, which is laid out in the
  // same regions, with the same locator and styles, that the element was given.
  return layout_fragment(engine, library::display(*value), locator, styles, regions);
}

}  // namespace morvane::layout::rules
