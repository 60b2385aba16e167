// Filter primitives over premultiplied 8-bit RGBA buffers, in linearRGB or sRGB as each
// asks, and the filtered element drawn as one image whose alpha is its soft mask.

#include "filter.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <string_view>

#include "morvane/utils/hash.hpp"

namespace morvane::svgpdf {

namespace {

// ---- Colour spaces -------------------------------------------------------------------

struct Tables {
  std::array<std::uint8_t, 256> to_linear{}, to_srgb{};
  Tables() {
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      const double lin = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
      const double srgb = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
      to_linear[i] = static_cast<std::uint8_t>(std::lround(lin * 255));
      to_srgb[i] = static_cast<std::uint8_t>(std::lround(srgb * 255));
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

std::uint8_t clamp8(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

void to_space(Buffer& b, bool linear) {
  if (b.linear == linear) return;
  const auto& lut = linear ? tables().to_linear : tables().to_srgb;
  for (std::size_t i = 0; i + 3 < b.px.size(); i += 4) {
    const int a = b.px[i + 3];
    if (a == 0) continue;
    for (int c = 0; c < 3; ++c) {
      const int straight = std::min(255, (b.px[i + c] * 255 + a / 2) / a);
      b.px[i + c] = static_cast<std::uint8_t>((lut[straight] * a + 127) / 255);
    }
  }
  b.linear = linear;
}

// Unpremultiplied samples in 0..1 to one function and back.
template <class F>
void each_straight(Buffer& b, F&& f) {
  for (std::size_t i = 0; i + 3 < b.px.size(); i += 4) {
    const double a = b.px[i + 3] / 255.0;
    std::array<double, 4> v{0, 0, 0, a};
    if (a > 0)
      for (int c = 0; c < 3; ++c) v[c] = std::min(1.0, b.px[i + c] / 255.0 / a);
    f(v);
    const double na = std::clamp(v[3], 0.0, 1.0);
    for (int c = 0; c < 3; ++c) b.px[i + c] = clamp8(std::clamp(v[c], 0.0, 1.0) * na * 255);
    b.px[i + 3] = clamp8(na * 255);
  }
}

// ---- Attributes ------------------------------------------------------------------------

const std::string* attr(const svg::FilterPrimitive& p, std::string_view name) {
  for (const auto& [n, v] : p.attributes)
    if (n == name) return &v;
  return nullptr;
}

std::vector<double> numbers(std::string_view s, std::size_t at_most = 1 << 16) {
  std::vector<double> out;
  std::size_t i = 0;
  while (i < s.size() && out.size() < at_most) {
    while (i < s.size() &&
           (s[i] == ' ' || s[i] == ',' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
      ++i;
    if (i >= s.size()) break;
    double v = 0;
    const char* start = s.data() + i;
    if (*start == '+') ++start;
    auto [end, ec] = std::from_chars(start, s.data() + s.size(), v);
    if (ec != std::errc() || !std::isfinite(v)) break;
    out.push_back(v);
    i = static_cast<std::size_t>(end - s.data());
  }
  return out;
}

std::vector<double> numbers_of(const svg::FilterPrimitive& p, std::string_view name) {
  const auto* v = attr(p, name);
  return v ? numbers(*v) : std::vector<double>{};
}

double number_of(const svg::FilterPrimitive& p, std::string_view name, double fallback) {
  const auto v = numbers_of(p, name);
  return v.empty() ? fallback : v.front();
}

std::string_view word_of(const svg::FilterPrimitive& p, std::string_view name) {
  const auto* v = attr(p, name);
  if (v == nullptr) return {};
  std::string_view s = *v;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A #rrggbbaa colour (the tree's form) and an opacity as premultiplied RGBA.
std::array<std::uint8_t, 4> color_of(const svg::FilterPrimitive& p, std::string_view color,
                                     std::string_view opacity, bool linear) {
  std::array<int, 4> c{0, 0, 0, 255};
  if (const auto* v = attr(p, color); v != nullptr && v->size() == 9 && (*v)[0] == '#') {
    for (int k = 0; k < 4; ++k) {
      int x = 0;
      std::from_chars(v->data() + 1 + 2 * k, v->data() + 3 + 2 * k, x, 16);
      c[k] = x;
    }
  }
  double op = 1;
  if (const auto* v = attr(p, opacity)) {
    const auto n = numbers(*v, 1);
    if (!n.empty()) op = v->find('%') != std::string::npos ? n.front() / 100 : n.front();
  }
  const double a = std::clamp(op, 0.0, 1.0) * c[3] / 255.0;
  std::array<std::uint8_t, 4> out{};
  for (int k = 0; k < 3; ++k) {
    const int s = linear ? tables().to_linear[c[k]] : c[k];
    out[k] = clamp8(s * a);
  }
  out[3] = clamp8(a * 255);
  return out;
}

// ---- Primitives ------------------------------------------------------------------------

struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

void clear_outside(Buffer& b, const PixelRect& r) {
  for (int y = 0; y < b.height; ++y) {
    std::uint8_t* row = b.at(0, y);
    if (y < r.y0 || y >= r.y1) {
      std::memset(row, 0, static_cast<std::size_t>(b.width) * 4);
      continue;
    }
    std::memset(row, 0, static_cast<std::size_t>(r.x0) * 4);
    std::memset(row + static_cast<std::size_t>(r.x1) * 4, 0,
                static_cast<std::size_t>(b.width - r.x1) * 4);
  }
}

// One pass over `n` samples `stride` apart: a box of `lo + hi + 1` samples, or (for
// small deviations) a true Gaussian; outside the buffer is transparent.
struct Line {
  std::vector<std::int64_t> prefix;
  std::vector<std::uint8_t> copy;
  void box(std::uint8_t* v, int n, int stride, std::int64_t lo, std::int64_t hi) {
    prefix.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + v[static_cast<std::size_t>(i) * stride];
    const double d = static_cast<double>(lo + hi + 1);
    for (int i = 0; i < n; ++i) {
      const std::int64_t a = std::clamp<std::int64_t>(i - lo, 0, n);
      const std::int64_t b = std::clamp<std::int64_t>(i + hi + 1, 0, n);
      v[static_cast<std::size_t>(i) * stride] =
          static_cast<std::uint8_t>(std::lround((prefix[b] - prefix[a]) / d));
    }
  }
  void gauss(std::uint8_t* v, int n, int stride, const std::vector<double>& kernel) {
    copy.resize(n);
    for (int i = 0; i < n; ++i) copy[i] = v[static_cast<std::size_t>(i) * stride];
    const int r = static_cast<int>(kernel.size() / 2);
    for (int i = 0; i < n; ++i) {
      double sum = 0;
      for (int k = -r; k <= r; ++k) {
        const int j = i + k;
        if (j >= 0 && j < n) sum += copy[j] * kernel[k + r];
      }
      v[static_cast<std::size_t>(i) * stride] = clamp8(sum);
    }
  }
};

// Blurs along rows (`horizontal`) or columns with deviation `s` pixels.
void blur_axis(Buffer& b, double s, bool horizontal) {
  if (!(s > 0)) return;
  const int n = horizontal ? b.width : b.height;
  const int lines = horizontal ? b.height : b.width;
  const int stride = horizontal ? 4 : b.width * 4;
  Line line;
  std::vector<double> kernel;
  // Three boxes approximate the Gaussian well from a deviation of 2 on.
  const bool boxes = s >= 2;
  std::int64_t d = 0;
  if (boxes) {
    d = static_cast<std::int64_t>(
        std::floor(std::min(s, 1e15) * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
  } else {
    const int r = static_cast<int>(std::ceil(3 * s));
    double total = 0;
    for (int k = -r; k <= r; ++k) total += kernel.emplace_back(std::exp(-k * k / (2 * s * s)));
    for (auto& w : kernel) w /= total;
  }
  for (int l = 0; l < lines; ++l) {
    for (int c = 0; c < 4; ++c) {
      std::uint8_t* v = b.px.data() +
                        (horizontal ? static_cast<std::size_t>(l) * b.width * 4
                                    : static_cast<std::size_t>(l) * 4) +
                        c;
      if (!boxes) {
        line.gauss(v, n, stride, kernel);
      } else if (d % 2 == 1) {
        for (int k = 0; k < 3; ++k) line.box(v, n, stride, d / 2, d / 2);
      } else {
        line.box(v, n, stride, d / 2, d / 2 - 1);
        line.box(v, n, stride, d / 2 - 1, d / 2);
        line.box(v, n, stride, d / 2, d / 2);
      }
    }
  }
}

void blur(Buffer& b, double sx, double sy) {
  blur_axis(b, sx, true);
  blur_axis(b, sy, false);
}

Buffer offset(const Buffer& in, double dx, double dy) {
  Buffer out(in.width, in.height);
  out.linear = in.linear;
  const double lim = 1e9;
  const auto ox = static_cast<std::int64_t>(std::lround(std::clamp(dx, -lim, lim)));
  const auto oy = static_cast<std::int64_t>(std::lround(std::clamp(dy, -lim, lim)));
  for (int y = 0; y < in.height; ++y) {
    const std::int64_t sy = y - oy;
    if (sy < 0 || sy >= in.height) continue;
    const std::int64_t x0 = std::clamp<std::int64_t>(ox, 0, in.width);
    const std::int64_t x1 = std::clamp<std::int64_t>(in.width + ox, 0, in.width);
    if (x1 <= x0) continue;
    std::memcpy(out.at(static_cast<int>(x0), y),
                in.at(static_cast<int>(x0 - ox), static_cast<int>(sy)),
                static_cast<std::size_t>(x1 - x0) * 4);
  }
  return out;
}

void flood(Buffer& b, std::array<std::uint8_t, 4> c) {
  for (std::size_t i = 0; i + 3 < b.px.size(); i += 4) std::memcpy(&b.px[i], c.data(), 4);
}

// `a` over `b`, premultiplied, into `b`.
void over(const Buffer& a, Buffer& b) {
  for (std::size_t i = 0; i + 3 < b.px.size(); i += 4) {
    const int ia = 255 - a.px[i + 3];
    for (int c = 0; c < 4; ++c)
      b.px[i + c] =
          static_cast<std::uint8_t>(std::min(255, a.px[i + c] + (b.px[i + c] * ia + 127) / 255));
  }
}

void color_matrix(Buffer& b, const svg::FilterPrimitive& p) {
  const std::string_view type = word_of(p, "type");
  std::array<double, 20> m{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  const auto values = numbers_of(p, "values");
  if (type == "saturate") {
    const double s = std::max(0.0, values.empty() ? 1.0 : values.front());
    m = {0.213 + 0.787 * s,
         0.715 - 0.715 * s,
         0.072 - 0.072 * s,
         0,
         0,
         0.213 - 0.213 * s,
         0.715 + 0.285 * s,
         0.072 - 0.072 * s,
         0,
         0,
         0.213 - 0.213 * s,
         0.715 - 0.715 * s,
         0.072 + 0.928 * s,
         0,
         0,
         0,
         0,
         0,
         1,
         0};
  } else if (type == "hueRotate") {
    const double r = (values.empty() ? 0.0 : values.front()) * std::numbers::pi / 180;
    const double c = std::cos(r), s = std::sin(r);
    m = {0.213 + c * 0.787 - s * 0.213,
         0.715 - c * 0.715 - s * 0.715,
         0.072 - c * 0.072 + s * 0.928,
         0,
         0,
         0.213 - c * 0.213 + s * 0.143,
         0.715 + c * 0.285 + s * 0.140,
         0.072 - c * 0.072 - s * 0.283,
         0,
         0,
         0.213 - c * 0.213 - s * 0.787,
         0.715 - c * 0.715 + s * 0.715,
         0.072 + c * 0.928 + s * 0.072,
         0,
         0,
         0,
         0,
         0,
         1,
         0};
  } else if (type == "luminanceToAlpha") {
    m = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2125, 0.7154, 0.0721, 0, 0};
  } else if (values.size() == 20) {
    std::copy(values.begin(), values.end(), m.begin());
  }
  each_straight(b, [&](std::array<double, 4>& v) {
    std::array<double, 4> o{};
    for (int r = 0; r < 4; ++r)
      o[r] = m[r * 5] * v[0] + m[r * 5 + 1] * v[1] + m[r * 5 + 2] * v[2] + m[r * 5 + 3] * v[3] +
             m[r * 5 + 4];
    v = o;
  });
}

void component_transfer(Buffer& b, const svg::FilterPrimitive& p) {
  std::array<std::array<double, 256>, 4> lut{};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i) lut[c][i] = i / 255.0;
  static constexpr std::string_view kFuncs[] = {"feFuncR", "feFuncG", "feFuncB", "feFuncA"};
  for (const auto& f : p.children) {
    const auto* which = std::ranges::find(kFuncs, std::string_view(f.kind));
    if (which == std::end(kFuncs)) continue;
    auto& t = lut[which - std::begin(kFuncs)];
    const std::string_view type = word_of(f, "type");
    const auto table = numbers_of(f, "tableValues");
    const double slope = number_of(f, "slope", 1), intercept = number_of(f, "intercept", 0);
    const double amplitude = number_of(f, "amplitude", 1), exponent = number_of(f, "exponent", 1),
                 off = number_of(f, "offset", 0);
    for (int i = 0; i < 256; ++i) {
      const double x = i / 255.0;
      double y = x;
      if (type == "table" && !table.empty()) {
        const std::size_t n = table.size() - 1;
        if (n == 0) {
          y = table[0];
        } else {
          const auto k = std::min(n - 1, static_cast<std::size_t>(x * n));
          y = table[k] + (x * n - k) * (table[k + 1] - table[k]);
        }
      } else if (type == "discrete" && !table.empty()) {
        const std::size_t n = table.size();
        y = table[std::min(n - 1, static_cast<std::size_t>(x * n))];
      } else if (type == "linear") {
        y = slope * x + intercept;
      } else if (type == "gamma") {
        y = amplitude * std::pow(x, exponent) + off;
      }
      t[i] = std::isfinite(y) ? y : 0;
    }
  }
  each_straight(b, [&](std::array<double, 4>& v) {
    for (int c = 0; c < 4; ++c) v[c] = lut[c][clamp8(v[c] * 255)];
  });
}

void composite(const Buffer& a, Buffer& b, const svg::FilterPrimitive& p) {
  const std::string_view op = word_of(p, "operator");
  const double k1 = number_of(p, "k1", 0), k2 = number_of(p, "k2", 0), k3 = number_of(p, "k3", 0),
               k4 = number_of(p, "k4", 0);
  for (std::size_t i = 0; i + 3 < b.px.size(); i += 4) {
    const double aa = a.px[i + 3] / 255.0, ab = b.px[i + 3] / 255.0;
    std::array<double, 4> r{};
    for (int c = 0; c < 4; ++c) {
      const double ca = a.px[i + c] / 255.0, cb = b.px[i + c] / 255.0;
      if (op == "in")
        r[c] = ca * ab;
      else if (op == "out")
        r[c] = ca * (1 - ab);
      else if (op == "atop")
        r[c] = ca * ab + cb * (1 - aa);
      else if (op == "xor")
        r[c] = ca * (1 - ab) + cb * (1 - aa);
      else if (op == "lighter")
        r[c] = ca + cb;
      else if (op == "arithmetic")
        r[c] = k1 * ca * cb + k2 * ca + k3 * cb + k4;
      else
        r[c] = ca + cb * (1 - aa);
    }
    const double alpha = std::clamp(r[3], 0.0, 1.0);
    for (int c = 0; c < 3; ++c) b.px[i + c] = clamp8(std::clamp(r[c], 0.0, alpha) * 255);
    b.px[i + 3] = clamp8(alpha * 255);
  }
}

double lum(const std::array<double, 3>& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
std::array<double, 3> clip_color(std::array<double, 3> c) {
  const double l = lum(c);
  const double n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  for (auto& v : c) {
    if (n < 0 && l - n > 0) v = l + (v - l) * l / (l - n);
    if (x > 1 && x - l > 0) v = l + (v - l) * (1 - l) / (x - l);
  }
  return c;
}
std::array<double, 3> set_lum(std::array<double, 3> c, double l) {
  const double d = l - lum(c);
  for (auto& v : c) v += d;
  return clip_color(c);
}
double sat(const std::array<double, 3>& c) {
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}
std::array<double, 3> set_sat(std::array<double, 3> c, double s) {
  const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
  for (auto& v : c) v = mx > mn ? (v - mn) * s / (mx - mn) : 0;
  return c;
}

double separable(std::string_view mode, double cb, double cs) {
  auto hard = [](double b, double s) {
    return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1);
  };
  if (mode == "multiply") return cb * cs;
  if (mode == "screen") return cb + cs - cb * cs;
  if (mode == "overlay") return hard(cs, cb);
  if (mode == "darken") return std::min(cb, cs);
  if (mode == "lighten") return std::max(cb, cs);
  if (mode == "color-dodge") return cb == 0 ? 0 : cs >= 1 ? 1 : std::min(1.0, cb / (1 - cs));
  if (mode == "color-burn") return cb >= 1 ? 1 : cs <= 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs);
  if (mode == "hard-light") return hard(cb, cs);
  if (mode == "soft-light") {
    if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
    const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
    return cb + (2 * cs - 1) * (d - cb);
  }
  if (mode == "difference") return std::abs(cb - cs);
  if (mode == "exclusion") return cb + cs - 2 * cb * cs;
  return cs;
}

// `a` (the source, `in`) blended onto `b` (the backdrop, `in2`), into `b`.
void blend(const Buffer& a, Buffer& b, std::string_view mode) {
  const bool hsl = mode == "hue" || mode == "saturation" || mode == "color" || mode == "luminosity";
  for (std::size_t i = 0; i + 3 < b.px.size(); i += 4) {
    const double as = a.px[i + 3] / 255.0, ab = b.px[i + 3] / 255.0;
    std::array<double, 3> cs{}, cb{}, mixed{};
    for (int c = 0; c < 3; ++c) {
      cs[c] = as > 0 ? std::min(1.0, a.px[i + c] / 255.0 / as) : 0;
      cb[c] = ab > 0 ? std::min(1.0, b.px[i + c] / 255.0 / ab) : 0;
    }
    if (hsl) {
      if (mode == "hue")
        mixed = set_lum(set_sat(cs, sat(cb)), lum(cb));
      else if (mode == "saturation")
        mixed = set_lum(set_sat(cb, sat(cs)), lum(cb));
      else if (mode == "color")
        mixed = set_lum(cs, lum(cb));
      else
        mixed = set_lum(cb, lum(cs));
    } else {
      for (int c = 0; c < 3; ++c) mixed[c] = separable(mode, cb[c], cs[c]);
    }
    const double ar = as + ab - as * ab;
    for (int c = 0; c < 3; ++c) {
      const double v = (1 - ab) * as * cs[c] + (1 - as) * ab * cb[c] + as * ab * mixed[c];
      b.px[i + c] = clamp8(std::clamp(v, 0.0, ar) * 255);
    }
    b.px[i + 3] = clamp8(ar * 255);
  }
}

Buffer alpha_of(const Buffer& b) {
  Buffer out(b.width, b.height);
  out.linear = b.linear;
  for (std::size_t i = 3; i < b.px.size(); i += 4) out.px[i] = b.px[i];
  return out;
}

// ---- Morphology, tiles, convolution, displacement, turbulence --------------------------

// The greatest (dilate) or least (erode) sample within `r` along a line, by a window
// that slides in one pass whatever the radius.
void extreme_axis(Buffer& b, std::int64_t r, bool horizontal, bool dilate) {
  if (r <= 0) return;
  const int n = horizontal ? b.width : b.height;
  const int lines = horizontal ? b.height : b.width;
  const std::size_t stride = horizontal ? 4 : static_cast<std::size_t>(b.width) * 4;
  std::vector<std::uint8_t> copy(n);
  std::vector<int> window(n);
  for (int l = 0; l < lines; ++l) {
    for (int c = 0; c < 4; ++c) {
      std::uint8_t* v = b.px.data() +
                        (horizontal ? static_cast<std::size_t>(l) * b.width * 4
                                    : static_cast<std::size_t>(l) * 4) +
                        c;
      for (int i = 0; i < n; ++i) copy[i] = v[i * stride];
      int head = 0, tail = 0;  // the window's candidates, best first
      int next = 0;
      for (int i = 0; i < n; ++i) {
        const std::int64_t last = std::min<std::int64_t>(n - 1, i + r);
        for (; next <= last; ++next) {
          while (tail > head && (dilate ? copy[window[tail - 1]] <= copy[next]
                                        : copy[window[tail - 1]] >= copy[next]))
            --tail;
          window[tail++] = next;
        }
        while (window[head] < i - r) ++head;
        v[i * stride] = copy[window[head]];
      }
    }
  }
}

void tile(const Buffer& in, const PixelRect& cell, Buffer& out) {
  const int w = cell.x1 - cell.x0, h = cell.y1 - cell.y0;
  if (w <= 0 || h <= 0) return;
  for (int y = 0; y < out.height; ++y) {
    const int sy = cell.y0 + (((y - cell.y0) % h) + h) % h;
    for (int x = 0; x < out.width; ++x) {
      const int sx = cell.x0 + (((x - cell.x0) % w) + w) % w;
      std::memcpy(out.at(x, y), in.at(sx, sy), 4);
    }
  }
}

// Kernels past this many cells, or past the buffer's sides, leave the input as it is.
constexpr int kMaxKernelCells = 1024;

void convolve(Buffer& b, const svg::FilterPrimitive& p) {
  const auto order = numbers_of(p, "order");
  const double ox = order.empty() ? 3 : order[0], oy = order.size() > 1 ? order[1] : ox;
  if (!(ox >= 1) || !(oy >= 1) || ox != std::floor(ox) || oy != std::floor(oy) ||
      ox * oy > kMaxKernelCells || ox > b.width || oy > b.height)
    return;
  const int nx = static_cast<int>(ox), ny = static_cast<int>(oy);
  const auto kernel = numbers_of(p, "kernelMatrix");
  if (kernel.size() != static_cast<std::size_t>(nx) * ny) return;
  double divisor = number_of(p, "divisor", 0);
  if (divisor == 0) {
    for (const double k : kernel) divisor += k;
    if (divisor == 0) divisor = 1;
  }
  const double bias = number_of(p, "bias", 0);
  const int tx = static_cast<int>(number_of(p, "targetX", nx / 2));
  const int ty = static_cast<int>(number_of(p, "targetY", ny / 2));
  if (tx < 0 || tx >= nx || ty < 0 || ty >= ny) return;
  const std::string_view edge = word_of(p, "edgeMode");
  const bool preserve_alpha = word_of(p, "preserveAlpha") == "true";
  // With the alpha kept, the colours are convolved straight.
  Buffer in = b;
  if (preserve_alpha) {
    for (std::size_t i = 0; i + 3 < in.px.size(); i += 4) {
      const int a = in.px[i + 3];
      for (int c = 0; c < 3; ++c)
        in.px[i + c] =
            a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (in.px[i + c] * 255 + a / 2) / a));
    }
  }
  auto sample = [&](int x, int y, int c) -> double {
    if (edge == "wrap") {
      x = ((x % in.width) + in.width) % in.width;
      y = ((y % in.height) + in.height) % in.height;
    } else if (edge == "none") {
      if (x < 0 || y < 0 || x >= in.width || y >= in.height) return 0;
    } else {
      x = std::clamp(x, 0, in.width - 1);
      y = std::clamp(y, 0, in.height - 1);
    }
    return in.at(x, y)[c] / 255.0;
  };
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      std::array<double, 4> sum{};
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          // The kernel is turned by half a turn, as convolution asks.
          const double k = kernel[static_cast<std::size_t>(ny - 1 - j) * nx + (nx - 1 - i)];
          for (int c = 0; c < 4; ++c) sum[c] += k * sample(x - tx + i, y - ty + j, c);
        }
      std::uint8_t* o = b.at(x, y);
      const double a =
          preserve_alpha ? o[3] / 255.0 : std::clamp(sum[3] / divisor + bias, 0.0, 1.0);
      for (int c = 0; c < 3; ++c) {
        const double v = sum[c] / divisor;
        o[c] = clamp8((preserve_alpha ? std::clamp(v + bias, 0.0, 1.0) * a
                                      : std::clamp(v + bias * a, 0.0, a)) *
                      255);
      }
      o[3] = clamp8(a * 255);
    }
  }
}

int channel_of(std::string_view name) {
  return name == "R" ? 0 : name == "G" ? 1 : name == "B" ? 2 : 3;
}

// `in` displaced by the straight channels of `map`, `scale` pixels for the full range.
Buffer displace(const Buffer& in, const Buffer& map, double scale_x, double scale_y, int cx,
                int cy) {
  Buffer out(in.width, in.height);
  out.linear = in.linear;
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      const std::uint8_t* m = map.at(x, y);
      auto straight = [&](int c) {
        if (c == 3) return m[3] / 255.0;
        return m[3] == 0 ? 0.0 : std::min(1.0, m[c] / static_cast<double>(m[3]));
      };
      const double dx = scale_x * (straight(cx) - 0.5), dy = scale_y * (straight(cy) - 0.5);
      if (!std::isfinite(dx) || !std::isfinite(dy)) continue;
      const double fx = std::floor(x + dx + 0.5), fy = std::floor(y + dy + 0.5);
      if (fx < 0 || fy < 0 || fx >= in.width || fy >= in.height) continue;
      std::memcpy(out.at(x, y), in.at(static_cast<int>(fx), static_cast<int>(fy)), 4);
    }
  }
  return out;
}

// Perlin's turbulence as the filter formulas give it: lattice and gradients from the
// seed by the Park-Miller generator, octaves summed with or without their sign.
class Turbulence {
 public:
  explicit Turbulence(double seed_value) {
    std::int64_t seed = static_cast<std::int64_t>(
        std::clamp(seed_value < 0 ? -std::round(-seed_value) : std::round(seed_value), -2e9, 2e9));
    if (seed <= 0) seed = -(seed % (kRandM - 1)) + 1;
    if (seed > kRandM - 1) seed = kRandM - 1;
    int i = 0;
    for (int k = 0; k < 4; ++k) {
      for (i = 0; i < kB; ++i) {
        lattice_[i] = i;
        for (int j = 0; j < 2; ++j) {
          seed = random(seed);
          gradient_[k][i][j] = static_cast<double>((seed % (kB + kB)) - kB) / kB;
        }
        const double s = std::hypot(gradient_[k][i][0], gradient_[k][i][1]);
        if (s > 0) {
          gradient_[k][i][0] /= s;
          gradient_[k][i][1] /= s;
        }
      }
    }
    while (--i) {
      const int k = lattice_[i];
      seed = random(seed);
      const int j = static_cast<int>(seed % kB);
      lattice_[i] = lattice_[j];
      lattice_[j] = k;
    }
    for (i = 0; i < kB + 2; ++i) {
      lattice_[kB + i] = lattice_[i];
      for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 2; ++j) gradient_[k][kB + i][j] = gradient_[k][i][j];
    }
  }

