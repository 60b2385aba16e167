/*
 * Lays out one inline box as a single hard frame. The body is laid out in a pod built from width,
 * height and inset, then the frame is brought to the forced size and grown by the inset. Clip,
 * fill and stroke follow because they use that grown size, and the baseline comes last because its
 * alignment and relative shift are measured against the final height.
 */
#include <cmath>

// layout.hpp first: the containers header names SourceResult through it.
#include "morvane/layout/layout.hpp"
#include "morvane/layout/containers.hpp"
#include "morvane/layout/inset.hpp"
#include "morvane/layout/par.hpp"
#include "morvane/layout/shapes.hpp"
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

}  // namespace

library::SourceResult<Frame> layout_box(const library::Content& content, library::Engine& engine,
                                        const library::Locator& locator, const StyleChain& styles,
                                        library::Size region) {
  const timing::TimingScope scope("box");
  const auto& elem = content.elem_data<library::BoxElem>();
  const library::Sizing width = elem.get_width(styles);
  const library::Smart<library::Rel> height = elem.get_height(styles);
  const Sides<RelAbs> inset = resolve_sides(elem.get_inset(styles), styles);
  const library::Region pod =
      unbreakable_pod(width,
                      height.is_auto() ? library::Sizing::automatic()
                                       : library::Sizing::rel(height.custom_value()),
                      inset, styles, region);

  // A box without a body goes on with this empty frame, so a forced width of 20pt and automatic
  // height give 20pt by 0 before the inset.
  Frame frame = Frame::hard(library::Size{});
  if (auto body = elem.get_body(styles)) {
    auto laid = layout_frame(engine, *body, locator, styles, pod);
    if (!laid) return std::unexpected(std::move(laid.error()));
    frame = std::move(*laid);
  }
  library::Size size = frame.size();
  // On an expanding axis the pod's size replaces the body's, whether larger or smaller; the other
  // axis keeps what the body took. Start alignment holds the content at the top left.
  if (pod.expand.x) size.x = pod.size.x;
  if (pod.expand.y) size.y = pod.size.y;
  if (size != frame.size())
    frame.resize(size, {library::ResolvedAlignment::Start, library::ResolvedAlignment::Start});
  if (!library::is_zero(inset)) grow_by_inset(frame, inset);

  const std::optional<library::Paint> fill = elem.get_fill(styles);
  const auto stroke = resolve_strokes(elem.get_stroke(styles), styles);
  const bool any_stroke = stroke.left || stroke.top || stroke.right || stroke.bottom;
  LazyFrameStyle<library::BoxElem> lazy(elem, styles);
  if (elem.get_clip(styles))
    frame.clip(shapes::clip_rect(frame.size(), lazy.radius(), stroke, lazy.outset()));
  if (fill || any_stroke)
    shapes::fill_and_stroke(frame, fill, stroke, lazy.outset(), lazy.radius(), content.span());
  if (const auto label = content.label())
    frame.label(library::LabelValue{utils::PicoStr::from_raw(label->raw)});

  const library::BaselinePos baseline = elem.get_baseline(styles);
  // Without an explicit alignment the frame keeps whatever baseline it has by now.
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
  // The shift starts from the baseline chosen above, or from the bottom edge if there is none. In
  // a 20pt high frame with a Horizon baseline at 10pt, a shift of 25 % moves it to 5pt, so the box
  // sits lower on the line. A zero shift leaves an unset baseline unset.
  if (baseline.shift) {
    const Abs abs = library::text::resolve_length(baseline.shift->abs, styles);
    const double product = finite(baseline.shift->rel.v * frame.height().to_raw());
    const Abs shift = Abs::raw(finite(abs.to_raw() + product));
    if (!shift.is_zero()) frame.set_baseline(frame.baseline().value_or(frame.height()) - shift);
  }
  return frame;
}

}  // namespace morvane::layout::par
