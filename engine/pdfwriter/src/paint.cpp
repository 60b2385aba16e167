// Colour spaces, gradients (shadings with their functions and opacity masks) and tilings.

#include <lcms2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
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
  // The stops as given where they are normal already (the common case), else `owned`.
  std::span<const Stop> stops;
  std::vector<Stop> owned;
  // The space the shading is in: that of every stop when they share one (grey, CMYK or
  // one colorant's separation), else RGB.
  Color space = Color::gray(0);
  bool translucent = false;

  StopList() = default;
  // Moving keeps `stops` on the moved buffer; a copy would not.
  StopList(StopList&&) = default;
  StopList& operator=(StopList&&) = default;
  StopList(const StopList&) = delete;
  StopList& operator=(const StopList&) = delete;
};

// The space a shading of these stops is in, given by a colour of it.
Color shading_space(std::span<const Stop> stops) {
  const Color& first = stops.front().color;
  for (const auto& s : stops) {
    if (s.color.space != first.space) return Color::rgb(0, 0, 0);
    if (first.space == Color::Space::Separation && !(*s.color.colorant == *first.colorant))
      return Color::rgb(0, 0, 0);
  }
  if (first.space == Color::Space::Separation || first.space == Color::Space::Cmyk ||
      first.space == Color::Space::Gray)
    return first;
  return Color::rgb(0, 0, 0);
}

// Whether `normalise` would give the stops back as they are: offsets in order within
// [0, 1] from 0 to 1 (none negative zero, which it makes positive), opacities within [0, 1]
// and every separation with its colorant. On the way (a gradient mixed off RGB has dozens
// of stops), whether any is translucent and whether any is in another space than the first.
bool normal(const std::vector<Stop>& in, bool& translucent, bool& mixed) {
  if (in.empty() || in.front().offset != 0 || in.back().offset != 1) return false;
  float last = 0;
  const Color::Space first = in.front().color.space;
  for (const auto& s : in) {
    if (!(s.offset >= last && s.offset <= 1) || std::signbit(s.offset)) return false;
    if (!(s.opacity >= 0 && s.opacity <= 1)) return false;
    if (s.color.space == Color::Space::Separation && !s.color.colorant) return false;
    last = s.offset;
    translucent = translucent || s.opacity < 1.0f;
    mixed = mixed || s.color.space != first;
  }
  return true;
}

// Stops in order within [0, 1], with a stop at each end.
StopList normalise(const std::vector<Stop>& in) {
  StopList out;
  bool translucent = false, mixed = false;
  if (normal(in, translucent, mixed)) {
    out.stops = in;
    out.translucent = translucent;
    // As `shading_space` finds it; separations compare their colorants there.
    const Color& first = in.front().color;
    if (mixed) {
      out.space = Color::rgb(0, 0, 0);
    } else if (first.space == Color::Space::Separation) {
      out.space = shading_space(out.stops);
    } else {
      out.space = first.space == Color::Space::Cmyk || first.space == Color::Space::Gray
                      ? first
                      : Color::rgb(0, 0, 0);
    }
    return out;
  }
  auto& owned = out.owned;
  owned.reserve(in.size() + 2);
  float last = 0;
  for (const auto& s : in) {
    Stop t = s;
    t.offset = std::max(last, clamp01(s.offset));
    t.opacity = std::isfinite(s.opacity) ? std::clamp(s.opacity, 0.0f, 1.0f) : 1.0f;
    last = t.offset;
    owned.push_back(t);
  }
  if (owned.empty()) owned.push_back({});
  if (owned.front().offset > 0) {
    Stop first = owned.front();
    first.offset = 0;
    owned.insert(owned.begin(), first);
  }
  if (owned.back().offset < 1) {
    Stop end = owned.back();
    end.offset = 1;
    owned.push_back(end);
  }
  for (auto& s : owned) {
    // A separation without its colorant is no colour at all: drawn as black.
    if (s.color.space == Color::Space::Separation && !s.color.colorant) s.color = Color::gray(0);
    out.translucent = out.translucent || s.opacity < 1.0f;
  }
  out.stops = owned;
  out.space = shading_space(out.stops);
  return out;
}

float unit_byte(std::uint8_t b) { return static_cast<float>(b) / 255.0f; }

int component_count(Color::Space space) {
  switch (space) {
    case Color::Space::Gray:
    case Color::Space::Separation:
      return 1;
    case Color::Space::Rgb:
      return 3;
    case Color::Space::Cmyk:
      return 4;
  }
  return 3;
}