  struct Stitch {
    int width = 0, height = 0, wrap_x = 0, wrap_y = 0;
  };

  double sum(int channel, double px, double py, double fx, double fy, int octaves, bool fractal,
             bool stitching, const svg::Rect& tile) const {
    Stitch st;
    Stitch* stitch = nullptr;
    if (stitching) {
      auto adjust = [](double f, double size) {
        if (f == 0 || !(size > 0)) return f;
        const double lo = std::floor(size * f) / size, hi = std::ceil(size * f) / size;
        return lo > 0 && f / lo < hi / f ? lo : hi;
      };
      fx = adjust(fx, tile.width());
      fy = adjust(fy, tile.height());
      stitch = &st;
      st.width = static_cast<int>(tile.width() * fx + 0.5);
      st.wrap_x = static_cast<int>(tile.x0 * fx + kPerlinN + st.width);
      st.height = static_cast<int>(tile.height() * fy + 0.5);
      st.wrap_y = static_cast<int>(tile.y0 * fy + kPerlinN + st.height);
    }
    double total = 0, ratio = 1;
    double v[2] = {px * fx, py * fy};
    for (int o = 0; o < octaves; ++o) {
      const double n = noise(channel, v, stitch);
      total += (fractal ? n : std::abs(n)) / ratio;
      v[0] *= 2;
      v[1] *= 2;
      ratio *= 2;
      if (stitch) {
        st.width *= 2;
        st.wrap_x = 2 * st.wrap_x - kPerlinN;
        st.height *= 2;
        st.wrap_y = 2 * st.wrap_y - kPerlinN;
      }
    }
    return total;
  }

