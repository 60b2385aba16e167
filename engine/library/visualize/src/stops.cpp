// Gradient stops: the cast of a written stop and the processing every constructor runs
// on them, memoised process-wide.

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include "morvane/library/visualize/gradient.hpp"
#include "morvane/library/visualize/mix.hpp"
#include "morvane/memo/memoize.hpp"

namespace morvane::library {

// Writes the two shapes that `from` reads: a bare colour when there is no offset, otherwise the
// pair (colour, offset).
Value Cast<GradientStop>::into(const GradientStop& s) {
  if (!s.offset) return Value(s.color);
  return Value(Array{utils::CowVec<Value>(std::vector<Value>{Value(s.color), Value(*s.offset)})});
}

// A bare colour leaves the offset unset, while `(red, 50%)` gives red at 0.5. The offset's range
// and its order among the other stops are not checked here, as `compute` does that with the whole
// list at hand.
HintedStrResult<GradientStop> Cast<GradientStop>::from(const Value& v) {
  if (const Color* c = v.get_if<Color>()) return GradientStop{*c, std::nullopt};
  if (const Array* a = v.get_if<Array>()) {
    if (a->items.size() != 2)
      return std::unexpected(HintedString("a color stop must contain exactly two entries"));
    auto color = Cast<Color>::from(a->items[0]);
    if (!color) return std::unexpected(std::move(color.error()));
    auto offset = Cast<Ratio>::from(a->items[1]);
    if (!offset) return std::unexpected(std::move(offset.error()));
    return GradientStop{*color, *offset};
  }
  return std::unexpected(info().error(v));
}

bool color_space_eq(const ColorSpace& a, const ColorSpace& b) {
  // If either side lacks a colorant, both must lack it and the process spaces must match. With two
  // colorants only those are compared, and `process` plays no part.
  if (!a.spot || !b.spot) return !a.spot && !b.spot && a.process == b.process;
  return a.spot == b.spot || colorant_eq(*a.spot, *b.spot);
}

namespace {

// Counts runs of `compute`, not calls of `process_stops`. Relaxed order is enough because no other
// data is published through the counter.
std::atomic<std::uint64_t> g_runs{0};

// Exact bits: two colours equal at 8-bit precision may still be stored differently.
void hash_exact_color(utils::StableHasher& h, const Color& c) {
  h.write_u8(c.space);
  for (float f : c.components) h.write_u32(std::bit_cast<std::uint32_t>(f));
  h.write_u64(std::bit_cast<std::uint64_t>(static_cast<double>(c.tint)));
  ErasedHasher<utils::StableHasher> erased(h);
  // Space, components and tint do not tell which colorant a spot colour uses; the colour's own
  // hash brings that into the key.
  hash_color(erased, c);
}

void hash_space(utils::StableHasher& h, const ColorSpace& s) {
  h.write_u8(static_cast<std::uint8_t>(s.process));
  // The flag separates a plain process space from one with a colorant. The colorant goes in by
  // content, as a full tint, so equal colorants at different addresses give the same key.
  h.write_u8(s.spot ? 1 : 0);
  if (s.spot) {
    ErasedHasher<utils::StableHasher> erased(h);
    hash_color(erased, make_spot_color(s.spot, Ratio{1}));
  }
}

Diagnostics stop_error(Span span, const char* message, const char* hint) {
  SourceDiagnostic d = SourceDiagnostic::error(span, SharedString(message));
  if (hint) d.hint(SharedString(hint));
  return Diagnostics({std::move(d)});
}

// Settles the mixing space first, then converts each stop into it. Offsets are either all made up
// by even spacing or all checked as written; the first failure ends the run.
SourceResult<StopsAndSpace> compute(std::span<const Spanned<GradientStop>> stops,
                                    const Spanned<Smart<ColorSpace>>& requested) {
  g_runs.fetch_add(1, std::memory_order_relaxed);
  // Stays true for an empty list too, so the branch for written offsets below has at least one
  // stop.
  bool none_has_offset = true;
  for (const auto& s : stops) none_has_offset = none_has_offset && !s.v.offset;

  ColorSpace space;
  if (requested.v.is_custom()) {
    space = requested.v.custom_value();
  } else {
    std::vector<WeightedColor> colors;
    colors.reserve(stops.size());
    // With an automatic space each stop counts with the same weight, whatever its offset.
    for (const auto& s : stops) colors.push_back(WeightedColor{s.v.color, 1});
    space = resolve_color_space(colors);
  }
  // A detached span points at no source text, so the extra hint is given only when the space has a
  // position to show.
  const std::optional<Span> hint_span =
      requested.span.is_detached() ? std::nullopt : std::optional<Span>(requested.span);

  auto convert = [&](const Spanned<GradientStop>& s) -> SourceResult<Color> {
    auto c = color_to_space(s.v.color, space);
    if (c) return *c;
    Diagnostics d = at_span(c.error(), s.span);
    if (hint_span) {
      auto& list = d.make_mut();
      for (auto& one : list)
        one.spanned_hint(SharedString("gradient color mixing space specified here"), *hint_span);
    }
    return std::unexpected(std::move(d));
  };

  StopsAndSpace out;
  out.space = space;
  out.stops.reserve(stops.size());
  if (none_has_offset) {
    const double n = static_cast<double>(stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i) {
      // Three stops land at 0/2, 1/2 and 2/2, that is 0, 0.5 and 1. A single stop computes 0/0,
      // which is NaN, and is put at 0.
      double t = static_cast<double>(i) / (n - 1);
      if (std::isnan(t)) t = 0;
      auto c = convert(stops[i]);
      if (!c) return std::unexpected(std::move(c.error()));
      out.stops.push_back(ProcessedStop{*c, Ratio{t}});
    }
    return out;
  }

  // Starting at minus infinity lets the first offset through. Equal neighbours are allowed, since
  // only a decrease is refused: 0, 0.5, 0.5, 1 passes. This pass covers the whole list before
  // conversion starts, so a missing or misordered offset is reported ahead of a colour that cannot
  // be converted.
  double last = -std::numeric_limits<double>::infinity();
  for (const auto& s : stops) {
    if (!s.v.offset)
      return std::unexpected(stop_error(s.span,
                                        "either all stops must have an offset or none of them can",
                                        "try adding an offset to all stops"));
    if (s.v.offset->v < last)
      return std::unexpected(stop_error(s.span, "offsets must be in monotonic order", nullptr));
    last = s.v.offset->v;
  }
  for (const auto& s : stops) {
    auto c = convert(s);
    if (!c) return std::unexpected(std::move(c.error()));
    const double t = s.v.offset->v;
    // Written as a negated range test so that NaN fails as well; it slips through the order check
    // above, where comparing with it is false.
    if (!(t >= 0 && t <= 1))
      return std::unexpected(stop_error(s.span, "offset must be between 0 and 1", nullptr));
    out.stops.push_back(ProcessedStop{*c, *s.v.offset});
  }
  // The list is not empty here, so `front` and `back` are valid. As one stop cannot be at both 0
  // and 1, written offsets need at least two stops.
  if (out.stops.front().offset.v != 0)
    return std::unexpected(stop_error(stops.front().span, "first stop must have an offset of 0",
                                      "try setting this stop to `0%`"));
  if (out.stops.back().offset.v != 1)
    return std::unexpected(stop_error(stops.back().span, "last stop must have an offset of 100%",
                                      "try setting this stop to `100%`"));
  return out;
}

}  // namespace

// The key has to cover everything `compute` reads. Spans belong to it because errors carry them:
// the same faulty stops written elsewhere must not return diagnostics that point at the first
// place.
SourceResult<StopsAndSpace> process_stops(std::span<const Spanned<GradientStop>> stops,
                                          const Spanned<Smart<ColorSpace>>& space) {
  using StopsCache = memo::Cache<SourceResult<StopsAndSpace>>;
  static StopsCache& cache = StopsCache::make();
  utils::StableHasher h;
  h.write_usize(stops.size());
  for (const auto& s : stops) {
    hash_exact_color(h, s.v.color);
    // The flag goes in before the optional offset, so a stop without one stays distinct from a
    // stop at 0.
    h.write_u8(s.v.offset ? 1 : 0);
    if (s.v.offset) h.write_u64(std::bit_cast<std::uint64_t>(s.v.offset->v));
    h.write_u64(s.span.into_raw());
  }
  h.write_u8(space.v.is_auto() ? 0 : 1);
  if (space.v.is_custom()) hash_space(h, space.v.custom_value());
  h.write_u64(space.span.into_raw());
  return memo::memoize(cache, h.finish128(), [&] { return compute(stops, space); });
}

// The difference between two readings tells how many calls in between were not served from the
// cache.
std::uint64_t process_stops_runs() { return g_runs.load(std::memory_order_relaxed); }

}  // namespace morvane::library
