// Delimiters around a body: the body's size, which the delimiters stretch relative to,
// and the second layout of a body whose middle delimiters learn that size only then.

#include <algorithm>
#include <atomic>

#include "measure.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::math {

namespace {

// Counts body layouts across all threads. Relaxed order is enough, because the number guards no
// other data.
std::atomic<std::size_t> g_bodies{0};

// The size of a fragment that delimiters are matched to. Balanced, it is twice the farther reach
// from the math axis: ascent 9, descent 3 and axis 2.5 give 2 * max(6.5, 5.5) = 13, where the
// plain height is 12.
double measure(const MathFragment& f, bool balanced, const MathContext& ctx,
               const StyleChain& styles) {
  if (!balanced) return f.height().to_raw();
  const FontAndSize fs = font_of(f, ctx, styles);
  const double a = em_at(fs.font.math().axis_height, fs.size).to_raw();
  return 2 * std::max(f.ascent().to_raw() - a, f.descent().to_raw() + a);
}

// The greatest measure in the list, or 0 for an empty body.
double reference(const Fragments& list, bool balanced, const MathContext& ctx,
                 const StyleChain& styles) {
  if (list.empty()) return 0;
  double r = measure(list.front(), balanced, ctx, styles);
  for (std::size_t i = 1; i < list.size(); ++i)
    r = std::max(r, measure(list[i], balanced, ctx, styles));
  return r;
}

// Calls `f` on the body's claimed middle delimiters (a group's children, else the body).
template <class F>
bool each_mid(const ir::MathItem& body, F&& f) {
  // The result tells whether any delimiter was found, so a call with an empty `f` serves as a
  // plain test. Only direct children of a group are looked at, not deeper ones.
  bool seen = false;
  const auto look = [&](const ir::MathItem& item) {
    const ir::Component* c = item.component();
    if (c == nullptr || c->index() != ir::KindIndex::Glyph) return;
    if (std::get<ir::GlyphItem>(c->kind).mid != ir::MidDelimiter::Stretched) return;
    seen = true;
    f(item);
  };
  const ir::Component* c = body.component();
  if (c != nullptr && c->index() == ir::KindIndex::Group) {
    for (const ir::MathItem& child : std::get<ir::GroupKind>(c->kind).items) look(child);
  } else {
    look(body);
  }
  return seen;
}

// Raises a counter for a scope and lowers it on every way out, the error returns included. Copying
// is barred because a copy would lower the counter a second time.
struct Count {
  int& n;
  explicit Count(int& c, bool on) : n(c), on_(on) {
    if (on_) ++n;
  }
  ~Count() {
    if (on_) --n;
  }
  Count(const Count&) = delete;
  Count& operator=(const Count&) = delete;

 private:
  bool on_;
};

// An absent delimiter adds nothing and is no error. The size must be set by refer before the
// layout that stretches to it.
SourceResult<void> delimiter(const std::optional<ir::MathItem>& d, Abs size, MathContext& ctx,
                             const StyleChain& styles) {
  if (!d) return {};
  refer(*d, Axis::Y, size);
  auto f = ctx.layout_into_fragment(*d, styles);
  if (!f) return std::unexpected(std::move(f.error()));
  ctx.push(std::move(*f));
  return {};
}

}  // namespace

std::size_t fence_bodies_laid_out() { return g_bodies.load(std::memory_order_relaxed); }

// Pushes opening delimiter, body and closing delimiter, in that order, once the body's size is
// known. A fence within a body that is laid out twice is recorded in the first pass and pushed
// from the record in the second, which keeps nested fences from doubling the work at each level.
SourceResult<void> layout_fenced(const ir::FencedItem& item, MathContext& ctx,
                                 const StyleChain& styles, const ir::MathProperties& props) {
  const timing::TimingScope scope("math fenced layout", props.span.into_raw());
  const auto key = std::make_pair(static_cast<const void*>(&item), styles.hash128());
  if (ctx.reuse.replaying > 0)
    if (const auto it = ctx.reuse.kept.find(key); it != ctx.reuse.kept.end()) {
      for (const MathFragment& f : it->second) ctx.push(f);
      return {};
    }
  const std::size_t start = ctx.fragments.size();

  const ir::MathItem* body = nullptr;
  std::optional<Fragments> kept;
  double size = 0;
  if (const auto* single = std::get_if<ir::Part<ir::MathItem>>(&item.body)) {
    body = single->get();
    // Asked before the first layout, so that inner fences are recorded only if the middle
    // delimiters will force a second one.
    const bool mids = each_mid(*body, [](const ir::MathItem&) {});
    const Count recording(ctx.reuse.recording, mids);
    g_bodies.fetch_add(1, std::memory_order_relaxed);
    auto laid = ctx.layout_into_fragments(*body, styles);
    if (!laid) return std::unexpected(std::move(laid.error()));
    size = reference(*laid, item.balanced, ctx, styles_of(*body, styles));
    kept = std::move(*laid);
  } else {
    const ir::SharedBody& shared = std::get<ir::SharedBody>(item.body);
    ir::SharedFenceSizing& sizing = *shared.shared;
    if (shared.index >= sizing.bodies.size())
      return std::unexpected(library::Diagnostics({library::SourceDiagnostic::error(
          props.span, "internal error: a fence segment points past its shared bodies")}));
    body = &sizing.bodies[shared.index];
    // The first segment to get here measures all the shared bodies, and later ones read the stored
    // result, so all segments stretch to the same size. After an error nothing is stored.
    if (!sizing.measured) {
      const Count recording(ctx.reuse.recording, true);
      double most = 0;
      for (const ir::MathItem& b : sizing.bodies) {
        g_bodies.fetch_add(1, std::memory_order_relaxed);
        auto laid = ctx.layout_into_fragments(b, sizing.styles);
        if (!laid) return std::unexpected(std::move(laid.error()));
        most = std::max(most, reference(*laid, item.balanced, ctx, styles_of(b, sizing.styles)));
      }
      sizing.measured = finite_abs(most);
    }
    size = sizing.measured->to_raw();
  }
  const Abs target = finite_abs(size);
  // The middle delimiters get their size here, ahead of the second layout that reads it.
  const bool mids = each_mid(*body, [&](const ir::MathItem& mid) { refer(mid, Axis::Y, target); });

  if (auto r = delimiter(item.open, target, ctx, styles); !r) return r;
  // Without middle delimiters the first layout of an unshared body stands. A shared body has
  // nothing kept and is laid out here by its own segment: three segments without inner fences
  // count three bodies for measuring and three more here.
  if (kept && !mids) {
    for (MathFragment& f : *kept) ctx.push(std::move(f));
  } else {
    kept.reset();
    const Count replaying(ctx.reuse.replaying, mids);
    g_bodies.fetch_add(1, std::memory_order_relaxed);
    auto laid = ctx.layout_into_fragments(*body, styles);
    if (!laid) return std::unexpected(std::move(laid.error()));
    for (MathFragment& f : *laid) ctx.push(std::move(f));
  }
  if (auto r = delimiter(item.close, target, ctx, styles); !r) return r;

  // The counts raised above have been lowered again, so a positive one belongs to an enclosing
  // fence. The outermost fence clears the record, whose keys hold bare item addresses and must not
  // outlive the items.
  if (ctx.reuse.recording > 0)
    ctx.reuse.kept[key] =
        Fragments(ctx.fragments.begin() + static_cast<std::ptrdiff_t>(start), ctx.fragments.end());
  else if (ctx.reuse.replaying == 0)
    ctx.reuse.kept.clear();
  return {};
}

}  // namespace morvane::layout::math