 private:
  static constexpr int kB = 0x100, kBM = 0xff, kPerlinN = 0x1000;
  static constexpr std::int64_t kRandM = 2147483647, kRandA = 16807, kRandQ = 127773, kRandR = 2836;
  static std::int64_t random(std::int64_t seed) {
    std::int64_t r = kRandA * (seed % kRandQ) - kRandR * (seed / kRandQ);
    if (r <= 0) r += kRandM;
    return r;
  }

  double noise(int channel, const double v[2], const Stitch* stitch) const {
    auto setup = [](double c, int& b0, int& b1, double& r0, double& r1) {
      // Far coordinates wrap like the lattice does; the fraction is what shows.
      const double t = std::fmod(c, 65536.0 * kB) + kPerlinN;
      const auto it = static_cast<std::int64_t>(t);
      b0 = static_cast<int>(it & kBM);
      b1 = (b0 + 1) & kBM;
      r0 = t - static_cast<double>(it);
      r1 = r0 - 1;
      return it;
    };
    int bx0, bx1, by0, by1;
    double rx0, rx1, ry0, ry1;
    const auto ix = setup(v[0], bx0, bx1, rx0, rx1);
    const auto iy = setup(v[1], by0, by1, ry0, ry1);
    if (stitch) {
      // The stitch compares whole lattice indices, before they wrap to the table.
      std::int64_t x0 = ix, x1 = ix + 1, y0 = iy, y1 = iy + 1;
      if (x0 >= stitch->wrap_x) x0 -= stitch->width;
      if (x1 >= stitch->wrap_x) x1 -= stitch->width;
      if (y0 >= stitch->wrap_y) y0 -= stitch->height;
      if (y1 >= stitch->wrap_y) y1 -= stitch->height;
      bx0 = static_cast<int>(x0 & kBM);
      bx1 = static_cast<int>(x1 & kBM);
      by0 = static_cast<int>(y0 & kBM);
      by1 = static_cast<int>(y1 & kBM);
    }
    const int i = lattice_[bx0], j = lattice_[bx1];
    const int b00 = lattice_[i + by0], b10 = lattice_[j + by0], b01 = lattice_[i + by1],
              b11 = lattice_[j + by1];
    auto curve = [](double t) { return t * t * (3 - 2 * t); };
    auto lerp = [](double t, double a, double b) { return a + t * (b - a); };
    const double sx = curve(rx0), sy = curve(ry0);
    const auto& g = gradient_[channel];
    const double a = lerp(sx, rx0 * g[b00][0] + ry0 * g[b00][1], rx1 * g[b10][0] + ry0 * g[b10][1]);
    const double b = lerp(sx, rx0 * g[b01][0] + ry1 * g[b01][1], rx1 * g[b11][0] + ry1 * g[b11][1]);
    return lerp(sy, a, b);
  }