// What a shading samples a stop as, in the shading's space.
struct Shade {
  Document::Impl* doc = nullptr;
  Color::Space space = Color::Space::Gray;
};

// A stop's components as a function takes them: colour bytes over 255, or an opacity.
struct Components {
  float v[4] = {0, 0, 0, 0};  // when not from bytes
  std::uint8_t bytes[4] = {0, 0, 0, 0};
  int n = 0;
  bool from_bytes = false;
  float at(int k) const { return from_bytes ? unit_byte(bytes[k]) : v[k]; }
};

Components of_bytes(std::initializer_list<std::uint8_t> bytes) {
  Components out;
  out.from_bytes = true;
  for (std::uint8_t b : bytes) {
    out.bytes[out.n] = b;
    ++out.n;
  }
  return out;
}

Components components(const Shade& shade, const Color& c) {
  switch (shade.space) {
    case Color::Space::Gray:
    case Color::Space::Separation:  // the tint
      return of_bytes({c.c[0]});
    case Color::Space::Cmyk:
      return of_bytes({c.c[0], c.c[1], c.c[2], c.c[3]});
    case Color::Space::Rgb:
      break;
  }
  const auto rgb = shade.doc->to_srgb(c);
  return of_bytes({rgb[0], rgb[1], rgb[2]});
}

using Sample = Components (*)(const Stop&, const Shade&);
Components stop_color(const Stop& s, const Shade& shade) {
  // The common case, an RGB stop shaded in RGB, without the conversion's dispatch.
  if (shade.space == Color::Space::Rgb && s.color.space == Color::Space::Rgb) {
    Components out;
    out.from_bytes = true;
    out.n = 3;
    for (int k = 0; k < 3; ++k) out.bytes[k] = s.color.c[k];
    return out;
  }
  return components(shade, s.color);
}
Components stop_opacity(const Stop& s, const Shade&) {
  Components out;
  out.v[0] = s.opacity;
  out.n = 1;
  return out;
}

Array as_array(const Components& c) {
  Array out;
  out.reserve(static_cast<std::size_t>(c.n));
  for (int k = 0; k < c.n; ++k) out.emplace_back(c.at(k));
  return out;
}

Obj linear_function(const Components& c0, const Components& c1) {
  Dict d;
  d.reserve(5);
  d.emplace_back("FunctionType", 2);
  d.emplace_back("Domain", Array{0, 1});
  d.emplace_back("C0", as_array(c0));
  d.emplace_back("C1", as_array(c1));
  d.emplace_back("N", 1);
  return d;
}

// Bytes gathered in a fixed buffer and appended a buffer at a time: a gradient mixed off
// RGB carries dozens of short functions, whose pieces would each be an append.
class Chunked {
 public:
  explicit Chunked(std::string& out) : out_(out) {}
  Chunked(const Chunked&) = delete;
  Chunked& operator=(const Chunked&) = delete;
  ~Chunked() { flush(); }
  // Where at most `n` bytes (n ≤ the buffer) may be written, then passed to `commit`.
  char* room(std::size_t n) {
    if (sizeof buf_ - used_ < n) flush();
    return buf_ + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - buf_); }
  void put(std::string_view s) {
    if (s.size() > sizeof buf_) {
      flush();
      out_.append(s);
      return;
    }
    char* p = room(s.size());
    std::memcpy(p, s.data(), s.size());
    commit(p + s.size());
  }
  void flush() {
    out_.append(buf_, used_);
    used_ = 0;
  }

 private:
  std::string& out_;
  std::size_t used_ = 0;
  char buf_[8192];
};

// A number within [0, 1] (a component, an opacity or an offset) takes at most 56
// characters ("0." and 45 zeros before a subnormal's digits); a room of 64 also takes
// the 16-byte copies of the digit tables.
constexpr std::size_t kUnitRoom = 64;
// One linear function: its text, and two sets of at most four components with spaces.
constexpr std::size_t kFunctionRoom = 48 + 8 * (kUnitRoom + 1);

