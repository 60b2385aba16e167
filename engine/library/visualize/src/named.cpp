// Named colours and colour maps. turbo and cividis come from their polynomial forms; the
// sampled maps are tables quantised to bytes by maps/make_maps.py (maps_data.inc).

#include "morvane/library/visualize/named.hpp"

#include "morvane/library/visualize/color_funcs.hpp"

#include <array>
#include <cmath>
#include <cstdint>

namespace morvane::library {

namespace {

ProcessColor srgb(float r, float g, float b) {
  return ProcessColor::of(ColorVariant::Rgb, r, g, b, 1);
}

// Each row is a red, a green and a blue byte. These short tables hold only 9 or 11 colours,
// whereas the other maps have 256, so code that uses a map must go by its size.
constexpr std::uint8_t kSpectral[][3] = {{0x9e, 0x01, 0x42}, {0xd5, 0x3e, 0x4f}, {0xf4, 0x6d, 0x43},
                                         {0xfd, 0xae, 0x61}, {0xfe, 0xe0, 0x8b}, {0xff, 0xff, 0xbf},
                                         {0xe6, 0xf5, 0x98}, {0xab, 0xdd, 0xa4}, {0x66, 0xc2, 0xa5},
                                         {0x32, 0x88, 0xbd}, {0x5e, 0x4f, 0xa2}};
constexpr std::uint8_t kViridis[][3] = {{0x44, 0x01, 0x54}, {0x48, 0x27, 0x77}, {0x3f, 0x4a, 0x8a},
                                        {0x31, 0x67, 0x8e}, {0x26, 0x83, 0x8f}, {0x1f, 0x9d, 0x8a},
                                        {0x6c, 0xce, 0x5a}, {0xb6, 0xde, 0x2b}, {0xfe, 0xe8, 0x25}};
constexpr std::uint8_t kInferno[][3] = {{0x00, 0x00, 0x04}, {0x17, 0x0b, 0x3a}, {0x42, 0x0a, 0x68},
                                        {0x6b, 0x17, 0x6e}, {0x93, 0x26, 0x67}, {0xbb, 0x36, 0x54},
                                        {0xdd, 0x51, 0x3a}, {0xf3, 0x77, 0x1a}, {0xfc, 0xa5, 0x0a},
                                        {0xf6, 0xd6, 0x44}, {0xfc, 0xff, 0xa4}};
constexpr std::uint8_t kMagma[][3] = {{0x00, 0x00, 0x04}, {0x14, 0x0e, 0x37}, {0x3b, 0x0f, 0x70},
                                      {0x64, 0x1a, 0x80}, {0x8c, 0x29, 0x81}, {0xb6, 0x36, 0x79},
                                      {0xde, 0x49, 0x68}, {0xf6, 0x6f, 0x5c}, {0xfe, 0x9f, 0x6d},
                                      {0xfe, 0xce, 0x91}, {0xfc, 0xfd, 0xbf}};
constexpr std::uint8_t kPlasma[][3] = {{0x0d, 0x08, 0x87}, {0x42, 0x03, 0x9d}, {0x6a, 0x00, 0xa8},
                                       {0x90, 0x0d, 0xa3}, {0xb1, 0x2a, 0x90}, {0xcb, 0x46, 0x78},
                                       {0xe1, 0x64, 0x62}, {0xf1, 0x83, 0x4b}, {0xfc, 0xa6, 0x36},
                                       {0xfc, 0xcd, 0x25}, {0xf0, 0xf9, 0x21}};

// The array is taken by reference so that N comes from its type and no length has to be passed.
// Dividing by 255 maps byte 0xff to exactly 1.
template <std::size_t N>
std::vector<ProcessColor> from_bytes(const std::uint8_t (&t)[N][3]) {
  std::vector<ProcessColor> out;
  out.reserve(N);
  for (const auto& c : t) out.push_back(srgb(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f));
  return out;
}

// Takes a value on the 0 to 255 scale, which the polynomials can overshoot. Rounding to a whole
// level puts their colours on the same byte steps as the tables: -4.54 ends at 0 and 34.61 at
// 35/255.
float channel(double v) {
  return static_cast<float>(std::clamp(std::round(v), 0.0, 255.0) / 255.0);
}

std::vector<ProcessColor> polynomial(bool turbo) {
  std::vector<ProcessColor> out;
  out.reserve(256);
  for (int i = 0; i < 256; ++i) {
    // Dividing by 255, not 256, lets t reach 1 at the last of the 256 entries.
    const double t = i / 255.0;
    double r, g, b;
    if (turbo) {
      // Fifth-degree polynomials in nested form. A minus before a bracket flips the sign of all
      // terms within it, so the cubic term here counts as plus 33300.12 and the fourth-degree one
      // as minus 38394.49. At t = 1 the red sum is 144.06, which channel turns into 144/255.
      r = 34.61 + t * (1172.33 - t * (10793.56 - t * (33300.12 - t * (38394.49 - 14825.05 * t))));
      g = 23.31 + t * (557.33 + t * (1225.33 - t * (3574.96 - t * (1073.77 + 707.56 * t))));
      b = 27.2 + t * (3211.1 - t * (15327.97 - t * (27814 - t * (22569.18 - 6838.66 * t))));
    } else {
      r = -4.54 - t * (35.34 - t * (2381.73 - t * (6402.7 - t * (7024.72 - 2710.57 * t))));
      g = 32.49 + t * (170.73 + t * (52.82 - t * (131.46 - t * (176.58 - 67.37 * t))));
      b = 81.24 + t * (442.36 - t * (2482.43 - t * (6167.24 - t * (6614.94 - 2475.67 * t))));
    }
    out.push_back(srgb(channel(r), channel(g), channel(b)));
  }
  return out;
}

#include "maps_data.inc"

// Fixing the row count at 256 makes the compiler refuse a table of any other length, which
// from_bytes alone would accept.
std::vector<ProcessColor> from_table(const std::uint8_t (&t)[256][3]) { return from_bytes(t); }

std::vector<ColorMap> build_maps() {
  std::vector<ColorMap> maps;
  maps.push_back({"turbo", polynomial(true)});
  maps.push_back({"cividis", polynomial(false)});
  maps.push_back({"rainbow", from_table(kRainbow)});
  maps.push_back({"spectral", from_bytes(kSpectral)});
  maps.push_back({"viridis", from_bytes(kViridis)});
  maps.push_back({"inferno", from_bytes(kInferno)});
  maps.push_back({"magma", from_bytes(kMagma)});
  maps.push_back({"plasma", from_bytes(kPlasma)});
  maps.push_back({"rocket", from_table(kRocket)});
  maps.push_back({"mako", from_table(kMako)});
  maps.push_back({"coolwarm", from_table(kCoolwarm)});
  maps.push_back({"vlag", from_table(kVlag)});
  maps.push_back({"icefire", from_table(kIcefire)});
  maps.push_back({"flare", from_table(kFlare)});
  maps.push_back({"crest", from_table(kCrest)});
  return maps;
}

}  // namespace

// Black, gray, white and silver are Luma colours, not sRGB, so they have a lightness and an alpha
// but no separate channels, and saturate refuses them. The static array is set up once, and the
// span refers to it for the rest of the run.
std::span<const NamedColor> named_colors() {
  static const NamedColor kNamed[] = {
      {"black", ProcessColor::luma(0)},
      {"gray", ProcessColor::luma(0.6666666f)},
      {"white", ProcessColor::luma(1)},
      {"silver", ProcessColor::luma(0.8666667f)},
      {"navy", srgb(0, 0.121569f, 0.247059f)},
      {"blue", srgb(0, 0.454902f, 0.85098f)},
      {"aqua", srgb(0.4980392f, 0.858823f, 1)},
      {"teal", srgb(0.223529f, 0.8f, 0.8f)},
      {"eastern", srgb(0.13725f, 0.615686f, 0.678431f)},
      {"purple", srgb(0.694118f, 0.05098f, 0.788235f)},
      {"fuchsia", srgb(0.941177f, 0.070588f, 0.745098f)},
      {"maroon", srgb(0.521569f, 0.078431f, 0.294118f)},
      {"red", srgb(1, 0.254902f, 0.211765f)},
      {"orange", srgb(1, 0.521569f, 0.105882f)},
      {"yellow", srgb(1, 0.8627451f, 0)},
      {"olive", srgb(0.239216f, 0.6f, 0.4392157f)},
      {"green", srgb(0.1803922f, 0.8f, 0.2509804f)},
      {"lime", srgb(0.0039216f, 1, 0.4392157f)},
  };
  return kNamed;
}

// The maps are built on the first call, and threads that arrive meanwhile wait for it to finish.
// The vector is not changed afterwards, so spans handed out earlier stay valid.
std::span<const ColorMap> color_maps() {
  static const std::vector<ColorMap> kMaps = build_maps();
  return kMaps;
}

// Gathers what scripts reach through the colour type: the named colours, the module of maps, the
// constructors and methods, and the spot type. Every call builds a new Scope from the static data.
Scope color_scope() {
  Scope s;
  for (const NamedColor& n : named_colors())
    s.define(std::string(n.name), Value(make_color(n.color)));
  auto maps = std::make_shared<ModuleRepr>();
  for (const ColorMap& m : color_maps()) {
    std::vector<Value> items;
    items.reserve(m.colors.size());
    for (const ProcessColor& c : m.colors) items.push_back(Value(make_color(c)));
    maps->scope.define(std::string(m.name), Value(Array{utils::CowVec<Value>(std::move(items))}));
  }
  s.define("map", Value(Module{SharedString("map"), std::move(maps)}));
  // Both calls must return the same span type, or the braced list would not compile. Each function
  // is defined under the name in its record.
  for (auto records : {color_constructors(), color_methods()}) {
    for (const NativeFuncData* r : records) {
      Func f;
      f.set_native(r);
      s.define(r->name, Value(std::move(f)));
    }
  }
  s.define("spot", Value(Type{&SpotColorantValue::type_record()}));
  return s;
}

const char* color_docs() {
  return "A color in a specific color space: Oklab, Oklch, sRGB, linear RGB, grayscale, CMYK, HSL or HSV, "
         "or a tint of a spot colorant.";
}

}  // namespace morvane::library
