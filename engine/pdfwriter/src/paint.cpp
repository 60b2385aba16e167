// Colour spaces, gradients (shadings with their functions and opacity masks) and tilings.

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "state.hpp"

namespace morvane::pdfw::detail {

namespace {

std::string save_profile(cmsHPROFILE p) {
  std::string out;
  cmsUInt32Number n = 0;
  if (p && cmsSaveProfileToMem(p, nullptr, &n) && n > 0) {
    out.resize(n);
    cmsSaveProfileToMem(p, out.data(), &n);
  }
  if (p) cmsCloseProfile(p);
  // lcms2 stamps the profile with the time it was made; the same document must give the
  // same bytes, so the stamp is a fixed date (2000-01-01 00:00:00).
  if (out.size() >= 36) {
    static constexpr unsigned char kDate[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(kDate), std::end(kDate), out.begin() + 24);
  }
  return out;
}

float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

struct StopList {
  std::vector<Stop> stops;
  bool gray = true;
  bool translucent = false;
};

// Stops in order within [0, 1], with a stop at each end.
StopList normalise(const std::vector<Stop>& in) {
  StopList out;
  float last = 0;
  for (const auto& s : in) {
    Stop t = s;
    t.offset = std::max(last, clamp01(s.offset));
    t.opacity = std::isfinite(s.opacity) ? std::clamp(s.opacity, 0.0f, 1.0f) : 1.0f;
    last = t.offset;
    out.stops.push_back(t);
  }
  if (out.stops.empty()) out.stops.push_back({});
  if (out.stops.front().offset > 0) {
    Stop first = out.stops.front();
    first.offset = 0;
    out.stops.insert(out.stops.begin(), first);
  }
  if (out.stops.back().offset < 1) {
    Stop end = out.stops.back();
    end.offset = 1;
    out.stops.push_back(end);
  }
  for (const auto& s : out.stops) {
    out.gray = out.gray && s.color.space == Color::Space::Gray;
    out.translucent = out.translucent || s.opacity < 1.0f;
  }
  return out;
}

Array components(const Color& c, bool gray) {
  if (gray) return Array{static_cast<float>(c.c[0]) / 255.0f};
  if (c.space == Color::Space::Gray) {
    const float v = static_cast<float>(c.c[0]) / 255.0f;
    return Array{v, v, v};
  }
  return Array{static_cast<float>(c.c[0]) / 255.0f, static_cast<float>(c.c[1]) / 255.0f,
               static_cast<float>(c.c[2]) / 255.0f};
}

using Sample = Array (*)(const Stop&, bool);
Array stop_color(const Stop& s, bool gray) { return components(s.color, gray); }
Array stop_opacity(const Stop& s, bool) { return Array{s.opacity}; }

Obj linear_function(Array c0, Array c1) {
  Dict d;
  d.reserve(5);
  d.emplace_back("FunctionType", 2);
  d.emplace_back("Domain", Array{0, 1});
  d.emplace_back("C0", std::move(c0));
  d.emplace_back("C1", std::move(c1));
  d.emplace_back("N", 1);
  return d;
}

void append_components(std::string& out, const Array& c) {
  for (std::size_t k = 0; k < c.size(); ++k) {
    if (k > 0) out += ' ';
    append_number(out, std::get<float>(c[k].v));
  }
}

// The same function as its bytes, for compact output: a gradient mixed off RGB carries
// dozens of them, and as objects each costs a dictionary and three arrays. Its numbers
// are components and opacities within [0, 1] and its arrays are short, so no reader
// limit can be reached here.
Obj linear_function_bytes(const Array& c0, const Array& c1) {
  std::string out = "<</FunctionType 2/Domain [0 1]/C0 [";
  append_components(out, c0);
  out += "]/C1 [";
  append_components(out, c1);
  out += "]/N 1>>";
  return RawNumber{std::move(out)};
}

// A type 3 function stitching one linear (type 2) function per stop pair. Built by
// moving, not from initialiser lists, which would copy every nested function: a gradient
// in a space other than sRGB carries dozens of them.
Obj stitching(const StopList& list, Sample sample, bool gray, bool readable) {
  const auto& st = list.stops;
  auto function = [readable](Array c0, Array c1) {
    return readable ? linear_function(std::move(c0), std::move(c1)) : linear_function_bytes(c0, c1);
  };
  if (st.size() == 1) return function(sample(st[0], gray), sample(st[0], gray));
  Array functions, bounds, encode;
  functions.reserve(st.size() - 1);
  bounds.reserve(st.size() - 2);
  encode.reserve(2 * (st.size() - 1));
  Array left = sample(st[0], gray);
  for (std::size_t i = 0; i + 1 < st.size(); ++i) {
    Array right = sample(st[i + 1], gray);
    Array c0 = std::exchange(left, right);
    functions.emplace_back(function(std::move(c0), std::move(right)));
    if (i > 0) bounds.emplace_back(st[i].offset);
    encode.emplace_back(0);
    encode.emplace_back(1);
  }
  if (functions.size() == 1) {
    auto only = std::move(functions[0]);
    return only;
  }
  Dict d;
  d.reserve(5);
  d.emplace_back("FunctionType", 3);
  d.emplace_back("Domain", Array{0, 1});
  d.emplace_back("Functions", std::move(functions));
  d.emplace_back("Bounds", std::move(bounds));
  d.emplace_back("Encode", std::move(encode));
  return d;
}

// PostScript for the stops: the stack holds t in [0, 1]; a balanced tree of `ifelse`
// picks the stop pair (depth log2 of the stop count) and interpolates each component.
void ps_stops(std::string& out, const std::vector<Stop>& st, std::size_t lo, std::size_t hi,
              Sample sample, bool gray) {
  if (hi - lo <= 1) {
    const auto c0 = sample(st[lo], gray), c1 = sample(st[hi], gray);
    const float span = st[hi].offset - st[lo].offset;
    append_number(out, st[lo].offset);
    out += " sub ";
    for (std::size_t k = 0; k < c0.size(); ++k) {
      const float a = std::get<float>(c0[k].v), b = std::get<float>(c1[k].v);
      const float slope = span > 0 ? (b - a) / span : 0.0f;
      const bool last = k + 1 == c0.size();
      if (!last) out += "dup ";
      append_number(out, slope);
      out += " mul ";
      append_number(out, a);
      out += " add ";
      if (!last) out += "exch ";
    }
    return;
  }
  const std::size_t mid = (lo + hi) / 2;
  out += "dup ";
  append_number(out, st[mid].offset);
  out += " lt {";
  ps_stops(out, st, lo, mid, sample, gray);
  out += "} {";
  ps_stops(out, st, mid, hi, sample, gray);
  out += "} ifelse ";
}

std::string sweep_program(const Gradient& g, const StopList& list, Sample sample, bool gray) {
  const float a0 = std::isfinite(g.start_angle) ? g.start_angle : 0.0f;
  float a1 = std::isfinite(g.end_angle) ? g.end_angle : 360.0f;
  if (!(a1 > a0)) a1 = a0 + 360.0f;
  // x y → the angle in degrees (atan answers 0 to 360), then t, clamped.
  // At the centre both are 0, for which atan is undefined: nudge y.
  std::string out = "{ dup 0 eq { pop 0.00001 } if exch atan ";
  append_number(out, a0);
  out += " sub dup 0 lt { 360 add } if ";
  append_number(out, 1.0f / (a1 - a0));
  out += " mul dup 1 gt { pop 1 } if ";
  ps_stops(out, list.stops, 0, list.stops.size() - 1, sample, gray);
  out += "}";
  return out;
}

constexpr float kSweepExtent = 32000;

Ref write_shading(Document::Impl& doc, const Gradient& g, const StopList& list, Sample sample,
                  bool gray, Ref space) {
  auto& file = doc.file;
  const Ref shading = file.alloc();
  const int n = gray ? 1 : 3;
  Array range;
  for (int i = 0; i < n; ++i) {
    range.push_back(0);
    range.push_back(1);
  }
  Dict d{{"ColorSpace", space}, {"AntiAlias", g.anti_alias}};
  switch (g.kind) {
    case Gradient::Kind::Linear:
      d.emplace_back("ShadingType", 2);
      d.emplace_back("Coords", Array{g.start.x, g.start.y, g.end.x, g.end.y});
      d.emplace_back("Function", stitching(list, sample, gray, file.readable()));
      d.emplace_back("Extend", Array{true, true});
      break;
    case Gradient::Kind::Radial:
      d.emplace_back("ShadingType", 3);
      d.emplace_back("Coords", Array{g.focal.x, g.focal.y, std::max(0.0f, g.focal_radius), g.end.x,
                                     g.end.y, std::max(0.0f, g.radius)});
      d.emplace_back("Function", stitching(list, sample, gray, file.readable()));
      d.emplace_back("Extend", Array{true, true});
      break;
    case Gradient::Kind::Sweep: {
      const Ref function = file.alloc();
      Array out_range = range;
      file.write_stream(
          function,
          Dict{{"FunctionType", 4},
               {"Domain", Array{-kSweepExtent, kSweepExtent, -kSweepExtent, kSweepExtent}},
               {"Range", std::move(out_range)}},
          sweep_program(g, list, sample, gray), StreamData::Content);
      d.emplace_back("ShadingType", 1);
      d.emplace_back("Domain", Array{-kSweepExtent, kSweepExtent, -kSweepExtent, kSweepExtent});
      d.emplace_back("Matrix", Array{1, 0, 0, 1, g.start.x, g.start.y});
      d.emplace_back("Function", function);
      break;
    }
  }
  file.write(shading, std::move(d));
  return shading;
}

Array matrix(const Transform& t) { return Array{t.sx, t.ky, t.kx, t.sy, t.tx, t.ty}; }

}  // namespace

const std::string& srgb_profile() {
  static const std::string profile = save_profile(cmsCreate_sRGBProfile());
  return profile;
}

const std::string& gray_profile() {
  static const std::string profile = [] {
    // D65 white with the sRGB tone curve: the gray that matches sRGB's neutral axis.
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
    cmsCIExyY d65{0.3127, 0.3290, 1.0};
    auto s = save_profile(cmsCreateGrayProfile(&d65, curve));
    cmsFreeToneCurve(curve);
    return s;
  }();
  return profile;
}

void append_matrix(std::string& out, const Transform& t, Limits& limits) {
  for (float v : {t.sx, t.ky, t.kx, t.sy, t.tx, t.ty}) {
    limits.number(v);
    append_number(out, v);
    out += ' ';
  }
  out.pop_back();
}

Ref write_plain_shading(Document::Impl& doc, const Gradient& g) {
  const StopList list = normalise(g.stops);
  const Ref space = doc.color_space(list.gray ? Color::Space::Gray : Color::Space::Rgb);
  return write_shading(doc, g, list, stop_color, list.gray, space);
}

GradientPaint write_gradient(Document::Impl& doc, const Gradient& g, const Transform& ctm,
                             Rect bounds) {
  auto& file = doc.file;
  const StopList list = normalise(g.stops);
  const Ref space = doc.color_space(list.gray ? Color::Space::Gray : Color::Space::Rgb);
  const Ref shading = write_shading(doc, g, list, stop_color, list.gray, space);
  const Ref pattern = file.alloc();
  file.write(pattern, Dict{{"Type", name("Pattern")},
                           {"PatternType", 2},
                           {"Shading", shading},
                           {"Matrix", matrix(g.transform.then(ctm))}});
  GradientPaint out{pattern, std::nullopt};
  if (!list.translucent) return out;
  // Stop opacities become a luminosity mask: the same geometry shaded in gray.
  const Ref gray = doc.color_space(Color::Space::Gray);
  const Ref mask_shading = write_shading(doc, g, list, stop_opacity, true, gray);
  const Ref form = file.alloc(), state = file.alloc();
  std::string content = "q ";
  append_matrix(content, g.transform, file.limits());
  content += " cm /Sh sh Q\n";
  const float pad = 1;
  file.write_stream(
      form,
      Dict{{"Type", name("XObject")},
           {"Subtype", name("Form")},
           {"BBox", rect_array(bounds.x0 - pad, bounds.y0 - pad, bounds.x1 + pad, bounds.y1 + pad)},
           {"Group", Dict{{"S", name("Transparency")}, {"CS", gray}}},
           {"Resources", Dict{{"Shading", Dict{{"Sh", mask_shading}}}}}},
      content, StreamData::Content);
  file.write(state,
             Dict{{"Type", name("ExtGState")},
                  {"SMask", Dict{{"Type", name("Mask")}, {"S", name("Luminosity")}, {"G", form}}}});
  out.mask_state = state;
  return out;
}

Ref write_tiling_pattern(Document::Impl& doc, const Tiling::Impl& cell,
                         const Transform& to_default) {
  auto& file = doc.file;
  const Ref pattern = file.alloc();
  file.write_stream(pattern,
                    Dict{{"Type", name("Pattern")},
                         {"PatternType", 1},
                         {"PaintType", 1},
                         {"TilingType", 1},
                         {"BBox", rect_array(0, 0, cell.width, cell.height)},
                         {"XStep", cell.width},
                         {"YStep", cell.height},
                         {"Matrix", matrix(to_default)},
                         {"Resources", Dict{{"XObject", Dict{{"Cell", cell.form}}}}}},
                    "/Cell Do\n", StreamData::Content);
  return pattern;
}

}  // namespace morvane::pdfw::detail