char* put_text(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

char* put_unit(char* p, float v, std::string& spill) {
  spill.clear();
  append_number(spill, v);
  const std::size_t n = std::min(spill.size(), kUnitRoom);
  std::memcpy(p, spill.data(), n);
  return p + n;
}

char* put_components(char* p, const Components& c, const DigitTable& table, std::string& spill) {
  for (int k = 0; k < c.n; ++k) {
    if (k > 0) *p++ = ' ';
    if (c.from_bytes) {
      std::memcpy(p, table.digits[c.bytes[k]], 16);
      p += table.size[c.bytes[k]];
    } else {
      p = put_unit(p, c.v[k], spill);
    }
  }
  return p;
}

// The linear function's compact bytes at `p`, at most kFunctionRoom of them. Its numbers
// are components and opacities within [0, 1] and its arrays are short, so no reader limit
// can be reached here.
char* put_linear_function(char* p, const Components& c0, const Components& c1,
                          const DigitTable& table, std::string& spill) {
  p = put_text(p, "<</FunctionType 2/Domain [0 1]/C0 [");
  p = put_components(p, c0, table, spill);
  p = put_text(p, "]/C1 [");
  p = put_components(p, c1, table, spill);
  return put_text(p, "]/N 1>>");
}

// A stop's components as `put_components` writes them, kept for the two functions that
// write them.
struct Written {
  // Room for four components with their spaces, and for the 16-byte copies of the
  // digit tables past the last.
  char text[4 * (kUnitRoom + 1)];
  std::size_t n = 0;
};
constexpr std::size_t kShortWritten = 64;

void write_components(Written& out, const Components& c, const DigitTable& table,
                      std::string& spill) {
  out.n = static_cast<std::size_t>(put_components(out.text, c, table, spill) - out.text);
}

// At `p`, with room for at least kShortWritten bytes past the components' own: a short
// text is copied in one fixed-size move.
char* put_written(char* p, const Written& w) {
  if (w.n <= kShortWritten) {
    std::memcpy(p, w.text, kShortWritten);
  } else {
    std::memcpy(p, w.text, w.n);
  }
  return p + w.n;
}

// A type 3 function stitching one linear (type 2) function per stop pair. Built by
// moving, not from initialiser lists, which would copy every nested function.
Obj stitching(const StopList& list, Sample sample, const Shade& shade) {
  const auto& st = list.stops;
  if (st.size() == 1) return linear_function(sample(st[0], shade), sample(st[0], shade));
  Array functions, bounds, encode;
  functions.reserve(st.size() - 1);
  bounds.reserve(st.size() - 2);
  encode.reserve(2 * (st.size() - 1));
  Components left = sample(st[0], shade);
  for (std::size_t i = 0; i + 1 < st.size(); ++i) {
    const Components right = sample(st[i + 1], shade);
    functions.emplace_back(linear_function(left, right));
    left = right;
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

// The same stitching function as compact bytes, written in one pass without an object
// per function; the limits the objects would have been checked against go to `limits`.
void append_stitching(Chunked& w, const StopList& list, Sample sample, const Shade& shade,
                      Limits& limits) {
  const auto& st = list.stops;
  const DigitTable table = unit_byte_digits();
  std::string spill;
  if (st.size() == 1) {
    const Components c = sample(st[0], shade);
    w.commit(put_linear_function(w.room(kFunctionRoom), c, c, table, spill));
    return;
  }
  const std::size_t n = st.size() - 1;
  if (n == 1) {
    w.commit(put_linear_function(w.room(kFunctionRoom), sample(st[0], shade), sample(st[1], shade),
                                 table, spill));
    return;
  }
  limits.dict(5);
  limits.array(2);
  limits.array(n);
  limits.array(n - 1);
  limits.array(2 * n);
  w.put("<</FunctionType 3/Domain [0 1]/Functions [");
  // Each stop's components are written once, as the end of one function and then as the
  // start of the next.
  Written written[3];
  // An RGB stop shaded in RGB, the common case, straight from its bytes.
  const bool rgb = sample == stop_color && shade.space == Color::Space::Rgb;
  const auto write_stop = [&](Written& out, const Stop& stop) {
    if (rgb && stop.color.space == Color::Space::Rgb) {
      char* p = out.text;
      for (int k = 0; k < 3; ++k) {
        if (k > 0) *p++ = ' ';
        std::memcpy(p, table.digits[stop.color.c[k]], 16);
        p += table.size[stop.color.c[k]];
      }
      out.n = static_cast<std::size_t>(p - out.text);
      return;
    }
    write_components(out, sample(stop, shade), table, spill);
  };
  // A stop's text is written a function before it is first copied: copied whole right
  // after its digits were put, the copy would wait for those writes.
  Written* left = &written[0];
  Written* right = &written[1];
  Written* ahead = &written[2];
  write_stop(*left, st[0]);
  write_stop(*right, st[1]);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 2 <= n) write_stop(*ahead, st[i + 2]);
    char* p = w.room(kFunctionRoom + 1);
    if (i > 0) *p++ = ' ';
    p = put_text(p, "<</FunctionType 2/Domain [0 1]/C0 [");
    p = put_written(p, *left);
    p = put_text(p, "]/C1 [");
    p = put_written(p, *right);
    w.commit(put_text(p, "]/N 1>>"));
    Written* const done = left;
    left = right;
    right = ahead;
    ahead = done;
  }
  w.put("]/Bounds [");
  const DigitTable grid = binary_fraction_digits();
  for (std::size_t i = 1; i < n; ++i) {
    char* p = w.room(kUnitRoom + 1);
    if (i > 1) *p++ = ' ';
    // Normalised offsets are within [0, 1]: no limit on numbers is reached here.
    const float offset = st[i].offset;
    // As append_number writes an offset on the binary grid, found the same way.
    if (offset > 0 && offset < 1) {
      const float m = offset * 256.0f;
      const auto k = static_cast<std::size_t>(m);
      if (static_cast<float>(k) == m) {
        std::memcpy(p, grid.digits[k], 16);
        w.commit(p + grid.size[k]);
        continue;
      }
    }
    w.commit(put_unit(p, offset, spill));
  }
  w.put("]/Encode [0 1");
  for (std::size_t i = 1; i < n; ++i) w.commit(put_text(w.room(4), " 0 1"));
  w.put("]>>");
}

// PostScript for the stops: the stack holds t in [0, 1]; a balanced tree of `ifelse`
// picks the stop pair (depth log2 of the stop count) and interpolates each component.
void ps_stops(std::string& out, std::span<const Stop> st, std::size_t lo, std::size_t hi,
              Sample sample, const Shade& shade) {
  if (hi - lo <= 1) {
    const auto c0 = sample(st[lo], shade), c1 = sample(st[hi], shade);
    const float span = st[hi].offset - st[lo].offset;
    append_number(out, st[lo].offset);
    out += " sub ";
    for (int k = 0; k < c0.n; ++k) {
      const float a = c0.at(k), b = c1.at(k);
      const float slope = span > 0 ? (b - a) / span : 0.0f;
      const bool last = k + 1 == c0.n;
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
  ps_stops(out, st, lo, mid, sample, shade);
  out += "} {";
  ps_stops(out, st, mid, hi, sample, shade);
  out += "} ifelse ";
}

std::string sweep_program(const Gradient& g, const StopList& list, Sample sample,
                          const Shade& shade) {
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
  ps_stops(out, list.stops, 0, list.stops.size() - 1, sample, shade);
  out += "}";
  return out;
}

constexpr float kSweepExtent = 32000;

// The compact bytes of an axial or radial shading's dictionary, written as `serialize`
// would write its object, with the same limits checked in the same order.
void append_axial_shading(std::string& out, const Gradient& g, const StopList& list, Sample sample,
                          const Shade& shade, Ref space, Limits& limits, Limits& function_limits) {
  const bool linear = g.kind == Gradient::Kind::Linear;
  limits.dict(6);
  std::string numbers;
  char ref[24];
  const auto [ref_end, ec] = std::to_chars(ref, ref + sizeof ref, space.num);
  Chunked w(out);
  w.put("<</ColorSpace ");
  w.put(std::string_view(ref, static_cast<std::size_t>(ref_end - ref)));
  w.put(g.anti_alias ? " 0 R/AntiAlias true" : " 0 R/AntiAlias false");
  w.put(linear ? "/ShadingType 2/Coords [" : "/ShadingType 3/Coords [");
  const float linear_coords[] = {g.start.x, g.start.y, g.end.x, g.end.y};
  const float radial_coords[] = {g.focal.x, g.focal.y, std::max(0.0f, g.focal_radius),
                                 g.end.x,   g.end.y,   std::max(0.0f, g.radius)};
  const std::span<const float> coords =
      linear ? std::span<const float>(linear_coords) : std::span<const float>(radial_coords);
  limits.array(coords.size());
  for (std::size_t i = 0; i < coords.size(); ++i) {
    if (i > 0) numbers += ' ';
    limits.number(coords[i]);
    append_number(numbers, coords[i]);
  }
  w.put(numbers);
  w.put("]/Function ");
  append_stitching(w, list, sample, shade, function_limits);
  limits.array(2);
  w.put("/Extend [true true]>>");
}

Ref write_shading(Document::Impl& doc, const Gradient& g, const StopList& list, Sample sample,
                  const Shade& shade, Ref space) {
  auto& file = doc.file;
  const Ref shading = file.alloc();
  // The function's limits are checked apart and counted after the dictionary's own:
  // its bytes come before the dictionary is written, its checks as if they came after.
  Limits function_limits{file.limits().check, std::nullopt};
  if (!file.readable() && g.kind != Gradient::Kind::Sweep) {
    // Straight to bytes: the function is most of them, and as an object it would be
    // written to a string of its own first.
    std::string& out = doc.shading_bytes;
    out.clear();
    append_axial_shading(out, g, list, sample, shade, space, file.limits(), function_limits);
    file.write_serialized(shading, out);
    if (function_limits.exceeded && !file.limits().exceeded)
      file.limits().exceeded = function_limits.exceeded;
    return shading;
  }
  const int n = component_count(shade.space);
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
      d.emplace_back("Function", stitching(list, sample, shade));
      d.emplace_back("Extend", Array{true, true});
      break;
    case Gradient::Kind::Radial:
      d.emplace_back("ShadingType", 3);
      d.emplace_back("Coords", Array{g.focal.x, g.focal.y, std::max(0.0f, g.focal_radius), g.end.x,
                                     g.end.y, std::max(0.0f, g.radius)});
      d.emplace_back("Function", stitching(list, sample, shade));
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
          sweep_program(g, list, sample, shade), StreamData::Content);
      d.emplace_back("ShadingType", 1);
      d.emplace_back("Domain", Array{-kSweepExtent, kSweepExtent, -kSweepExtent, kSweepExtent});
      d.emplace_back("Matrix", Array{1, 0, 0, 1, g.start.x, g.start.y});
      d.emplace_back("Function", function);
      break;
    }
  }
  file.write(shading, std::move(d));
  if (function_limits.exceeded && !file.limits().exceeded)
    file.limits().exceeded = function_limits.exceeded;
  return shading;
}

