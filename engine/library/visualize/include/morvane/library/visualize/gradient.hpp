#pragma once
// Gradients: colour stops as scripts write them, the processed stops a gradient keeps
// (offsets from exactly 0 to exactly 1, colours already in the mixing space), the three
// kinds of record, and the operations that read them (sampling, the extra stops a
// renderer mixing in RGB needs) or derive new gradients (sharp bands, repetitions).

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/layout/axes.hpp"
#include "morvane/library/visualize/color.hpp"
#include "morvane/library/visualize/color_funcs.hpp"
#include "morvane/library/visualize/placement.hpp"

namespace morvane::library {

using syntax::Spanned;

template <>
struct Cast<Gradient> : CastVariant<Gradient, Value::Kind::Gradient> {};

// One stop as written: a colour, with or without an offset.
struct GradientStop {
  Color color;
  std::optional<Ratio> offset;
};

template <>
struct Cast<GradientStop> {
  static Value into(const GradientStop& s);
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Color || v.kind() == Value::Kind::Array;
  }
  static HintedStrResult<GradientStop> from(const Value& v);
  static CastInfo info() {
    return CastInfo::of(Value::Kind::Color) + CastInfo::of(Value::Kind::Array);
  }
};

struct ProcessedStop {
  Color color;
  Ratio offset;
};
using ProcessedStops = std::vector<ProcessedStop>;

struct StopsAndSpace {
  ProcessedStops stops;
  ColorSpace space;
};

// Checks the offsets, spreads missing ones evenly, resolves an automatic space and
// converts every colour into it. Results, failures included, are kept process-wide:
// equal arguments compute once.
SourceResult<StopsAndSpace> process_stops(std::span<const Spanned<GradientStop>> stops,
                                          const Spanned<Smart<ColorSpace>>& space);
// How often the stops were processed rather than found in the cache (for tests).
std::uint64_t process_stops_runs();

struct LinearGradient {
  ProcessedStops stops;
  Angle angle;
  ColorSpace space;
  Smart<RelativeTo> relative;
  bool anti_alias = true;
};

struct RadialGradient {
  ProcessedStops stops;
  Axes<Ratio> center;
  Ratio radius;
  Axes<Ratio> focal_center;
  Ratio focal_radius;
  ColorSpace space;
  Smart<RelativeTo> relative;
  bool anti_alias = true;
};

struct ConicGradient {
  ProcessedStops stops;
  Angle angle;
  Axes<Ratio> center;
  ColorSpace space;
  Smart<RelativeTo> relative;
  bool anti_alias = true;
};

enum class GradientKind : std::uint8_t { Linear, Radial, Conic };

// The record a gradient value shares; never changed once shared.
struct GradientRepr {
  std::variant<LinearGradient, RadialGradient, ConicGradient> v;
};

Gradient make_gradient(LinearGradient g);
Gradient make_gradient(RadialGradient g);
Gradient make_gradient(ConicGradient g);

// An empty handle reads as a linear gradient without stops.
const GradientRepr& gradient_record(const Gradient& g);
GradientKind gradient_kind(const Gradient& g);
const ProcessedStops& gradient_stops(const Gradient& g);
const ColorSpace& gradient_space(const Gradient& g);
bool gradient_anti_alias(const Gradient& g);

// Same kind and the same record or equal fields; hashing covers the kind, then every
// field in order.
bool gradient_eq(const Gradient& a, const Gradient& b);
void hash_gradient(DynHasher& h, const Gradient& g);
bool color_space_eq(const ColorSpace& a, const ColorSpace& b);

// A linear gradient's angle for a box of width / height `aspect`, in [0, 2π).
Angle correct_aspect_ratio(Angle angle, Ratio aspect);

// The constructor call that makes the gradient again.
std::string gradient_repr(const Gradient& g);

// A position along a gradient: a ratio, or an angle as a fraction of a full turn.
struct RatioOrAngle {
  std::variant<Ratio, Angle> v;
};
template <>
struct Cast<RatioOrAngle> {
  static Value into(const RatioOrAngle& r) {
    return std::visit([](auto x) { return Value(x); }, r.v);
  }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Ratio || v.kind() == Value::Kind::Angle;
  }
  static HintedStrResult<RatioOrAngle> from(const Value& v) {
    if (const Ratio* r = v.get_if<Ratio>()) return RatioOrAngle{*r};
    if (const Angle* a = v.get_if<Angle>()) return RatioOrAngle{*a};
    return std::unexpected(info().error(v));
  }
  static CastInfo info() {
    return CastInfo::of(Value::Kind::Ratio) + CastInfo::of(Value::Kind::Angle);
  }
};

