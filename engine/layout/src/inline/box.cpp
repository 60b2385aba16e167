#include <cmath>

#include "morvane/layout/layout.hpp"
#include "morvane/layout/par.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::par {

namespace {

using library::RelAbs;
using library::Sides;

double finite(double v) { return std::isfinite(v) ? v : 0.0; }

RelAbs resolve_rel(const library::Rel& r, const StyleChain& styles) {
  return RelAbs{r.rel, library::text::resolve_length(r.abs, styles)};
}

Abs rel_of(const RelAbs& r, Abs whole) {
  const double product = r.rel.v * whole.to_raw();
  return Abs::raw(finite(finite(product) + r.abs.to_raw()));
}

}  // namespace

library::SourceResult<Frame> layout_box(const library::Content& content, library::Engine& engine,
                                        const library::Locator& locator, const StyleChain& styles,
                                        library::Size region) {
  const timing::TimingScope scope("box");
  const auto& elem = content.elem_data<library::BoxElem>();
  const library::Sizing width = elem.get_width(styles);
  const library::Smart<library::Rel> height = elem.get_height(styles);
  const Sides<std::optional<library::Rel>> inset_raw = elem.get_inset(styles);
  const auto side = [&](const std::optional<library::Rel>& r) {
    return r ? resolve_rel(*r, styles) : RelAbs{};
  };
  const Sides<RelAbs> inset{side(inset_raw.left), side(inset_raw.top), side(inset_raw.right),
                            side(inset_raw.bottom)};

  // The body's region: a relative size against the region, filled; auto takes the
  // region without filling; a fraction takes the whole width and fills it. The inset
  // comes off.
  library::Size pod = region;
  library::Axes<bool> expand{false, false};
  if (const auto* r = std::get_if<library::Rel>(&width.v)) {
    pod.x = rel_of(resolve_rel(*r, styles), region.x);
    expand.x = true;
  } else if (std::holds_alternative<library::Fr>(width.v)) {
    expand.x = true;
  }
  if (height.is_custom()) {
    pod.y = rel_of(resolve_rel(height.custom_value(), styles), region.y);
    expand.y = true;
  }
  pod.x -= rel_of(inset.left, region.x) + rel_of(inset.right, region.x);
  pod.y -= rel_of(inset.top, region.y) + rel_of(inset.bottom, region.y);

  Frame frame = Frame::hard(library::Size{});
  if (auto body = elem.get_body(styles)) {
    auto laid = layout_frame(engine, *body, locator, styles, library::Region{pod, expand});
    if (!laid) return std::unexpected(std::move(laid.error()));
    frame = std::move(*laid);
  }
  const library::Axes<library::ResolvedAlignment> start{library::ResolvedAlignment::Start,
                                                        library::ResolvedAlignment::Start};
  library::Size size = frame.size();
  if (expand.x) size.x = pod.x;
  if (expand.y) size.y = pod.y;
  if (size != frame.size()) frame.resize(size, start);

  const bool any_inset = !(inset.left.is_zero() && inset.top.is_zero() && inset.right.is_zero() &&
                           inset.bottom.is_zero());
  if (any_inset) {
    const auto grow = [](Abs s, const RelAbs& a, const RelAbs& b) {
      const double num = finite(s.to_raw() + a.abs.to_raw() + b.abs.to_raw());
      double den = 1.0 - (a.rel.v + b.rel.v);
      if (std::isnan(den)) den = 1.0;
      return Abs::raw(finite(num / den));
    };
    const library::Size grown{grow(frame.width(), inset.left, inset.right),
                              grow(frame.height(), inset.top, inset.bottom)};
    const library::Point shift{rel_of(inset.left, grown.x), rel_of(inset.top, grown.y)};
    frame.resize(grown, start);
    frame.translate(shift);
  }

  if (const auto label = content.label())
    frame.label(library::LabelValue{utils::PicoStr::from_raw(label->raw)});

  const library::BaselinePos baseline = elem.get_baseline(styles);
  if (baseline.at && baseline.at->is_custom()) {
    switch (baseline.at->custom_value()) {
      case library::VAlignment::Top:
        frame.set_baseline(Abs::zero());
        break;
      case library::VAlignment::Horizon:
        frame.set_baseline(frame.height() / 2.0);
        break;
      case library::VAlignment::Bottom:
        frame.set_baseline(frame.height());
        break;
    }
  }
  if (baseline.shift) {
    const Abs shift = rel_of(resolve_rel(*baseline.shift, styles), frame.height());
    if (!shift.is_zero())
      frame.set_baseline(frame.baseline().value_or(frame.height()) - shift);
  }
  return frame;
}

}  // namespace morvane::layout::par