  std::array<int, kB + kB + 2> lattice_{};
  std::array<std::array<std::array<double, 2>, kB + kB + 2>, 4> gradient_{};
};

constexpr int kMaxOctaves = 10;

bool primitive_known(std::string_view kind) {
  static constexpr std::string_view kAll[] = {"feBlend",
                                              "feColorMatrix",
                                              "feComponentTransfer",
                                              "feComposite",
                                              "feConvolveMatrix",
                                              "feDiffuseLighting",
                                              "feDisplacementMap",
                                              "feDropShadow",
                                              "feFlood",
                                              "feGaussianBlur",
                                              "feImage",
                                              "feMerge",
                                              "feMorphology",
                                              "feOffset",
                                              "feSpecularLighting",
                                              "feTile",
                                              "feTurbulence"};
  return std::ranges::find(kAll, kind) != std::end(kAll);
}

bool primitive_built(std::string_view kind) {
  static constexpr std::string_view kBuilt[] = {
      "feBlend",          "feColorMatrix",     "feComponentTransfer", "feComposite",
      "feConvolveMatrix", "feDisplacementMap", "feDropShadow",        "feFlood",
      "feGaussianBlur",   "feMerge",           "feMorphology",        "feOffset",
      "feTile",           "feTurbulence",      "feDiffuseLighting",   "feSpecularLighting"};
  return std::ranges::find(kBuilt, kind) != std::end(kBuilt);
}

