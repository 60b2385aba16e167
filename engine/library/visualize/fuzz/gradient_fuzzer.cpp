// libFuzzer target for gradients and tilings. For a gradient the bytes choose a
// constructor, its stops (colours, offsets of any bit pattern or none) and named arguments
// (spaces, angles, centres, radii, NaN and the infinities included); every gradient that
// builds is sampled, written out, hashed, walked for its RGB stops, sharpened and
// repeated, with counts on both sides of the array cap. The bytes left over build a
// tiling: size, spacing, offset and placement of any value, and a body whose laid-out
// frame (a stand-in for page layout, which this library does not hold) has a fuzzed size
// or fails; every tiling that builds is written out, hashed, compared and re-placed.
// Errors are fine; a crash, a hang or unbounded memory is not.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "method_support.hpp"
#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/visualize/gradient.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/library/visualize/tiling.hpp"
#include "morvane/utils/hash.hpp"
#include "value_check.hpp"

namespace {

using namespace morvane::library;

double raw(fuzz::Reader& r) {
  const std::uint8_t mode = r.byte();
  if (mode < 160) return (static_cast<int>(r.byte()) - 64) / 128.0;
  return std::bit_cast<double>(r.word());
}

Value color(fuzz::Reader& r) {
  const std::uint8_t kind = r.byte() % 4;
  const float a = r.byte() / 255.0f, b = r.byte() / 255.0f, c = r.byte() / 255.0f;
  if (kind == 0) return Value(make_color(ProcessColor::of(ColorVariant::Rgb, a, b, c, 1)));
  if (kind == 1)
    return Value(make_color(ProcessColor::of(ColorVariant::Hsl, a * 720 - 180, b, c, a)));
  if (kind == 2) return Value(make_color(ProcessColor::luma(a, b)));
  static const auto ink =
      std::make_shared<const SpotColorant>(SpotColorant{SpotColorantName{false, "Ink"}, {}});
  return Value(make_spot_color(ink, Ratio{a}));
}

Value space(fuzz::Reader& r) {
  const std::uint8_t pick = r.byte() % 9;
  if (pick == 8) return Value(AutoValue{});
  return color_space_value(ColorSpace{static_cast<ProcessColorSpace>(pick), nullptr});
}

Value pair(fuzz::Reader& r) {
  return Value(Array{morvane::utils::CowVec<Value>(
      std::vector<Value>{Value(Ratio{raw(r)}), Value(Ratio{raw(r)})})});
}

const NativeFuncData* record(std::string_view name) {
  static const Scope scope = gradient_scope();
  const Binding* b = scope.get(name);
  const Func* f = b ? b->value.get_if<Func>() : nullptr;
  return f ? f->native() : nullptr;
}

SourceResult<Value> call(testing::EngineFx& fx, std::string_view name, std::vector<Arg> items) {
  const NativeFuncData* f = record(name);
  if (f == nullptr) return Value();
  Args args(Span::detached(), std::move(items));
  return f->call(fx.engine, args);
}

Arg positional(Value v) { return Arg{Span::detached(), std::nullopt, std::move(v), {}}; }
Arg named(const char* name, Value v) {
  return Arg{Span::detached(), SharedString(name), std::move(v), {}};
}

std::int64_t count(fuzz::Reader& r) {
  // Small counts mostly, sometimes past the array cap: those fail before allocating.
  const std::uint8_t mode = r.byte();
  if (mode < 220) return mode % 12;
  return static_cast<std::int64_t>(r.word() >> 1) | std::int64_t{1} << 40;
}

Length length(fuzz::Reader& r) {
  const std::uint8_t mode = r.byte();
  const double v = raw(r) * 127 * 64;
  if (mode < 128) return Length{v, 0};
  if (mode < 192) return Length{0, raw(r)};
  return Length{v, raw(r)};
}

Value lengths(fuzz::Reader& r) {
  return Value(
      Array{morvane::utils::CowVec<Value>(std::vector<Value>{Value(length(r)), Value(length(r))})});
}

Value rels(fuzz::Reader& r) {
  return Value(Array{morvane::utils::CowVec<Value>(std::vector<Value>{
      Value(Rel{Ratio{raw(r)}, length(r)}), Value(Rel{Ratio{raw(r)}, length(r)})})});
}

// The size the stand-in layout gives the next body, or whether it fails.
thread_local Size g_body_size;
thread_local bool g_body_fails = false;

SourceResult<Frame> stand_in_layout(Engine&, const Content&, const Locator&, const StyleChain&,
                                    Region region) {
  if (g_body_fails)
    return std::unexpected(Diagnostics(
        {SourceDiagnostic::error(Span::detached(), SharedString("body failed to lay out"))}));
  Frame f = Frame::soft(g_body_size);
  f.push_frame(Point{}, Frame::hard(region.size));
  return f;
}

void fuzz_tiling(testing::EngineFx& fx, fuzz::Reader& r) {
  static const bool installed = [] {
    Routines with_layout = routines();
    with_layout.layout_frame = &stand_in_layout;
    set_routines(with_layout);
    return true;
  }();
  (void)installed;
  // A NaN width stands for a body that fails to lay out.
  const double w = raw(r) * 127 * 64, tall = raw(r) * 127 * 64;
  g_body_fails = std::isnan(w);
  g_body_size = Size{Abs::raw(w), Abs::raw(tall)};
  std::vector<Arg> items;
  const std::uint8_t extras = r.byte();
  if (extras & 1) items.push_back(named("size", extras & 2 ? Value(AutoValue{}) : lengths(r)));
  if (extras & 4) items.push_back(named("spacing", lengths(r)));
  if (extras & 8) items.push_back(named("offset", rels(r)));
  if (extras & 16) {
    static const char* const kPlaces[] = {"self", "parent", "page"};
    items.push_back(named("relative", Value(Str{SharedString(kPlaces[r.byte() % 3])})));
  }
  if (extras & 32) items.push_back(named("spacing", Value(Ratio{raw(r)})));
  if (!(extras & 64)) items.push_back(positional(Value(Content::make(TextElem{Str{}}))));
  Args args(Span::detached(), std::move(items));
  auto built = tiling_constructor()->call(fx.engine, args);
  if (!built) return;
  const Tiling* t = built->get_if<Tiling>();
  if (t == nullptr) return;
  (void)repr(*built);
  morvane::utils::StableHasher h;
  Paint{*t}.hash(h);
  const Tiling parent = tiling_with_relative(*t, Smart<RelativeTo>::custom(RelativeTo::Parent));
  if (!tiling_eq(*t, *t)) __builtin_trap();
  (void)tiling_eq(*t, parent);
  (void)check_text_fill(Paint{*t}, Span::detached());
  (void)repr(Value(parent));
}

void fuzz_gradient(testing::EngineFx& fx, fuzz::Reader& r) {
  static const char* const kKinds[] = {"linear", "radial", "conic"};
  const char* kind = kKinds[r.byte() % 3];

  std::vector<Arg> items;
  const std::size_t stops = r.byte() % 40;
  for (std::size_t i = 0; i < stops && !r.done(); ++i) {
    const std::uint8_t form = r.byte() % 4;
    if (form == 0) {
      items.push_back(positional(color(r)));
    } else if (form == 3) {
      items.push_back(positional(Value(Angle{raw(r)})));
    } else {
      items.push_back(positional(Value(Array{morvane::utils::CowVec<Value>(
          std::vector<Value>{color(r), Value(Ratio{form == 1 ? raw(r) : i / 8.0})})})));
    }
  }
  const std::uint8_t extras = r.byte();
  if (extras & 1) items.push_back(named("space", space(r)));
  if (extras & 2) items.push_back(named("angle", Value(Angle{raw(r)})));
  if (extras & 4) items.push_back(named("center", pair(r)));
  if (extras & 8) items.push_back(named("radius", Value(Ratio{raw(r)})));
  if (extras & 16) items.push_back(named("focal-center", pair(r)));
  if (extras & 32) items.push_back(named("focal-radius", Value(Ratio{raw(r)})));
  if (extras & 64) items.push_back(named("relative", Value(Str{SharedString("parent")})));

  auto built = call(fx, kind, std::move(items));
  if (!built) return;
  const Gradient* g = built->get_if<Gradient>();
  if (g == nullptr) return;

  (void)repr(*built);
  morvane::utils::StableHasher h;
  Paint{*g}.hash(h);
  for (int i = 0; i < 4; ++i) {
    (void)gradient_sample(*g, RatioOrAngle{Ratio{raw(r)}});
    (void)gradient_sample(*g, RatioOrAngle{Angle{raw(r)}});
  }
  const auto& processed = gradient_stops(*g);
  for (std::size_t i = 0; i + 1 < processed.size(); ++i) {
    IntermediateStops walk(*g, processed[i], processed[i + 1]);
    int n = 0;
    while (walk.next()) {
      if (++n > 63) __builtin_trap();
    }
  }
  for (const char* method : {"sharp", "repeat"}) {
    std::vector<Arg> args{positional(*built), positional(Value(count(r)))};
    if (r.byte() & 1)
      args.push_back(named(method[0] == 's' ? "smoothness" : "mirror",
                           method[0] == 's' ? Value(Ratio{raw(r)}) : Value(true)));
    if (auto d = call(fx, method, std::move(args))) (void)repr(*d);
  }
  (void)call(fx, "stops", {positional(*built)});
  (void)call(
      fx, "samples",
      {positional(*built), positional(Value(Ratio{raw(r)})), positional(Value(Angle{raw(r)}))});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::library;
  fuzz::Reader r(data, size);
  testing::EngineFx fx;
  fuzz_gradient(fx, r);
  fuzz_tiling(fx, r);
  return 0;
}
