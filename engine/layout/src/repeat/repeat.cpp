// Repetition: the body is laid out once and its frame placed as often as it fits.

#include "repeat.hpp"

#include <algorithm>
#include <cmath>

#include "../flow/flow_internal.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout {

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

  Abs gap = resolve_length(repeat.get_gap(styles), styles);
  const Abs width = piece->width();
  const double span = (size.x + gap).to_raw();
  const double step = (width + gap).to_raw();
  const double count = std::floor(span / step);
  double rest = std::fmod(span, step);
  if (std::isnan(rest)) rest = 0;
  const Abs remaining = Abs::raw(rest);
  if (repeat.get_justify(styles)) {
    const double extra = rest / (count - 1);
    gap += std::isnan(extra) ? Abs::zero() : Abs::raw(extra);
  }
  Abs offset;
  if (count == 1 || !repeat.get_justify(styles))
    offset = library::position(styles_alignment(styles).x, remaining);

  if (width > Abs::zero()) {
    // Truncated; a negative or NaN count places nothing.
    const std::size_t copies =
        count >= 1 ? static_cast<std::size_t>(std::min(count, double(kMaxRepeatCopies))) : 0;
    for (std::size_t i = 0; i < copies; ++i) {
      output.push_frame({offset, Abs::zero()}, *piece);
      offset += width + gap;
    }
  }
  return output;
}

}  // namespace morvane::layout