// Children that only ever sit inside a primitive; under the filter they do nothing.
bool primitive_part(std::string_view kind) {
  return kind == "feMergeNode" || kind.starts_with("feFunc") || kind == "feDistantLight" ||
         kind == "fePointLight" || kind == "feSpotLight";
}

bool plain_paint(const std::optional<svg::Fill>& f) {
  return !f || !std::holds_alternative<std::shared_ptr<const svg::Pattern>>(f->paint.v);
}
bool plain_paint(const std::optional<svg::Stroke>& s) {
  return !s || !std::holds_alternative<std::shared_ptr<const svg::Pattern>>(s->paint.v);
}

// Whether cairo here draws all the group shows: paths and text in colours and gradients.
bool rasterizable(const svg::Group& g, int depth) {
  if (depth > kMaxGroupDepth) return true;  // not drawn either way
  for (const auto& n : g.children) {
    if (const auto* sub = std::get_if<svg::Group>(&n.v)) {
      if (sub->mask || !sub->filters.empty() || !rasterizable(*sub, depth + 1)) return false;
    } else if (const auto* p = std::get_if<svg::Path>(&n.v)) {
      if (!plain_paint(p->fill) || !plain_paint(p->stroke)) return false;
    } else if (const auto* t = std::get_if<svg::Text>(&n.v)) {
      for (const auto& chunk : t->chunks)
        for (const auto& span : chunk.spans)
          if (!plain_paint(span.fill) || !plain_paint(span.stroke)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The boxes of the text a group shows, as its layout places them.
struct TextBox final : TextSink {
  svg::Transform t;
  svg::Rect box;
  void glyphs(const svg::TextSpan& span, const svg::Rect& chunk, const svg::Transform& place,
              pdfw::Point origin, std::span<const pdfw::Glyph> run, hb_font_t*, unsigned) override {
    const svg::Transform to = t.then_after(place);
    if (place.is_identity()) {
      for (const svg::Point q : {svg::Point{chunk.x0, chunk.y0}, svg::Point{chunk.x1, chunk.y1}})
        box.include(to.apply(q));
      return;
    }
    double advance = 0;
    for (const auto& g : run) advance += std::isfinite(g.x_advance) ? g.x_advance : 0;
    for (const svg::Point q : {svg::Point{origin.x, origin.y - span.font_size},
                               svg::Point{origin.x + advance, origin.y + span.font_size * 0.3}})
      box.include(to.apply(q));
  }
};

void text_boxes(Context& cx, const svg::Group& g, const svg::Transform& t, TextBox& sink,
                int depth) {
  if (depth > kMaxGroupDepth) return;
  for (const auto& n : g.children) {
    if (const auto* sub = std::get_if<svg::Group>(&n.v)) {
      text_boxes(cx, *sub, t.then_after(sub->transform), sink, depth + 1);
    } else if (const auto* text = std::get_if<svg::Text>(&n.v)) {
      sink.t = t;
      TextSink* outer = cx.text_sink;
      cx.text_sink = &sink;
      draw_text(cx, *text, cx.fonts, 1);
      cx.text_sink = outer;
    }
  }
}

struct Runner {
  const svg::Filter& f;
  Buffer source;
  svg::Rect region, bbox;
  double sx, sy;
  std::map<std::string, Buffer, std::less<>> results;
  std::map<std::string, PixelRect, std::less<>> rects;  // the subregion each result fills
  Buffer last;
  PixelRect last_rect;
  bool have_last = false;

  PixelRect whole() const { return {0, 0, source.width, source.height}; }

  PixelRect input_rect(std::string_view name) const {
    if (auto it = rects.find(name); it != rects.end() && results.contains(name)) return it->second;
    if (name.empty() || !results.contains(name)) {
      const bool standard = name == "SourceGraphic" || name == "SourceAlpha" ||
                            name == "BackgroundImage" || name == "BackgroundAlpha" ||
                            name == "FillPaint" || name == "StrokePaint";
      if (!standard && have_last) return last_rect;
    }
    return whole();
  }

  Buffer blank() const {
    Buffer b(source.width, source.height);
    return b;
  }

  Buffer input(std::string_view name, bool linear) const {
    Buffer b;
    if (name == "SourceGraphic") {
      b = source;
    } else if (name == "SourceAlpha") {
      b = alpha_of(source);
    } else if (name == "BackgroundImage" || name == "BackgroundAlpha" || name == "FillPaint" ||
               name == "StrokePaint") {
      b = blank();
    } else if (auto it = results.find(name); it != results.end()) {
      b = it->second;
    } else {
      b = have_last ? last : source;  // no name, or a name no primitive gave
    }
    to_space(b, linear);
    return b;
  }

  std::string_view in_name(const svg::FilterPrimitive& p, std::size_t k) const {
    return k < p.inputs.size() ? std::string_view(p.inputs[k]) : std::string_view();
  }

  // A length of the primitive's units in pixels along x or y.
  double length(double v, bool x) const {
    const bool obb = f.primitive_units == svg::Units::ObjectBoundingBox;
    const double unit = obb ? (x ? bbox.width() : bbox.height()) : 1;
    return v * unit * (x ? sx : sy);
  }

  // A light source's position in pixels (z in pixels above the surface).
  std::array<double, 3> light_at(double x, double y, double z) const {
    const bool obb = f.primitive_units == svg::Units::ObjectBoundingBox;
    const double ux = obb ? bbox.x0 + x * bbox.width() : x;
    const double uy = obb ? bbox.y0 + y * bbox.height() : y;
    const double uz = obb ? z * bbox.width() : z;
    return {(ux - region.x0) * sx, (uy - region.y0) * sy, uz * sx};
  }

  // The surface the alpha makes, lit by the primitive's one light diffusely or as
  // highlights.
  Buffer light(const Buffer& in, const svg::FilterPrimitive& p, bool specular, bool linear) const {
    Buffer out = blank();
    out.linear = linear;
    const svg::FilterPrimitive* source = nullptr;
    for (const auto& c : p.children)
      if (c.kind == "feDistantLight" || c.kind == "fePointLight" || c.kind == "feSpotLight") {
        source = &c;
        break;
      }
    if (source == nullptr) return out;
    const double surface = number_of(p, "surfaceScale", 1);
    const double k = number_of(p, specular ? "specularConstant" : "diffuseConstant", 1);
    const double exponent = std::clamp(number_of(p, "specularExponent", 1), 1.0, 128.0);
    std::array<double, 3> lc{1, 1, 1};
    if (attr(p, "lighting-color") != nullptr) {
      const auto c = color_of(p, "lighting-color", "", linear);
      lc = {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
    }
    const std::string_view kind = source->kind;
    std::array<double, 3> dir{0, 0, 1}, at{}, spot{};
    double cone = -2, spot_exp = 1;
    if (kind == "feDistantLight") {
      const double az = number_of(*source, "azimuth", 0) * std::numbers::pi / 180;
      const double el = number_of(*source, "elevation", 0) * std::numbers::pi / 180;
      dir = {std::cos(az) * std::cos(el), std::sin(az) * std::cos(el), std::sin(el)};
    } else {
      at = light_at(source->x.value_or(0), source->y.value_or(0), number_of(*source, "z", 0));
      if (kind == "feSpotLight") {
        const auto to =
            light_at(number_of(*source, "pointsAtX", 0), number_of(*source, "pointsAtY", 0),
                     number_of(*source, "pointsAtZ", 0));
        spot = {to[0] - at[0], to[1] - at[1], to[2] - at[2]};
        const double n = std::hypot(spot[0], spot[1], spot[2]);
        if (n > 0)
          for (auto& v : spot) v /= n;
        spot_exp = number_of(*source, "specularExponent", 1);
        if (attr(*source, "limitingConeAngle") != nullptr)
          cone = std::cos(number_of(*source, "limitingConeAngle", 90) * std::numbers::pi / 180);
      }
    }
    auto alpha = [&](int x, int y) {
      x = std::clamp(x, 0, in.width - 1);
      y = std::clamp(y, 0, in.height - 1);
      return in.at(x, y)[3] / 255.0;
    };
    for (int y = 0; y < in.height; ++y) {
      for (int x = 0; x < in.width; ++x) {
        const double nx = -surface / 4 *
                          ((alpha(x + 1, y - 1) + 2 * alpha(x + 1, y) + alpha(x + 1, y + 1)) -
                           (alpha(x - 1, y - 1) + 2 * alpha(x - 1, y) + alpha(x - 1, y + 1)));
        const double ny = -surface / 4 *
                          ((alpha(x - 1, y + 1) + 2 * alpha(x, y + 1) + alpha(x + 1, y + 1)) -
                           (alpha(x - 1, y - 1) + 2 * alpha(x, y - 1) + alpha(x + 1, y - 1)));
        const double nn = std::hypot(nx, ny, 1.0);
        const std::array<double, 3> normal{nx / nn, ny / nn, 1 / nn};
        std::array<double, 3> l = dir;
        double strength = 1;
        if (kind != "feDistantLight") {
          l = {at[0] - x, at[1] - y, at[2] - surface * alpha(x, y)};
          const double n = std::hypot(l[0], l[1], l[2]);
          if (n > 0)
            for (auto& v : l) v /= n;
          if (kind == "feSpotLight") {
            const double cosine = -(l[0] * spot[0] + l[1] * spot[1] + l[2] * spot[2]);
            strength = cosine < cone || cosine <= 0 ? 0 : std::pow(cosine, spot_exp);
          }
        }
        double factor = 0;
        if (specular) {
          const std::array<double, 3> h{l[0], l[1], l[2] + 1};
          const double n = std::hypot(h[0], h[1], h[2]);
          const double dot =
              n > 0 ? (normal[0] * h[0] + normal[1] * h[1] + normal[2] * h[2]) / n : 0;
          factor = k * std::pow(std::max(0.0, dot), exponent);
        } else {
          factor = k * std::max(0.0, normal[0] * l[0] + normal[1] * l[1] + normal[2] * l[2]);
        }
        std::uint8_t* o = out.at(x, y);
        double top = 0;
        for (int c = 0; c < 3; ++c) {
          const double v = std::clamp(factor * strength * lc[c], 0.0, 1.0);
          o[c] = clamp8(v * 255);
          top = std::max(top, v);
        }
        // Highlights are as opaque as their brightest channel.
        o[3] = specular ? clamp8(top * 255) : 255;
      }
    }
    return out;
  }

  PixelRect subregion(const svg::FilterPrimitive& p) const {
    const bool obb = f.primitive_units == svg::Units::ObjectBoundingBox;
    auto user = [&](const std::optional<double>& v, double fallback, double origin, double size) {
      if (!v) return fallback;
      return obb ? origin + *v * size : *v;
    };
    const double x = user(p.x, region.x0, bbox.x0, bbox.width());
    const double y = user(p.y, region.y0, bbox.y0, bbox.height());
    const double w = p.width ? (obb ? *p.width * bbox.width() : *p.width) : region.x1 - x;
    const double h = p.height ? (obb ? *p.height * bbox.height() : *p.height) : region.y1 - y;
    auto px = [](double v, int limit) {
      if (!std::isfinite(v)) return v > 0 ? limit : 0;
      return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    PixelRect r;
    r.x0 = px(std::floor((x - region.x0) * sx), source.width);
    r.y0 = px(std::floor((y - region.y0) * sy), source.height);
    r.x1 = std::max(r.x0, px(std::ceil((x + w - region.x0) * sx), source.width));
    r.y1 = std::max(r.y0, px(std::ceil((y + h - region.y0) * sy), source.height));
    return r;
  }

  Buffer apply(const svg::FilterPrimitive& p) {
    const bool linear = word_of(p, "color-interpolation-filters") != "sRGB";
    const std::string_view kind = p.kind;
    Buffer out;
    if (kind == "feFlood") {
      out = blank();
      out.linear = linear;
      flood(out, color_of(p, "flood-color", "flood-opacity", linear));
    } else if (kind == "feGaussianBlur" || kind == "feDropShadow") {
      const auto dev = numbers_of(p, "stdDeviation");
      const double fallback = kind == "feDropShadow" ? 2 : 0;
      const double dx = dev.empty() ? fallback : dev[0];
      const double dy = dev.size() > 1 ? dev[1] : dx;
      Buffer in = input(in_name(p, 0), linear);
      if (kind == "feGaussianBlur") {
        // A negative deviation, or none, leaves the input as it is.
        if (dx >= 0 && dy >= 0) blur(in, length(dx, true), length(dy, false));
        out = std::move(in);
      } else {
        Buffer shadow = alpha_of(in);
        if (dx >= 0 && dy >= 0) blur(shadow, length(dx, true), length(dy, false));
        shadow = offset(shadow, length(number_of(p, "dx", 2), true),
                        length(number_of(p, "dy", 2), false));
        Buffer color = blank();
        color.linear = linear;
        flood(color, color_of(p, "flood-color", "flood-opacity", linear));
        svg::FilterPrimitive in_op;
        in_op.attributes.emplace_back("operator", "in");
        composite(color, shadow, in_op);
        // `composite` wrote into its second buffer: the shadow is the coloured one now.
        over(in, shadow);
        shadow.linear = linear;
        out = std::move(shadow);
      }
    } else if (kind == "feOffset") {
      out = offset(input(in_name(p, 0), linear), length(number_of(p, "dx", 0), true),
                   length(number_of(p, "dy", 0), false));
    } else if (kind == "feColorMatrix") {
      out = input(in_name(p, 0), linear);
      color_matrix(out, p);
    } else if (kind == "feComponentTransfer") {
      out = input(in_name(p, 0), linear);
      component_transfer(out, p);
    } else if (kind == "feComposite" || kind == "feBlend") {
      const Buffer a = input(in_name(p, 0), linear);
      out = input(in_name(p, 1), linear);
      if (kind == "feComposite")
        composite(a, out, p);
      else
        blend(a, out, word_of(p, "mode"));
    } else if (kind == "feMorphology") {
      out = input(in_name(p, 0), linear);
      const auto radius = numbers_of(p, "radius");
      const double rx = radius.empty() ? 0 : radius[0], ry = radius.size() > 1 ? radius[1] : rx;
      // A radius of zero or less leaves the input as it is; past the buffer it is the
      // buffer.
      if (rx > 0 && ry > 0) {
        const bool dilate = word_of(p, "operator") == "dilate";
        auto px = [&](double v, bool x) {
          return static_cast<std::int64_t>(
              std::min(std::round(length(v, x)), static_cast<double>(kMaxFilterSide)));
        };
        extreme_axis(out, px(rx, true), true, dilate);
        extreme_axis(out, px(ry, false), false, dilate);
      }
    } else if (kind == "feTile") {
      const Buffer in = input(in_name(p, 0), linear);
      out = blank();
      out.linear = linear;
      tile(in, input_rect(in_name(p, 0)), out);
    } else if (kind == "feConvolveMatrix") {
      out = input(in_name(p, 0), linear);
      convolve(out, p);
    } else if (kind == "feDisplacementMap") {
      // The map is read in the primitive's space; the image is moved as it is.
      const Buffer map = input(in_name(p, 1), linear);
      Buffer image = input(in_name(p, 0), linear);
      const double scale = number_of(p, "scale", 0);
      out = displace(image, map, length(scale, true), length(scale, false),
                     channel_of(word_of(p, "xChannelSelector")),
                     channel_of(word_of(p, "yChannelSelector")));
    } else if (kind == "feTurbulence") {
      out = blank();
      out.linear = linear;
      const auto freq = numbers_of(p, "baseFrequency");
      const double fx = freq.empty() ? 0 : freq[0], fy = freq.size() > 1 ? freq[1] : fx;
      const double octaves_given = number_of(p, "numOctaves", 1);
      const int octaves = static_cast<int>(
          std::clamp(std::floor(octaves_given), 0.0, static_cast<double>(kMaxOctaves)));
      if (fx >= 0 && fy >= 0) {
        const Turbulence noise(number_of(p, "seed", 0));
        const bool fractal = word_of(p, "type") == "fractalNoise";
        const bool stitching = word_of(p, "stitchTiles") == "stitch";
        const PixelRect r = subregion(p);
        const bool obb = f.primitive_units == svg::Units::ObjectBoundingBox;
        // The tile is the primitive's subregion in its own units.
        auto to_units = [&](double ux, double uy) {
          if (!obb) return svg::Point{ux, uy};
          return svg::Point{(ux - bbox.x0) / bbox.width(), (uy - bbox.y0) / bbox.height()};
        };
        svg::Rect tile_box;
        tile_box.include(to_units(region.x0 + r.x0 / sx, region.y0 + r.y0 / sy));
        tile_box.include(to_units(region.x0 + r.x1 / sx, region.y0 + r.y1 / sy));
        for (int y = r.y0; y < r.y1; ++y) {
          for (int x = r.x0; x < r.x1; ++x) {
            const svg::Point at = to_units(region.x0 + (x + 0.5) / sx, region.y0 + (y + 0.5) / sy);
            std::array<double, 4> v{};
            for (int c = 0; c < 4; ++c) {
              const double n =
                  noise.sum(c, at.x, at.y, fx, fy, octaves, fractal, stitching, tile_box);
              v[c] = std::clamp(fractal ? (n * 255 + 255) / 2 : n * 255, 0.0, 255.0) / 255;
            }
            std::uint8_t* o = out.at(x, y);
            for (int c = 0; c < 3; ++c) o[c] = clamp8(v[c] * v[3] * 255);
            o[3] = clamp8(v[3] * 255);
          }
        }
      }
    } else if (kind == "feDiffuseLighting" || kind == "feSpecularLighting") {
      out = light(input(in_name(p, 0), linear), p, kind == "feSpecularLighting", linear);
    } else if (kind == "feMerge") {
      out = blank();
      out.linear = linear;
      for (const auto& node : p.children)
        if (node.kind == "feMergeNode") over(input(in_name(node, 0), linear), out);
    }
    last_rect = subregion(p);
    clear_outside(out, last_rect);
    return out;
  }
};

// How much a primitive costs a pixel, against a blur or an offset.
double weight(const svg::FilterPrimitive& p) {
  if (p.kind == "feTurbulence")
    return 4 * std::clamp(number_of(p, "numOctaves", 1), 1.0, static_cast<double>(kMaxOctaves));
  if (p.kind == "feDiffuseLighting" || p.kind == "feSpecularLighting") return 8;
  if (p.kind == "feConvolveMatrix") {
    const auto order = numbers_of(p, "order");
    const double ox = order.empty() ? 3 : order[0], oy = order.size() > 1 ? order[1] : ox;
    const double cells = ox * oy;
    return std::isfinite(cells) ? std::clamp(cells, 1.0, static_cast<double>(kMaxKernelCells)) : 1;
  }
  return 1;
}

}  // namespace

std::optional<Buffer> run_filter(const svg::Filter& f, Buffer source, const svg::Rect& region,
                                 const svg::Rect& bbox, double sx, double sy, bool& unsupported) {
  unsupported = false;
  for (const auto& p : f.primitives) {
    if (primitive_part(p.kind)) continue;
    if (!primitive_known(p.kind)) return std::nullopt;
    if (!primitive_built(p.kind)) unsupported = true;
  }
  if (unsupported) return std::nullopt;
  Runner r{f, std::move(source), region, bbox, sx, sy, {}, {}, {}, {}, false};
  // Results nothing reads later are let go as soon as they are read for the last time.
  std::map<std::string_view, std::size_t, std::less<>> last_read;
  for (std::size_t i = 0; i < f.primitives.size(); ++i) {
    for (const auto& name : f.primitives[i].inputs) last_read[name] = i;
    for (const auto& node : f.primitives[i].children)
      for (const auto& name : node.inputs) last_read[name] = i;
  }
  for (std::size_t i = 0; i < f.primitives.size(); ++i) {
    const auto& p = f.primitives[i];
    if (primitive_part(p.kind)) continue;
    r.last = r.apply(p);
    r.have_last = true;
    if (!p.result.empty()) {
      auto it = last_read.find(p.result);
      if (it != last_read.end() && it->second > i) {
        r.results.insert_or_assign(p.result, r.last);
        r.rects.insert_or_assign(p.result, r.last_rect);
      }
    }
    for (auto it = r.results.begin(); it != r.results.end();) {
      auto lr = last_read.find(it->first);
      it = lr == last_read.end() || lr->second <= i ? r.results.erase(it) : std::next(it);
    }
  }
  if (!r.have_last) return std::nullopt;
  to_space(r.last, false);
  return std::move(r.last);
}

Filtered draw_filtered(Context& cx, const svg::Group& g, double opacity) {
  const svg::Filter& f = *g.filters.front();
  if (g.filters.size() > 1) ++cx.report.approximated;  // the first filter alone
  for (const auto& p : f.primitives) {
    if (primitive_part(p.kind)) continue;
    if (!primitive_known(p.kind)) return Filtered::Nothing;
    if (!primitive_built(p.kind)) return Filtered::Unsupported;
  }
  if (f.primitives.empty() || !f.rect.valid) return Filtered::Nothing;
  // What cairo is not given here would be lost from the image: such an element is
  // drawn as it is.
  if (!rasterizable(g, 0)) return Filtered::Unsupported;
  svg::Rect bbox = bounds_of(g, {});
  TextBox texts;
  text_boxes(cx, g, {}, texts, 0);
  if (texts.box.valid) bbox.include(texts.box);
  const bool has_box = bbox.valid && bbox.width() > 0 && bbox.height() > 0;
  if (!has_box && (f.units == svg::Units::ObjectBoundingBox ||
                   f.primitive_units == svg::Units::ObjectBoundingBox))
    return Filtered::Nothing;
  svg::Rect region = f.rect;
  if (f.units == svg::Units::ObjectBoundingBox)
    region = {bbox.x0 + f.rect.x0 * bbox.width(), bbox.y0 + f.rect.y0 * bbox.height(),
              bbox.x0 + f.rect.x1 * bbox.width(), bbox.y0 + f.rect.y1 * bbox.height(), true};
  const double rw = region.width(), rh = region.height();
  if (!(rw > 0) || !(rh > 0) || !std::isfinite(rw) || !std::isfinite(rh) ||
      !std::isfinite(region.x0) || !std::isfinite(region.y0))
    return Filtered::Nothing;
  // Pixels a user unit: four a point of the page, fewer when the buffer would pass its
  // bounds.
  const svg::Transform page = cx.page.then_after(cx.ctm);
  const double ux = std::hypot(page.a, page.b), uy = std::hypot(page.c, page.d);
  if (!(ux > 0) || !(uy > 0) || !std::isfinite(ux) || !std::isfinite(uy)) return Filtered::Nothing;
  double scale = kFilterScale;
  const double want_w = rw * ux * scale, want_h = rh * uy * scale;
  scale *= std::min({1.0, kMaxFilterSide / want_w, kMaxFilterSide / want_h});
  double cost = 1;
  for (const auto& p : f.primitives) cost += weight(p);
  const double work = rw * ux * scale * rh * uy * scale * cost;
  if (work > kMaxFilterWork) scale *= std::sqrt(kMaxFilterWork / work);
  const int w = static_cast<int>(
      std::clamp(std::ceil(rw * ux * scale - 1e-9), 1.0, static_cast<double>(kMaxFilterSide)));
  const int h = static_cast<int>(
      std::clamp(std::ceil(rh * uy * scale - 1e-9), 1.0, static_cast<double>(kMaxFilterSide)));
  const double sx = w / rw, sy = h / rh;
  const svg::Transform to_pixels =
      svg::Transform::scale(sx, sy).then_after(svg::Transform::translate(-region.x0, -region.y0));
  Buffer source = rasterize(cx, g, to_pixels, w, h);
  bool unsupported = false;
  auto result =
      run_filter(f, std::move(source), region, has_box ? bbox : region, sx, sy, unsupported);
  if (!result) return unsupported ? Filtered::Unsupported : Filtered::Nothing;
  // The writer takes straight colour beside its alpha.
  const double fade = std::clamp(opacity, 0.0, 1.0);
  auto rgb = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(w) * h * 3);
  auto alpha = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(w) * h);
  bool any = false;
  for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i) {
    const std::uint8_t* px = &result->px[i * 4];
    const int a = px[3];
    for (int c = 0; c < 3; ++c)
      (*rgb)[i * 3 + c] =
          a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (px[c] * 255 + a / 2) / a));
    (*alpha)[i] = fade == 1 ? px[3] : clamp8(px[3] * fade);
    any = any || (*alpha)[i] != 0;
  }
  ++cx.report.filtered;
  if (!any) return Filtered::Drawn;
  utils::StableHasher hasher;
  hasher.write_str("svg filter");
  hasher.write_u32(static_cast<std::uint32_t>(w));
  hasher.write_u32(static_cast<std::uint32_t>(h));
  hasher.write(rgb->data(), rgb->size());
  hasher.write(alpha->data(), alpha->size());
  pdfw::RasterSource src;
  src.width = static_cast<std::uint32_t>(w);
  src.height = static_cast<std::uint32_t>(h);
  src.color = std::move(rgb);
  src.alpha = std::move(alpha);
  src.interpolate = false;  // interpolation is refused by the archival standards
  src.identity = hasher.finish128();
  auto image = pdfw::Image::raster(std::move(src));
  if (!image) {
    ++cx.report.skipped;
    return Filtered::Nothing;
  }
  auto& s = *cx.surface;
  s.push_transform(
      pdfw::Transform::translate(static_cast<float>(region.x0), static_cast<float>(region.y0)));
  s.draw_image(*image, {static_cast<float>(rw), static_cast<float>(rh)});
  s.pop_transform();
  return Filtered::Drawn;
}

}  // namespace morvane::svgpdf
