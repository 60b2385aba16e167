// Repetition: the body is laid out once and its frame placed as often as it fits.

#include "morvane/layout/repeat.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <variant>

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

namespace {

// The run of `copies` copies of `one` whose glyphs step by `step`: the glyphs, the text and
// the hash of a long run cost far more than finding it again. A contents line's leaders
// come in the few widths their lines leave, so the runs last made on this thread are
// kept, found by what fixes them: the copied run (its hash covers every glyph), the number
// of copies and the step.
library::TextItem repeated_run(const library::TextItem& piece, std::size_t copies, double step,
                               double extra) {
  struct Made {
    utils::Hash128 piece;
    std::size_t copies = 0;
    std::uint64_t step = 0;
    library::TextItem run;
  };
  constexpr std::size_t kKept = 16;
  thread_local std::array<std::optional<Made>, kKept> made;
  thread_local std::size_t next = 0;
  const std::uint64_t step_bits = std::bit_cast<std::uint64_t>(step);
  for (const auto& m : made)
    if (m && m->copies == copies && m->step == step_bits && m->piece == piece.hash) return m->run;

  const library::text::TextItem& one = *piece.text;
  const std::size_t bytes = one.text.size();
  library::text::TextItem run{one.font, one.size, one.fill, {}, {}, one.lang, one.region};
  run.text.reserve(bytes * copies);
  run.glyphs.reserve(one.glyphs.size() * copies);
  for (std::size_t i = 0; i < copies; ++i) {
    const auto shift = static_cast<std::uint16_t>(i * bytes);
    run.text += one.text;
    for (library::text::Glyph g : one.glyphs) {
      g.range.first = static_cast<std::uint16_t>(g.range.first + shift);
      g.range.second = static_cast<std::uint16_t>(g.range.second + shift);
      run.glyphs.push_back(g);
    }
    if (i + 1 < copies) {
      library::text::Glyph& last = run.glyphs.back();
      last.x_advance = library::Em(last.x_advance.get() + extra);
    }
  }
  auto& slot = made[next];
  slot = Made{piece.hash, copies, step_bits, library::TextItem::of(std::move(run))};
  next = (next + 1) % kKept;
  return slot->run;
}

// A body that is one run of text (a leader's dot) repeated as one run whose glyphs step
// as the copies would: a contents line then holds one item rather than a hundred, which
// every later step (hashing, caching, writing the page) pays for per item. Tags beside
// the run (a line-number marker's, when lines are numbered) are the same element's in
// every copy, of which only the first counts: they are kept once, from the first copy.
// None when the body is anything else, or the run's text would outgrow its glyphs' byte
// offsets.
std::optional<Frame> as_one_run(const Frame& piece, const RepeatPlan& plan, Frame output) {
  if (plan.copies < 2 || piece.hardness() != library::FrameHardness::Soft) return std::nullopt;
  const auto items = piece.items();
  const library::TextItem* text = nullptr;
  std::size_t text_at = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& v = items[i].second.v;
    if (std::holds_alternative<library::TagItem>(v)) continue;
    const auto* t = std::get_if<library::TextItem>(&v);
    if (t == nullptr || text != nullptr || !t->text) return std::nullopt;
    text = t;
    text_at = i;
  }
  if (text == nullptr) return std::nullopt;
  const library::text::TextItem& one = *text->text;
  const std::size_t bytes = one.text.size();
  if (one.glyphs.empty() || bytes == 0 ||
      bytes * plan.copies > std::numeric_limits<std::uint16_t>::max())
    return std::nullopt;
  const double size = one.size.to_raw();
  const double width = one.width().to_raw();
  const double step = plan.step.to_raw();
  if (!(size > 0) || !std::isfinite(size) || !std::isfinite(step)) return std::nullopt;
  // Each copy's last glyph advances to where the next copy starts.
  const double extra = (step - width) / size;
  if (!std::isfinite(extra)) return std::nullopt;

  const library::TextItem run = repeated_run(*text, plan.copies, step, extra);
  const library::Point shift{plan.first, Abs::zero()};
  for (std::size_t i = 0; i < items.size(); ++i) {
    const library::Point at = items[i].first + shift;
    if (i == text_at) {
      output.push(at, library::FrameItem{run});
    } else {
      output.push(at, items[i].second);
    }
  }
  return output;
}

}  // namespace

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
  if (auto run = as_one_run(*piece, plan, output)) return std::move(*run);
  // Small soft pieces dissolve into the output, a copy of their items each; room for all
  // of them at once spares the list its growth steps.
  if (plan.copies > 0 && !piece->is_empty()) {
    const std::size_t n = piece->item_count();
    output.reserve(piece->dissolves_when_pushed() ? plan.copies * n : plan.copies);
  }
  Abs offset = plan.first;
  for (std::size_t i = 0; i < plan.copies; ++i) {
    output.push_frame({offset, Abs::zero()}, *piece);
    offset += plan.step;
  }
  return output;
}

}  // namespace morvane::layout