Array matrix(const Transform& t) { return Array{t.sx, t.ky, t.kx, t.sy, t.tx, t.ty}; }

}  // namespace

const std::string& srgb_profile() {
  static const std::string profile = save_profile(cmsCreate_sRGBProfile());
  return profile;
}

const std::string& srgb_profile_deflated() {
  static const std::string deflated = deflate_once(srgb_profile());
  return deflated;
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

const std::string& gray_profile_deflated() {
  static const std::string deflated = deflate_once(gray_profile());
  return deflated;
}

void append_matrix(std::string& out, const Transform& t, Limits& limits) {
  for (float v : {t.sx, t.ky, t.kx, t.sy, t.tx, t.ty}) {
    limits.number(v);
    append_number(out, v);
    out += ' ';
  }
  out.pop_back();
}

// The stops of `g` in the space its shading is written in: without a CMYK profile, CMYK
// is shaded as its sRGB equivalent.
StopList shading_stops(Document::Impl& doc, const Gradient& g) {
  StopList list = normalise(g.stops);
  if (list.space.space == Color::Space::Cmyk && !doc.has_cmyk_profile())
    list.space = Color::rgb(0, 0, 0);
  return list;
}

Ref write_plain_shading(Document::Impl& doc, const Gradient& g) {
  const StopList list = shading_stops(doc, g);
  const Ref space = doc.color_space_of(list.space).second;
  return write_shading(doc, g, list, stop_color, Shade{&doc, list.space.space}, space);
}

GradientPaint write_gradient(Document::Impl& doc, const Gradient& g, const Transform& ctm,
                             Rect bounds) {
  auto& file = doc.file;
  const StopList list = shading_stops(doc, g);
  const Ref space = doc.color_space_of(list.space).second;
  const Ref shading = write_shading(doc, g, list, stop_color, Shade{&doc, list.space.space}, space);
  const Ref pattern = file.alloc();
  file.write(pattern, Dict{{"Type", name("Pattern")},
                           {"PatternType", 2},
                           {"Shading", shading},
                           {"Matrix", matrix(g.transform.then(ctm))}});
  GradientPaint out{pattern, std::nullopt};
  if (!list.translucent) return out;
  // Stop opacities become a luminosity mask: the same geometry shaded in gray.
  const Ref gray = doc.color_space(Color::Space::Gray);
  const Ref mask_shading =
      write_shading(doc, g, list, stop_opacity, Shade{&doc, Color::Space::Gray}, gray);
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

namespace {

// Each ink takes its share of the light the black ink leaves.
std::array<std::uint8_t, 3> cmyk_without_profile(const std::array<std::uint8_t, 4>& ink) {
  const int white = 255 - ink[3];
  auto channel = [&](std::uint8_t v) {
    return static_cast<std::uint8_t>(((255 - v) * white + 127) / 255);
  };
  return {channel(ink[0]), channel(ink[1]), channel(ink[2])};
}

// The fallback a separation is drawn in where its ink is not to be had: grey, RGB or
// CMYK. A fallback that is itself a separation names no process colour: black.
Color process_fallback(const Colorant& c) {
  return c.fallback.space == Color::Space::Separation ? Color::gray(0) : c.fallback;
}

int process_count(Color::Space space) {
  return space == Color::Space::Gray ? 1 : space == Color::Space::Rgb ? 3 : 4;
}

// The fallback at a tint: mixed with the paper (white) in the fallback's own space, as
// the separation's tint function does.
Color tinted(const Colorant& colorant, std::uint8_t tint) {
  Color c = process_fallback(colorant);
  for (int i = 0; i < process_count(c.space); ++i) {
    const int v = c.c[i];
    c.c[i] = static_cast<std::uint8_t>(c.space == Color::Space::Cmyk
                                           ? (v * tint + 127) / 255
                                           : 255 - ((255 - v) * tint + 127) / 255);
  }
  return c;
}

// The components of the paper in a process space, and of a colour in it.
detail::Array paper(Color::Space space) {
  if (space == Color::Space::Cmyk) return detail::Array{0, 0, 0, 0};
  if (space == Color::Space::Gray) return detail::Array{1};
  return detail::Array{1, 1, 1};
}
detail::Array process_components(const Color& c) {
  detail::Array out;
  for (int i = 0; i < process_count(c.space); ++i)
    out.emplace_back(static_cast<float>(c.c[i]) / 255.0f);
  return out;
}

detail::Obj colorant_name(const Colorant& c) {
  switch (c.kind) {
    case Colorant::Kind::All:
      return detail::name("All");
    case Colorant::Kind::None:
      return detail::name("None");
    case Colorant::Kind::Named:
      break;
  }
  return detail::name(c.name);
}

}  // namespace

detail::Ref Document::Impl::color_space(Color::Space space) {
  if (space == Color::Space::Separation) space = Color::Space::Gray;
  // Without a CMYK profile, CMYK is drawn in sRGB (see to_srgb).
  if (space == Color::Space::Cmyk && !has_cmyk_profile()) space = Color::Space::Rgb;
  auto& slot = space == Color::Space::Gray ? gray : space == Color::Space::Cmyk ? cmyk : srgb;
  if (!slot) {
    if (space == Color::Space::Cmyk) {
      slot = icc_stream(settings.cmyk_profile, 4);
      return *slot;
    }
    const bool gray = space == Color::Space::Gray;
    const detail::Ref stream = file.alloc(), array = file.alloc();
    const int n = gray ? 1 : 3;
    const auto dict = [&] {
      return detail::Dict{{"N", n},
                          {"Alternate", detail::name(n == 1 ? "DeviceGray" : "DeviceRGB")}};
    };
    // Compressed once for the process: every export writes the same profile. (Empty
    // when zlib could not start: then compressed here as any stream.)
    const std::string& deflated =
        gray ? detail::gray_profile_deflated() : detail::srgb_profile_deflated();
    if (file.compress() && !deflated.empty()) {
      file.write_deflated(stream, dict(), deflated);
    } else {
      file.write_stream(stream, dict(), gray ? detail::gray_profile() : detail::srgb_profile(),
                        detail::StreamData::Binary);
    }
    file.write(array, detail::Array{detail::name("ICCBased"), stream});
    slot = array;
  }
  return *slot;
}

bool Document::Impl::has_cmyk_profile() {
  if (cmyk_profile_usable < 0)
    cmyk_profile_usable =
        settings.cmyk_profile && detail::icc_components(*settings.cmyk_profile) == 4 ? 1 : 0;
  return cmyk_profile_usable == 1;
}

std::pair<std::string, detail::Ref> Document::Impl::color_space_of(const Color& c) {
  switch (c.space) {
    case Color::Space::Gray:
      return {"Cg", color_space(Color::Space::Gray)};
    case Color::Space::Rgb:
      return {"Cs", color_space(Color::Space::Rgb)};
    case Color::Space::Cmyk:
      if (!has_cmyk_profile()) return {"Cs", color_space(Color::Space::Rgb)};
      return {"Ck", color_space(Color::Space::Cmyk)};
    case Color::Space::Separation:
      break;
  }
  if (!c.colorant) return {"Cg", color_space(Color::Space::Gray)};
  for (std::size_t i = 0; i < separations.size(); ++i)
    if (separations[i].first == *c.colorant)
      return {"Sp" + std::to_string(i), separations[i].second};
  Color alternate = process_fallback(*c.colorant);
  if (alternate.space == Color::Space::Cmyk && !has_cmyk_profile()) {
    const auto rgb = to_srgb(alternate);
    alternate = Color::rgb(rgb[0], rgb[1], rgb[2]);
  }
  const detail::Ref space = color_space(alternate.space);
  const detail::Ref array = file.alloc();
  // The tint function mixes the fallback with the paper: tint 0 is no ink at all.
  detail::Dict function{{"FunctionType", 2},
                        {"Domain", detail::Array{0, 1}},
                        {"C0", paper(alternate.space)},
                        {"C1", process_components(alternate)},
                        {"N", 1}};
  file.write(array, detail::Array{detail::name("Separation"), colorant_name(*c.colorant), space,
                                  std::move(function)});
  separations.emplace_back(*c.colorant, array);
  return {"Sp" + std::to_string(separations.size() - 1), array};
}

std::array<std::uint8_t, 3> Document::Impl::to_srgb(const Color& c) {
  switch (c.space) {
    case Color::Space::Gray:
      return {c.c[0], c.c[0], c.c[0]};
    case Color::Space::Rgb:
      return {c.c[0], c.c[1], c.c[2]};
    case Color::Space::Separation:
      if (!c.colorant) return {0, 0, 0};
      return to_srgb(tinted(*c.colorant, c.c[0]));
    case Color::Space::Cmyk:
      break;
  }
  if (!cmyk_to_srgb_made) {
    cmyk_to_srgb_made = true;
    if (has_cmyk_profile()) {
      const auto& data = *settings.cmyk_profile;
      cmsHPROFILE in =
          cmsOpenProfileFromMem(data.data(), static_cast<cmsUInt32Number>(data.size()));
      cmsHPROFILE out = cmsCreate_sRGBProfile();
      // The engine's own conversion of CMYK colours: the same options give the same bytes.
      if (in && out)
        cmyk_to_srgb = cmsCreateTransform(in, TYPE_CMYK_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL,
                                          cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
      if (in) cmsCloseProfile(in);
      if (out) cmsCloseProfile(out);
    }
  }
  if (!cmyk_to_srgb) return cmyk_without_profile(c.c);
  std::array<std::uint8_t, 3> rgb{};
  cmsDoTransform(static_cast<cmsHTRANSFORM>(cmyk_to_srgb), c.c.data(), rgb.data(), 1);
  return rgb;
}

namespace detail {

void free_cmyk_transform(void* t) {
  if (t) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t));
}

int icc_components(std::span<const std::uint8_t> profile) {
  if (profile.size() < 128 || profile.size() > (64u << 20)) return 0;
  cmsHPROFILE p =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  if (!p) return 0;
  const auto cs = cmsGetColorSpace(p);
  cmsCloseProfile(p);
  return cs == cmsSigGrayData ? 1 : cs == cmsSigRgbData ? 3 : cs == cmsSigCmykData ? 4 : 0;
}

}  // namespace detail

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
                   {"Alternate", detail::name(components == 1   ? "DeviceGray"
                                              : components == 4 ? "DeviceCMYK"
                                                                : "DeviceRGB")}},
      std::string_view(reinterpret_cast<const char*>(profile->data()), profile->size()),
      detail::StreamData::Binary);
  file.write(array, detail::Array{detail::name("ICCBased"), stream});
  icc_profiles.emplace(key, array);
  return array;
}

bool icc_matches(std::span<const std::uint8_t> profile, ImageColor space) {
  return detail::icc_components(profile) == (space == ImageColor::Gray ? 1 : 3);
}

}  // namespace morvane::pdfw