// The colour between the two neighbouring stops of `t` (clamped to [0, 1]).
Color sample_stops(std::span<const ProcessedStop> stops, const Smart<ColorSpace>& space, double t);
Color gradient_sample(const Gradient& g, RatioOrAngle t);

// Extra stops strictly between `left` and `right` (both offsets present) so that mixing
// in RGB between them stays within 0.001 of the gradient's own colours; at most 63, on
// multiples of 1/64 of the interval, computed one at a time.
class IntermediateStops {
 public:
  IntermediateStops(const Gradient& g, const ProcessedStop& left, const ProcessedStop& right);
  std::optional<ProcessedStop> next();
  // As `next` without making the stop's colour, for a caller that wants its components
  // only: moves to the next stop, false past the last. The stop's offset is then
  // `last_offset`, its sRGB components `last_rgb` and its colour `last_color`.
  bool advance();
  double last_offset() const { return last_offset_; }
  // The sRGB components of the stop given last (`color_to_rgb` of its colour).
  const Vec4& last_rgb() const { return last_.rgb; }
  Color last_color() const;
  // The stop given last as a mix in the gradient's process space (its colour is
  // `make_color` of it), or null where the colour came from the gradient's own search
  // (a spot space, or a position at an end).
  const ProcessColor* last_mix() const { return last_.from == From::Mix ? &last_.p : nullptr; }
  // `color_to_rgb` of the two stops' colours, which the walk starts from.
  const Vec4& left_rgb() const { return left_rgb_; }
  const Vec4& right_rgb() const { return right_rgb_; }

 private:
  // A sample: the colour as a mix, as the search answers it at `t` (found again when
  // wanted: it is seldom), or the right stop's own; its sRGB components in each case.
  enum class From : std::uint8_t { Mix, Search, Right };
  // The sRGB components first and aligned: a sample is copied whole, and the components
  // read at once afterwards come from one of the copy's moves, not from two.
  struct Sample {
    alignas(16) Vec4 rgb{};
    ProcessColor p;
    double t = 0;
    From from = From::Mix;
  };
  bool emit();
  void sample_at(double t, Sample& out);
  void sample_slow(double t, Sample& out);
  Sample searched_at(double t) const;
  ProcessColor mix(double u) const;
  std::span<const ProcessedStop> stops_;
  const ColorSpace* space_;
  // The stop pair sampled last (by its upper index, 0 for none) in the space's components,
  // its hue's ends within half a turn, and its offsets.
  std::size_t pair_ = 0;
  Vec4 low_{}, high_{};
  double low_offset_ = 0, high_offset_ = 0;
  // The end of the current piece, the sRGB components of its start (kept, as each end is
  // compared against several midpoints), and the stop given last.
  Sample b_;
  Vec4 rgb_a_;
  Sample last_;
  // The sample at the midpoint being tested.
  Sample probe_;
  double last_offset_ = 0;
  Vec4 left_rgb_, right_rgb_;
  Color right_;
  double t0_, dt_, t_;
  // The space's components as a mix gives them, and the index of its hue (-1: none).
  ColorVariant variant_;
  int hue_;
  std::uint64_t i_ = 1, n_ = 1;
  bool done_ = false;
  // The ends given up by halving, innermost last: each is the end of a later piece.
  struct End {
    double t;
    Sample sample;
  };
  End ends_[8];
  int depth_ = 0;
};

SourceResult<Gradient> gradient_sharp(const Gradient& g, Spanned<std::uint64_t> steps,
                                      Spanned<Ratio> smoothness);
SourceResult<Gradient> gradient_repeat(const Gradient& g, Spanned<std::uint64_t> repetitions,
                                       bool mirror);

// The "gradient" type's scope: the constructors, then the methods.
Scope gradient_scope();
const char* gradient_docs();

template <>
struct Cast<RelativeTo> {
  static Value into(RelativeTo r);
  static bool castable(const Value& v);
  static HintedStrResult<RelativeTo> from(const Value& v);
  static CastInfo info();
};

}  // namespace morvane::library
