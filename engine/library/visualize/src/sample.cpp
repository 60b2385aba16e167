// Reading a gradient: its colour at a position, the extra stops a renderer that mixes in
// RGB needs, and the gradients derived from sampled or repeated stops.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "convert_support.hpp"
#include "morvane/library/foundations/array.hpp"
#include "morvane/library/visualize/gradient.hpp"
#include "morvane/library/visualize/mix.hpp"

namespace morvane::library {

namespace {

// A colour in process space `s` as `color_to_space` puts it there, as process
// components: a stop in it already (every processed stop) is taken as it is.
ProcessColor process_in(const Color& c, ProcessColorSpace s, ColorVariant v) {
  if (c.space == static_cast<std::uint8_t>(v))
    return ProcessColor::of(v, c.components[0], c.components[1], c.components[2], c.components[3]);
  return color_to_process(c).to_space(s);
}

// As `ProcessColor::to_vec4`, without its call where no hue is wrapped.
Vec4 mixed_components(const ProcessColor& p) {
  switch (p.variant) {
    case ColorVariant::Luma:
      return {p.c[0], p.c[0], p.c[0], p.c[1]};
    case ColorVariant::Oklab:
    case ColorVariant::Rgb:
    case ColorVariant::LinearRgb:
    case ColorVariant::Cmyk:
      return p.c;
    default:
      return p.to_vec4();
  }
}

// The components of a pair, weighted `w1` and `w2` and over the weights' total, in the
// order `color_mix` sums them: a hue space's each at once, the others' into a running sum
// from zero (which makes a −0 +0). The caller has the total above nothing, its hues within
// half a turn.
[[gnu::always_inline]] inline Vec4 weighted_mean(const Vec4& x1, const Vec4& x2, float w1, float w2,
                                                 bool hue_space) {
  Vec4 out{0, 0, 0, 0};
  float total = 0;
  if (hue_space) {
    total = w1 + w2;
    for (int i = 0; i < 4; ++i) out[i] = x1[i] * w1 + x2[i] * w2;
  } else {
    for (int i = 0; i < 4; ++i) out[i] += x1[i] * w1;
    total += w1;
    for (int i = 0; i < 4; ++i) out[i] += x2[i] * w2;
    total += w2;
  }
  // The weights mostly sum to exactly one, by which dividing changes nothing.
  if (total != 1.0f)
    for (float& v : out) v /= total;
  return out;
}

// `color_mix` of the pair with weights 1 - u and u in a process space, to the bit, without
// the copies of the space and the colours a general mix makes: every sample mixes two
// stops. Where the weights sum to nothing the mix fails and the answer is `a`.
Color process_mix(const Color& a, const Color& b, double u, ProcessColorSpace space) {
  const ColorVariant variant = variant_of(space);
  Vec4 x1 = mixed_components(process_in(a, space, variant));
  Vec4 x2 = mixed_components(process_in(b, space, variant));
  const float w1 = static_cast<float>(1 - u), w2 = static_cast<float>(u);
  if (w1 + w2 <= 0) return a;
  const bool hue_space = space == ProcessColorSpace::Oklch || space == ProcessColorSpace::Hsl ||
                         space == ProcessColorSpace::Hsv;
  if (hue_space) {
    // The lower hue a turn on where the two lie more than half a turn apart.
    const int hue = space == ProcessColorSpace::Oklch ? 2 : 0;
    if (std::fabs(x1[hue] - x2[hue]) > 180) (x1[hue] < x2[hue] ? x1[hue] : x2[hue]) += 360;
  }
  const Vec4 out = weighted_mean(x1, x2, w1, w2, hue_space);
  if (variant == ColorVariant::Luma) return make_color(ProcessColor::luma(out[0], out[3]));
  return make_color(ProcessColor::of(variant, out[0], out[1], out[2], out[3]));
}

// The colour at `t`, mixed in `working`, or without one in the space the pair resolves to.
// Takes the space by pointer: sampling runs per pixel row and per extra stop, and copies of
// the space cost as much as the search.
Color sample_in(std::span<const ProcessedStop> stops, const ColorSpace* working, double t) {
  if (stops.empty()) return make_color(ProcessColor::luma(0));
  if (std::isnan(t)) t = 0;
  t = std::min(1.0, std::max(0.0, t));
  const auto first_not_below =
      std::lower_bound(stops.begin(), stops.end(), t,
                       [](const ProcessedStop& s, double x) { return s.offset.v < x; });
  const std::size_t k = static_cast<std::size_t>(first_not_below - stops.begin());
  if (k == 0) {
    // The run of stops at 0 ends with the colour that holds there.
    std::size_t j = 1;
    while (j < stops.size() && stops[j].offset.v == 0) ++j;
    return stops[j - 1].color;
  }
  if (k == stops.size()) return stops.back().color;
  const ProcessedStop& a = stops[k - 1];
  const ProcessedStop& b = stops[k];
  const double u = (t - a.offset.v) / (b.offset.v - a.offset.v);
  if (working && !working->spot) return process_mix(a.color, b.color, u, working->process);
  const WeightedColor pair[2] = {{a.color, 1 - u}, {b.color, u}};
  auto mixed = color_mix(pair, working ? *working : resolve_color_space(pair));
  // Processed stops are already in the space and the weights sum to one.
  if (mixed) return std::move(*mixed);
  return a.color;
}

}  // namespace

Color sample_stops(std::span<const ProcessedStop> stops, const Smart<ColorSpace>& space, double t) {
  return sample_in(stops, space.is_custom() ? &space.custom_value() : nullptr, t);
}

namespace {

double position_of(RatioOrAngle t) {
  if (const Ratio* r = std::get_if<Ratio>(&t.v)) return r->v;
  const double turn = 2 * std::numbers::pi;
  double x = std::fmod(std::get<Angle>(t.v).rad, turn);
  if (x < 0) x += turn;
  x /= turn;
  return std::isnan(x) ? 0 : x;
}

}  // namespace

Color gradient_sample(const Gradient& g, RatioOrAngle t) {
  double x = position_of(t);
  if (std::isnan(x)) x = 0;
  x = std::clamp(x, 0.0, 1.0);
  return std::visit([&](const auto& r) { return sample_in(r.stops, &r.space, x); },
                    gradient_record(g).v);
}

namespace {

const ProcessedStops& record_stops(const Gradient& g) {
  return std::visit([](const auto& r) -> const ProcessedStops& { return r.stops; },
                    gradient_record(g).v);
}
const ColorSpace& record_space(const Gradient& g) {
  return std::visit([](const auto& r) -> const ColorSpace& { return r.space; },
                    gradient_record(g).v);
}

// 1 / n for a power of two n, exactly: multiplying by it rounds as dividing by n would.
double inverse(std::uint64_t n) {
  static constexpr auto kTable = [] {
    std::array<double, 64> t{};
    double v = 1;
    for (double& x : t) {
      x = v;
      v /= 2;
    }
    return t;
  }();
  return kTable[static_cast<std::size_t>(std::countr_zero(n)) & 63];
}

bool hue_based(const ColorSpace& s) {
  return !s.spot && (s.process == ProcessColorSpace::Oklch || s.process == ProcessColorSpace::Hsl ||
                     s.process == ProcessColorSpace::Hsv);
}

// `clamp01` of each component, into `out`. With SSE as one max and one min, which keep
// the component where the comparison fails (NaN, or −0 against 0) as `clamp01` does.
[[gnu::always_inline]] inline void clamp_into(Vec4& out, float r, float g, float b, float a) {
#if defined(__SSE__)
  const __m128 v = _mm_setr_ps(r, g, b, a);
  const __m128 low = _mm_max_ps(_mm_setzero_ps(), v);
  _mm_storeu_ps(out.data(), _mm_min_ps(_mm_set1_ps(1.0f), low));
#else
  using color_detail::clamp01;
  out = {clamp01(r), clamp01(g), clamp01(b), clamp01(a)};
#endif
}

// Into `out`, as `p.to_rgb().c`: for the hexcone spaces without the conversion's two
// dispatches, as the walk converts every sample.
[[gnu::always_inline]] inline void srgb_into(Vec4& out, const ProcessColor& p) {
  if (p.variant == ColorVariant::Hsl || p.variant == ColorVariant::Hsv) {
    const auto v =
        color_detail::hexcone_to_rgb(p.c[0], p.c[1], p.c[2], p.variant == ColorVariant::Hsl);
    clamp_into(out, v[0], v[1], v[2], p.c[3]);
    return;
  }
  out = p.to_rgb().c;
}

// The largest float whose square root is at most the walk's tolerance of 0.001: the
// distance exceeds the tolerance exactly when its square exceeds this (the root rounds
// monotonically), which spares a root per sample.
float squared_tolerance() {
  float x = 0.001f * 0.001f;
  while (std::sqrt(x) > 0.001f) x = std::nextafter(x, 0.0f);
  while (std::sqrt(std::nextafter(x, 1.0f)) <= 0.001f) x = std::nextafter(x, 1.0f);
  return x;
}
const float kSquaredTolerance = squared_tolerance();

}  // namespace

IntermediateStops::IntermediateStops(const Gradient& g, const ProcessedStop& left,
                                     const ProcessedStop& right)
    : stops_(record_stops(g)),
      space_(&record_space(g)),
      rgb_a_(color_to_rgb(left.color).c),
      right_(right.color),
      t0_(left.offset.v),
      dt_(right.offset.v - left.offset.v),
      t_(right.offset.v),
      variant_(variant_of(space_->process)),
      hue_(!hue_based(*space_)                           ? -1
           : space_->process == ProcessColorSpace::Oklch ? 2
                                                         : 0) {
  // The first piece ends on the right stop as it stands, not on a sample of it.
  b_.rgb = color_to_rgb(right_).c;
  b_.t = right.offset.v;
  b_.from = From::Right;
  left_rgb_ = rgb_a_;
  right_rgb_ = b_.rgb;
}

IntermediateStops::Sample IntermediateStops::searched_at(double t) const {
  Sample s;
  s.rgb = color_to_rgb(sample_in(stops_, space_, t)).c;
  s.t = t;
  s.from = From::Search;
  return s;
}

Color IntermediateStops::last_color() const {
  switch (last_.from) {
    case From::Mix:
      return make_color(last_.p);
    case From::Search:
      break;
    case From::Right:
      return right_;
  }
  return sample_in(stops_, space_, last_.t);
}

// As `gradient_sample` at `t`, without finding the record again, and between two stops
// without converting them again: each is put in the space once per walk, not per sample.
void IntermediateStops::sample_slow(double t, Sample& out) {
  if (std::isnan(t)) t = 0;
  t = std::clamp(t, 0.0, 1.0);
  // Spot spaces, and the ends, as the search itself answers them.
  if (space_->spot || stops_.empty()) {
    out = searched_at(t);
    return;
  }
  // The walk stays between one pair of stops: where `t` is still inside the pair sampled
  // last, that pair is the one the search would find (the offsets are sorted).
  std::size_t k = pair_;
  if (k == 0 || !(stops_[k - 1].offset.v < t) || stops_[k].offset.v < t) {
    const auto first_not_below =
        std::lower_bound(stops_.begin(), stops_.end(), t,
                         [](const ProcessedStop& s, double x) { return s.offset.v < x; });
    k = static_cast<std::size_t>(first_not_below - stops_.begin());
  }
  if (k == 0 || k == stops_.size()) {
    out = searched_at(t);
    return;
  }
  const ProcessedStop& a = stops_[k - 1];
  const ProcessedStop& b = stops_[k];
  if (k != pair_) {
    // A process space takes every colour: the conversions do not fail.
    pair_ = k;
    // Kept only for a pair within [0, 1], whose offsets hold a position exactly where they
    // hold it clamped; other pairs are left to the search.
    const bool unit = a.offset.v >= 0 && b.offset.v <= 1;
    low_offset_ = unit ? a.offset.v : std::nan("");
    high_offset_ = unit ? b.offset.v : std::nan("");
    low_ = mixed_components(process_in(a.color, space_->process, variant_));
    high_ = mixed_components(process_in(b.color, space_->process, variant_));
    // A hue goes the shorter way round, as `color_mix` takes it: the lower end a turn on.
    // Settled once per pair, not per sample.
    if (hue_ >= 0) {
      float& h1 = low_[static_cast<std::size_t>(hue_)];
      float& h2 = high_[static_cast<std::size_t>(hue_)];
      if (std::fabs(h1 - h2) > 180) (h1 < h2 ? h1 : h2) += 360;
    }
  }
  // A pair spanning the whole gradient (two stops) divides by one: the quotient is the
  // difference itself.
  const double span = b.offset.v - a.offset.v;
  const double u = span == 1.0 ? t - a.offset.v : (t - a.offset.v) / span;
  // Where the weights sum to nothing the mix fails and the sample is the lower stop.
  if (!(static_cast<float>(1 - u) + static_cast<float>(u) > 0)) {
    out = searched_at(t);
    return;
  }
  out.p = mix(u);
  srgb_into(out.rgb, out.p);
  out.t = t;
  out.from = From::Mix;
}

// The walk's common case, a position inside the pair sampled last, without a call: as
// `sample_slow` answers it.
[[gnu::always_inline]] inline void IntermediateStops::sample_at(double t, Sample& out) {
  // Inside the pair (NaN is not) the position is its own clamp.
  const double lo = low_offset_, hi = high_offset_;
  if (pair_ != 0 && lo < t && !(hi < t)) {
    const double span = hi - lo;
    const double u = span == 1.0 ? t - lo : (t - lo) / span;
    if (static_cast<float>(1 - u) + static_cast<float>(u) > 0) {
      out.p = mix(u);
      srgb_into(out.rgb, out.p);
      out.t = t;
      out.from = From::Mix;
      return;
    }
  }
  sample_slow(t, out);
}

// The pair at `u` as `color_mix` mixes two colours with weights 1 - u and u (summing to
// more than nothing), from their components in the space.
[[gnu::always_inline]] inline ProcessColor IntermediateStops::mix(double u) const {
  const float w1 = static_cast<float>(1 - u), w2 = static_cast<float>(u);
  // The hue's ends were brought within half a turn when the pair was set.
  const Vec4 out = weighted_mean(low_, high_, w1, w2, hue_ >= 0);
  if (variant_ == ColorVariant::Luma) return ProcessColor::luma(out[0], out[3]);
  return ProcessColor::of(variant_, out[0], out[1], out[2], out[3]);
}

std::optional<ProcessedStop> IntermediateStops::next() {
  if (!advance()) return std::nullopt;
  return ProcessedStop{last_color(), Ratio{last_offset_}};
}

// Gives the end of the current piece as the next stop and moves to the next piece; false
// (and done) where that end is the right stop.
[[gnu::always_inline]] inline bool IntermediateStops::emit() {
  if (i_ >= n_) {
    done_ = true;
    return false;
  }
  last_offset_ = std::isnan(t_) ? 0 : t_;
  last_ = b_;
  rgb_a_ = b_.rgb;
  const int zeros = std::countr_zero(i_);
  i_ >>= zeros;
  n_ >>= zeros;
  i_ += 1;
  t_ = t0_ + dt_ * static_cast<double>(i_) * inverse(n_);
  // The next end was an end before the last halving (the positions are the same
  // multiples of dt_, rounded alike); sampled again only if it somehow is not.
  if (depth_ > 0 && ends_[depth_ - 1].t == t_) {
    b_ = ends_[--depth_].sample;
  } else {
    depth_ = 0;
    sample_at(t_, b_);
  }
  return true;
}

bool IntermediateStops::advance() {
  if (done_) return false;
  for (;;) {
    // A piece of the finest width is kept as it is: its midpoint is not sampled.
    if (n_ >= 64) return emit();
    double tm = t0_ + dt_ * (static_cast<double>(i_) - 0.5) * inverse(n_);
    const double at = tm;
    if (std::isnan(tm)) tm = 0;
    // Every field of the probe is written by the sample: it is not made afresh each time.
    Sample& s = probe_;
    sample_at(tm, s);
    // The ends mixed half and half in sRGB, as `color_mix` would.
    Vec4 vm;
    for (int k = 0; k < 4; ++k) {
      float sum = 0;
      sum += rgb_a_[k] * 0.5f;
      sum += b_.rgb[k] * 0.5f;
      vm[k] = sum;
    }
    // The differences apart, summed in order.
    const float e0 = s.rgb[0] * s.rgb[3] - vm[0] * vm[3];
    const float e1 = s.rgb[1] * s.rgb[3] - vm[1] * vm[3];
    const float e2 = s.rgb[2] * s.rgb[3] - vm[2] * vm[3];
    float d2 = 0;
    d2 += e0 * e0;
    d2 += e1 * e1;
    d2 += e2 * e2;
    if (d2 > kSquaredTolerance) {
      if (depth_ < static_cast<int>(std::size(ends_))) ends_[depth_++] = {t_, b_};
      n_ *= 2;
      i_ = 2 * i_ - 1;
      t_ = t0_ + dt_ * static_cast<double>(i_) * inverse(n_);
      // The new end is the midpoint just sampled, whenever both positions round alike.
      if (t_ == at) {
        b_ = s;
      } else {
        sample_at(t_, b_);
      }
      continue;
    }
    return emit();
  }
}

namespace {

Diagnostics plain_error(Span span, std::string message) {
  return Diagnostics({SourceDiagnostic::error(span, SharedString(std::move(message)))});
}

Diagnostics too_many(Span span, const char* operation) {
  return plain_error(span, std::string("cannot ") + operation +
                               ": the result would hold more than " +
                               std::to_string(kMaxArrayItems) + " stops");
}

void drop_neighbour_duplicates(ProcessedStops& stops) {
  auto last = std::unique(stops.begin(), stops.end(), [](const auto& a, const auto& b) {
    return a.offset == b.offset && color_eq(a.color, b.color);
  });
  stops.erase(last, stops.end());
}

Gradient with_stops(const Gradient& g, ProcessedStops stops, std::optional<bool> anti_alias) {
  GradientRepr copy = gradient_record(g);
  std::visit(
      [&](auto& r) {
        r.stops = std::move(stops);
        if (anti_alias) r.anti_alias = *anti_alias;
      },
      copy.v);
  return Gradient{std::make_shared<const GradientRepr>(std::move(copy))};
}

double offset(double v) { return std::isnan(v) ? 0 : v; }

}  // namespace

SourceResult<Gradient> gradient_sharp(const Gradient& g, Spanned<std::uint64_t> steps,
                                      Spanned<Ratio> smoothness) {
  const std::uint64_t n = steps.v;
  if (n < 2)
    return std::unexpected(plain_error(steps.span, "sharp gradients must have at least two stops"));
  const double sigma = smoothness.v.v;
  if (!(sigma >= 0 && sigma <= 1))
    return std::unexpected(plain_error(smoothness.span, "smoothness must be between 0 and 1"));
  if (n > kMaxArrayItems / 2) return std::unexpected(too_many(steps.span, "sharpen this gradient"));
  const double nf = static_cast<double>(n);
  const double s = sigma / (4 * nf);
  ProcessedStops stops;
  stops.reserve(2 * n);
  for (std::uint64_t k = 0; k < n; ++k) {
    const double kf = static_cast<double>(k);
    const Color c = gradient_sample(g, RatioOrAngle{Ratio{kf / (nf - 1)}});
    const double start = kf / nf + (k == 0 ? 0 : s);
    const double end = (kf + 1) / nf - (k == n - 1 ? 0 : s);
    stops.push_back(ProcessedStop{c, Ratio{offset(start)}});
    stops.push_back(ProcessedStop{c, Ratio{offset(end)}});
  }
  drop_neighbour_duplicates(stops);
  return with_stops(g, std::move(stops), false);
}

SourceResult<Gradient> gradient_repeat(const Gradient& g, Spanned<std::uint64_t> repetitions,
                                       bool mirror) {
  const std::uint64_t n = repetitions.v;
  if (n == 0) return std::unexpected(plain_error(repetitions.span, "must repeat at least once"));
  const ProcessedStops& source = gradient_stops(g);
  if (!source.empty() && n > kMaxArrayItems / source.size())
    return std::unexpected(too_many(repetitions.span, "repeat this gradient"));
  const double nf = static_cast<double>(n);
  ProcessedStops stops;
  stops.reserve(n * source.size());
  for (std::uint64_t i = 0; i < n; ++i) {
    const double fi = static_cast<double>(i);
    if (i % 2 == 0 || !mirror) {
      for (const auto& s : source)
        stops.push_back(ProcessedStop{s.color, Ratio{offset((s.offset.v + fi) / nf)}});
    } else {
      for (auto it = source.rbegin(); it != source.rend(); ++it)
        stops.push_back(ProcessedStop{it->color, Ratio{offset((fi + 1 - it->offset.v) / nf)}});
    }
  }
  drop_neighbour_duplicates(stops);
  return with_stops(g, std::move(stops), std::nullopt);
}

}  // namespace morvane::library