namespace morvane::pdfw {

detail::Ref Document::Impl::color_space(Color::Space space) {
  auto& slot = space == Color::Space::Gray ? gray : srgb;
  if (!slot) {
    const auto& profile =
        space == Color::Space::Gray ? detail::gray_profile() : detail::srgb_profile();
    const detail::Ref stream = file.alloc(), array = file.alloc();
    const int n = space == Color::Space::Gray ? 1 : 3;
    file.write_stream(
        stream,
        detail::Dict{{"N", n}, {"Alternate", detail::name(n == 1 ? "DeviceGray" : "DeviceRGB")}},
        profile, detail::StreamData::Binary);
    file.write(array, detail::Array{detail::name("ICCBased"), stream});
    slot = array;
  }
  return *slot;
}

detail::Ref Document::Impl::icc_stream(
    const std::shared_ptr<const std::vector<std::uint8_t>>& profile, int components) {
  utils::StableHasher h;
  h.write(profile->data(), profile->size());
  h.write_u8(static_cast<std::uint8_t>(components));
  const auto key = h.finish128();
  auto it = icc_profiles.find(key);
  if (it != icc_profiles.end()) return it->second;
  const detail::Ref stream = file.alloc(), array = file.alloc();
  file.write_stream(
      stream,
      detail::Dict{{"N", components},
                   {"Alternate", detail::name(components == 1 ? "DeviceGray" : "DeviceRGB")}},
      std::string_view(reinterpret_cast<const char*>(profile->data()), profile->size()),
      detail::StreamData::Binary);
  file.write(array, detail::Array{detail::name("ICCBased"), stream});
  icc_profiles.emplace(key, array);
  return array;
}

bool icc_matches(std::span<const std::uint8_t> profile, ImageColor space) {
  if (profile.size() < 128 || profile.size() > (64u << 20)) return false;
  cmsHPROFILE p =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  if (!p) return false;
  const auto cs = cmsGetColorSpace(p);
  cmsCloseProfile(p);
  return space == ImageColor::Gray ? cs == cmsSigGrayData : cs == cmsSigRgbData;
}

}  // namespace morvane::pdfw
