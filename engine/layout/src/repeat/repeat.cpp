// Repetition: the body is laid out once and its frame placed as often as it fits.

#include "morvane/layout/repeat.hpp"

#include <algorithm>
#include <cmath>

#include "../flow/flow_internal.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout {

RepeatPlan plan_repeat(Abs available, Abs width, Abs gap, bool justify,
                       library::ResolvedAlignment align) {
  const double span = (available + gap).to_raw();
  const double step = (width + gap).to_raw();
  const double count = std::floor(span / step);
  double rest = std::fmod(span, step);
  if (std::isnan(rest)) rest = 0;
  const Abs remaining = Abs::raw(rest);
  if (justify) {
    const double extra = rest / (count - 1);
    gap += std::isnan(extra) ? Abs::zero() : Abs::raw(extra);
  }
  RepeatPlan plan;
  if (count == 1 || !justify) plan.first = library::position(align, remaining);
  plan.step = width + gap;
  // Truncated; a negative or NaN count places nothing, and so does a piece without width.
  if (width > Abs::zero() && count >= 1)
    plan.copies = static_cast<std::size_t>(std::min(count, double(kMaxRepeatCopies)));
  return plan;
}

SourceResult<Frame> layout_repeat(const Content& elem, library::Engine& engine,
                                  const library::Locator& locator, const StyleChain& styles,
                                  library::Region region) {
  const timing::TimingScope scope("layout_repeat", elem.span());
  const auto& repeat = elem.elem_data<library::RepeatElem>();
  auto piece = layout_frame(engine, repeat.body, locator, styles,
                            library::Region{region.size, {false, false}});
  if (!piece) return std::unexpected(std::move(piece.error()));

  const Size size{region.size.x, piece->height()};
  if (!size.x.is_finite() || !size.y.is_finite()) {
    return std::unexpected(library::Diagnostics({library::SourceDiagnostic::error(
        elem.span(), library::SharedString("repeat with no size restrictions"))}));
  }
  Frame output = Frame::soft(size);
  if (const auto b = piece->baseline()) output.set_baseline(*b);

  const RepeatPlan plan =
      plan_repeat(size.x, piece->width(), resolve_length(repeat.get_gap(styles), styles),
                  repeat.get_justify(styles), styles_alignment(styles).x);
  // Small soft pieces dissolve into the output, a copy of their items each; room for all
  // of them at once spares the list its growth steps.
  if (plan.copies > 0 && !piece->is_empty()) {
    const std::size_t n = piece->item_count();
    output.reserve(piece->hardness() == library::FrameHardness::Soft && n <= 5 ? plan.copies * n
                                                                               : plan.copies);
  }
  Abs offset = plan.first;
  for (std::size_t i = 0; i < plan.copies; ++i) {
    output.push_frame({offset, Abs::zero()}, *piece);
    offset += plan.step;
  }
  return output;
}

}  // namespace morvane::layout
