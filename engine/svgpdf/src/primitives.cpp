// Filter primitives over premultiplied 8-bit RGBA buffers: colour spaces, the
// primitives' attributes, and each primitive's pixels.

#include "primitives.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

namespace morvane::svgpdf::fe {

// ---- Colour spaces -------------------------------------------------------------------

struct Tables {
  // Lookups between 8-bit sRGB and 8-bit linear light, for straight samples, not premultiplied
  // ones. 128 becomes 55 and comes back as 128, but dark shades lose detail: 10 becomes 1 and
  // returns as 13, and 6 becomes 0. Needless round trips therefore cost quality.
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
  // Built on first use; C++ makes the initialisation of a local static happen once even with
  // several threads.
  static const Tables t;
  return t;
}

// Takes a sample already scaled to 0..255, not 0..1, and rounds to the nearest.
std::uint8_t clamp8(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// Converts in place and records the new space in the flag, so asking again for the same space does
// nothing.
void to_space(Buffer& b, bool linear) {
  if (b.linear == linear) return;
  const auto& lut = linear ? tables().to_linear : tables().to_srgb;
  for (std::size_t i = 0; i + 3 < b.px.size(); i += 4) {
    const int a = b.px[i + 3];
    // A transparent pixel has no colour to convert, and its alpha would be the divisor below.
    if (a == 0) continue;
    for (int c = 0; c < 3; ++c) {
      // The curve applies to straight colour, so alpha is divided out and multiplied back. A
      // sample of 64 at alpha 128 is 128 straight, 55 linear, and 28 when premultiplied again. The
      // limit of 255 keeps the table index in range if a colour exceeds its alpha.
      const int straight = std::min(255, (b.px[i + c] * 255 + a / 2) / a);
      b.px[i + c] = static_cast<std::uint8_t>((lut[straight] * a + 127) / 255);
    }
  }
  b.linear = linear;
}

// Unpremultiplied samples in 0..1 to one function and back.
template <class F>
void each_straight(Buffer& b, F&& f) {
  // `f` gets R, G, B and alpha and may change any of them, leaving 0..1 if it likes. Transparent
  // pixels are passed too, as black, because a matrix offset or an alpha function can make them
  // visible.
  for (std::size_t i = 0; i + 3 < b.px.size(); i += 4) {
    const double a = b.px[i + 3] / 255.0;
    std::array<double, 4> v{0, 0, 0, a};
    if (a > 0)
      for (int c = 0; c < 3; ++c) v[c] = std::min(1.0, b.px[i + c] / 255.0 / a);
    f(v);
    // Colours are premultiplied with the alpha `f` returned, not the old one, so they can't exceed
    // it.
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

// Reads numbers parted by spaces or commas and stops at the first thing that isn't a finite
// number, keeping those before it: "1 2 x 3" gives 1 and 2, and "50%" gives 50. `at_most` bounds
// the list whatever the text's length.
std::vector<double> numbers(std::string_view s, std::size_t at_most) {
  std::vector<double> out;
  std::size_t i = 0;
  while (i < s.size() && out.size() < at_most) {
    while (i < s.size() &&
           (s[i] == ' ' || s[i] == ',' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
      ++i;
    if (i >= s.size()) break;
    double v = 0;
    const char* start = s.data() + i;
    // from_chars accepts a minus sign but no plus, so the plus is skipped by hand.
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

// The fallback serves both an absent attribute and one that doesn't start with a number.
double number_of(const svg::FilterPrimitive& p, std::string_view name, double fallback) {
  const auto v = numbers_of(p, name);
  return v.empty() ? fallback : v.front();
}

// The view points into the attribute's own string, so `p` must outlive it. An absent attribute and
// a blank one both give an empty view, which the callers' comparisons treat as their default case.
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
  // Opaque black stands when the colour is absent or in another form.
  std::array<int, 4> c{0, 0, 0, 255};
  if (const auto* v = attr(p, color); v != nullptr && v->size() == 9 && (*v)[0] == '#') {
    for (int k = 0; k < 4; ++k) {
      int x = 0;
      // Reads two hex digits for each channel; a pair that can't be read leaves 0.
      std::from_chars(v->data() + 1 + 2 * k, v->data() + 3 + 2 * k, x, 16);
      c[k] = x;
    }
  }
  double op = 1;
  if (const auto* v = attr(p, opacity)) {
    const auto n = numbers(*v, 1);
    // "50%" and "0.5" both give 0.5. The value is clamped below, then multiplied with the colour's
    // own alpha: #ff000080 at 0.5 gives an alpha of about 0.251, stored as 64, and a red of 64.
    if (!n.empty()) op = v->find('%') != std::string::npos ? n.front() / 100 : n.front();
  }
  const double a = std::clamp(op, 0.0, 1.0) * c[3] / 255.0;
  std::array<std::uint8_t, 4> out{};
  for (int k = 0; k < 3; ++k) {
    // The conversion to linear comes before the multiplication by alpha, since the table expects
    // straight values.
    const int s = linear ? tables().to_linear[c[k]] : c[k];
    out[k] = clamp8(s * a);
  }
  out[3] = clamp8(a * 255);
  return out;
}

// ---- Primitives ------------------------------------------------------------------------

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
  // Averages samples i - lo to i + hi through running sums, so the cost doesn't depend on the
  // window's width. The sums are taken before any write, which makes working in place possible.
  void box(std::uint8_t* v, int n, int stride, std::int64_t lo, std::int64_t hi) {
    prefix.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + v[static_cast<std::size_t>(i) * stride];
    const double d = static_cast<double>(lo + hi + 1);
    for (int i = 0; i < n; ++i) {
      const std::int64_t a = std::clamp<std::int64_t>(i - lo, 0, n);
      const std::int64_t b = std::clamp<std::int64_t>(i + hi + 1, 0, n);
      // Divides by the full window even where it is cut at an end, so edges fade as if transparent
      // samples lay beyond. With lo = hi = 1, the samples 0 0 255 0 0 become 0 85 85 85 0.
      v[static_cast<std::size_t>(i) * stride] =
          static_cast<std::uint8_t>(std::lround((prefix[b] - prefix[a]) / d));
    }
  }
  void gauss(std::uint8_t* v, int n, int stride, const std::vector<double>& kernel) {
    copy.resize(n);
    // The source is copied because neighbours still to be computed need the old values, not the
    // blurred ones.
    for (int i = 0; i < n; ++i) copy[i] = v[static_cast<std::size_t>(i) * stride];
    // The kernel has an odd length with its middle weight at index `r`. Samples beyond the ends
    // are left out without rescaling the rest, giving the same fading edge as `box`.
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
  // A deviation of 0, a negative one or NaN leaves this axis as it is.
  if (!(s > 0)) return;
  const int n = horizontal ? b.width : b.height;
  const int lines = horizontal ? b.height : b.width;
  // The byte distance between neighbouring samples of one channel: one pixel along a row, one row
  // down a column. The loops below can then treat both directions alike.
  const int stride = horizontal ? 4 : b.width * 4;
  Line line;
  std::vector<double> kernel;
  // Three boxes approximate the Gaussian well from a deviation of 2 on.
  const bool boxes = s >= 2;
  std::int64_t d = 0;
  if (boxes) {
    // The box width for a given deviation: 2 gives floor(3.76 + 0.5) = 4, and 2.5 gives 5. The
    // upper limit keeps even an infinite deviation within the 64-bit integer.
    d = static_cast<std::int64_t>(
        std::floor(std::min(s, 1e15) * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
  } else {
    // Three deviations to either side hold nearly the whole curve; a deviation of 1 gives 7
    // weights. They are then divided by their sum so that flat areas keep their brightness.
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
        // An even box can't be centred on a sample. The first leans half a sample one way and the
        // second half a sample the other, which cancels out, and the third is one sample wider and
        // centred. For d = 4 the windows hold 4, 4 and 5 samples; using the same lean twice would
        // shift the image.
        line.box(v, n, stride, d / 2, d / 2 - 1);
        line.box(v, n, stride, d / 2 - 1, d / 2);
        line.box(v, n, stride, d / 2, d / 2);
      }
    }
  }
}

// A Gaussian separates into its axes, so two line passes replace one over an area. The deviations
// may differ, and a 0 skips that direction.
void blur(Buffer& b, double sx, double sy) {
  blur_axis(b, sx, true);
  blur_axis(b, sy, false);
}

// Moves by whole pixels, rounding the distance. Pixels that leave the buffer are lost, and those
// uncovered keep what a new Buffer holds.
Buffer offset(const Buffer& in, double dx, double dy) {
  Buffer out(in.width, in.height);
  out.linear = in.linear;
  const double lim = 1e9;
  const auto ox = static_cast<std::int64_t>(std::lround(std::clamp(dx, -lim, lim)));
  const auto oy = static_cast<std::int64_t>(std::lround(std::clamp(dy, -lim, lim)));
  for (int y = 0; y < in.height; ++y) {
    const std::int64_t sy = y - oy;
    if (sy < 0 || sy >= in.height) continue;
    // The span of target columns that have a source. In a width of 10, a shift of 3 fills columns
    // 3 to 9 from 0 to 6, and a shift of -3 fills 0 to 6 from 3 to 9. A shift beyond the width
    // leaves an empty span, which is skipped before the copy.
    const std::int64_t x0 = std::clamp<std::int64_t>(ox, 0, in.width);
    const std::int64_t x1 = std::clamp<std::int64_t>(in.width + ox, 0, in.width);
    if (x1 <= x0) continue;
    std::memcpy(out.at(static_cast<int>(x0), y),
                in.at(static_cast<int>(x0 - ox), static_cast<int>(sy)),
                static_cast<std::size_t>(x1 - x0) * 4);
  }
  return out;
}

// `c` must already be premultiplied and in the buffer's colour space, as `color_of` returns it
// when told the same `linear`.
void flood(Buffer& b, std::array<std::uint8_t, 4> c) {
  for (std::size_t i = 0; i + 3 < b.px.size(); i += 4) std::memcpy(&b.px[i], c.data(), 4);
}

// `a` over `b`, premultiplied, into `b`.
void over(const Buffer& a, Buffer& b) {
  // Both buffers must have the same size and colour space: the loop runs over `b` and reads `a` at
  // the same index. The limit of 255 stops a rounded sum from wrapping round.
  for (std::size_t i = 0; i + 3 < b.px.size(); i += 4) {
    const int ia = 255 - a.px[i + 3];
    for (int c = 0; c < 4; ++c)
      b.px[i + c] =
          static_cast<std::uint8_t>(std::min(255, a.px[i + c] + (b.px[i + c] * ia + 127) / 255));
  }
}

void color_matrix(Buffer& b, const svg::FilterPrimitive& p) {
  const std::string_view type = word_of(p, "type");
  // Four rows for R, G, B and alpha, with five columns: the four inputs and an offset in 0..1.
  // This identity stays in force if the values can't be used.
  std::array<double, 20> m{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  const auto values = numbers_of(p, "values");
  if (type == "saturate") {
    // 1 gives the identity, and 0 gives three equal rows, so the result is grey. Values above 1
    // oversaturate, with the overshoot clamped when the pixel is written.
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
    // The angle is in degrees. At 0 the cosine is 1 and the sine 0, which reduces the rows below
    // to the identity.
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
    // The colour rows are zero, so the result is black with the luminance as its alpha. The
    // input's alpha isn't used.
    m = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2125, 0.7154, 0.0721, 0, 0};
  } else if (values.size() == 20) {
    // Reached by any other type, including an absent one. A list that hasn't exactly 20 numbers
    // leaves the identity in place.
    std::copy(values.begin(), values.end(), m.begin());
  }
  // The rows are computed into `o` because each needs the old values of all four channels.
  each_straight(b, [&](std::array<double, 4>& v) {
    std::array<double, 4> o{};
    for (int r = 0; r < 4; ++r)
      o[r] = m[r * 5] * v[0] + m[r * 5 + 1] * v[1] + m[r * 5 + 2] * v[2] + m[r * 5 + 3] * v[3] +
             m[r * 5 + 4];
    v = o;
  });
}

void component_transfer(Buffer& b, const svg::FilterPrimitive& p) {
  // One table for each channel, starting as the identity, so channels without a function pass
  // unchanged. If a function is given twice for a channel, the later one replaces the earlier.
  std::array<std::array<double, 256>, 4> lut{};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i) lut[c][i] = i / 255.0;
  // The order must match the R, G, B, A order of a pixel, since the position found here becomes
  // the channel's index.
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
          // `n` counts the segments between the values. At x = 1 the product equals n, so the
          // index is held to the last segment and its end value is reached. For the table 0 1 0, x
          // = 0.25 gives 0.5 and x = 1 gives 0.
          const auto k = std::min(n - 1, static_cast<std::size_t>(x * n));
          y = table[k] + (x * n - k) * (table[k + 1] - table[k]);
        }
      } else if (type == "discrete" && !table.empty()) {
        const std::size_t n = table.size();
        // Here `n` counts the values, which act as equal steps: with two values the second starts
        // at x = 0.5. At x = 1 the index would be one past the end without the limit.
        y = table[std::min(n - 1, static_cast<std::size_t>(x * n))];
      } else if (type == "linear") {
        y = slope * x + intercept;
      } else if (type == "gamma") {
        y = amplitude * std::pow(x, exponent) + off;
      }
      // A result that isn't finite is stored as 0, so that no NaN reaches the rounding to bytes.
      // Finite values may lie outside 0..1 here; `each_straight` clamps them.
      t[i] = std::isfinite(y) ? y : 0;
    }
  }
  each_straight(b, [&](std::array<double, 4>& v) {
    // Straight samples are rounded to a byte to index the 256 entries, alpha included.
    for (int c = 0; c < 4; ++c) v[c] = lut[c][clamp8(v[c] * 255)];
  });
}

// `a` is the first input and `b` the second, which is overwritten with the result. Both are
// premultiplied and must match in size. An unknown or absent operator draws `a` over `b`.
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
    // Arithmetic can push values outside the range or a colour above its alpha, so alpha is
    // settled first and the colours are held to it. With just k4 = 0.5, the four channels come out
    // as 128.
    const double alpha = std::clamp(r[3], 0.0, 1.0);
    for (int c = 0; c < 3; ++c) b.px[i + c] = clamp8(std::clamp(r[c], 0.0, alpha) * 255);
    b.px[i + 3] = clamp8(alpha * 255);
  }
}

double lum(const std::array<double, 3>& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
// Brings a colour back into 0..1 by drawing its channels towards the luminance, which stays the
// same. For 1.2 0.4 0.4 the luminance is 0.64, and the result is 1 with two channels of about
// 0.486. The extremes are taken before the loop so that the channels share one factor.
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
  // Adding one amount to the three channels shifts the luminance by that amount, since the weights
  // add up to 1. `clip_color` then repairs channels pushed out of range.
  const double d = l - lum(c);
  for (auto& v : c) v += d;
  return clip_color(c);
}
double sat(const std::array<double, 3>& c) {
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}
std::array<double, 3> set_sat(std::array<double, 3> c, double s) {
  const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
  // Stretches the channels so that the least becomes 0 and the greatest `s`, keeping the middle
  // one's relative place: 0.2 0.5 0.8 with s = 0.3 gives 0, 0.15 and 0.3. A grey has no spread to
  // stretch, so it becomes black and the division is avoided; `set_lum` restores its lightness.
  for (auto& v : c) v = mx > mn ? (v - mn) * s / (mx - mn) : 0;
  return c;
}

// One channel of the backdrop `cb` and the source `cs`, both straight and in 0..1. An unknown mode
// returns the source, which is the normal mode.
double separable(std::string_view mode, double cb, double cs) {
  auto hard = [](double b, double s) {
    return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1);
  };
  if (mode == "multiply") return cb * cs;
  if (mode == "screen") return cb + cs - cb * cs;
  // Overlay is hard light with the layers exchanged: the backdrop decides between multiplying and
  // screening.
  if (mode == "overlay") return hard(cs, cb);
  if (mode == "darken") return std::min(cb, cs);
  if (mode == "lighten") return std::max(cb, cs);
  // The order of the tests settles the corners where the division would fail: a black backdrop
  // stays black even under a full source. Burn mirrors this, with a white backdrop staying white
  // even under a black source.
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
      // Blend functions work on straight colours. For a transparent pixel 0 will do, because its
      // colour has no weight in the sum below.
      cs[c] = as > 0 ? std::min(1.0, a.px[i + c] / 255.0 / as) : 0;
      cb[c] = ab > 0 ? std::min(1.0, b.px[i + c] / 255.0 / ab) : 0;
    }
    if (hsl) {
      // These modes mix the three channels together, so they can't go through `separable`. Hue
      // takes the source's hue with the backdrop's saturation and luminance; the others swap which
      // layer supplies which part.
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
    // The combined coverage: two alphas of 0.5 give 0.75.
    const double ar = as + ab - as * ab;
    for (int c = 0; c < 3; ++c) {
      // Three areas add up: source alone, backdrop alone, and the overlap, where the blended
      // colour counts. At alphas of 0.5 each has a weight of 0.25. The result is premultiplied and
      // held to `ar`.
      const double v = (1 - ab) * as * cs[c] + (1 - as) * ab * cb[c] + as * ab * mixed[c];
      b.px[i + c] = clamp8(std::clamp(v, 0.0, ar) * 255);
    }
    b.px[i + 3] = clamp8(ar * 255);
  }
}

// Copies alpha alone and relies on a new Buffer being zeroed for the black colour.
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
  // An index enters the window once, so `n` places are enough and `tail` can't run past the end.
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
        // The window is cut at the buffer's ends, so missing neighbours don't count as
        // transparent. The index is widened to 64 bits before a possibly large radius is added.
        const std::int64_t last = std::min<std::int64_t>(n - 1, i + r);
        for (; next <= last; ++next) {
          // An older candidate that is no better than the new sample leaves the window earlier and
          // so can't win again. Dropping it keeps the best at `head`. Eroding 5 1 4 2 with a
          // radius of 1 gives 1 1 1 2.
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

// Repeats the pixels of `cell` over the whole of `out`, aligned to the cell's own position. The
// cell must lie within `in`; an empty one leaves `out` untouched.
void tile(const Buffer& in, const PixelRect& cell, Buffer& out) {
  const int w = cell.x1 - cell.x0, h = cell.y1 - cell.y0;
  if (w <= 0 || h <= 0) return;
  for (int y = 0; y < out.height; ++y) {
    const int sy = cell.y0 + (((y - cell.y0) % h) + h) % h;
    for (int x = 0; x < out.width; ++x) {
      // The remainder of a negative number is negative in C++, so `w` is added and the remainder
      // taken again. For a cell starting at 4 with a width of 3, x = 0 gives -1, then 2, and reads
      // column 6.
      const int sx = cell.x0 + (((x - cell.x0) % w) + w) % w;
      std::memcpy(out.at(x, y), in.at(sx, sy), 4);
    }
  }
}

void convolve(Buffer& b, const svg::FilterPrimitive& p) {
  const auto order = numbers_of(p, "order");
  // One number means a square kernel. Where an attribute can't be used, the function returns with
  // `b` unchanged.
  const double ox = order.empty() ? 3 : order[0], oy = order.size() > 1 ? order[1] : ox;
  if (!(ox >= 1) || !(oy >= 1) || ox != std::floor(ox) || oy != std::floor(oy) ||
      ox * oy > kMaxKernelCells || ox > b.width || oy > b.height)
    return;
  const int nx = static_cast<int>(ox), ny = static_cast<int>(oy);
  const auto kernel = numbers_of(p, "kernelMatrix");
  // The matrix must have exactly one number for each cell, since the loops below index it without
  // further checks.
  if (kernel.size() != static_cast<std::size_t>(nx) * ny) return;
  double divisor = number_of(p, "divisor", 0);
  // An absent or zero divisor becomes the kernel's sum, which keeps flat areas at their
  // brightness. Kernels that add up to 0, such as edge detectors, get 1 instead.
  if (divisor == 0) {
    for (const double k : kernel) divisor += k;
    if (divisor == 0) divisor = 1;
  }
  const double bias = number_of(p, "bias", 0);
  const int tx = static_cast<int>(number_of(p, "targetX", nx / 2));
  const int ty = static_cast<int>(number_of(p, "targetY", ny / 2));
  // The target is the cell that sits on the pixel being computed, the middle one by default: 1 for
  // an order of 3.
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
  // Reads the copy, not `b`, which already holds results for earlier pixels. Outside coordinates
  // wrap round, count as transparent, or, for any other mode, take the nearest edge pixel.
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
      // With the alpha kept, o[3] is still the original, as the colours are written first and
      // alpha last.
      const double a =
          preserve_alpha ? o[3] / 255.0 : std::clamp(sum[3] / divisor + bias, 0.0, 1.0);
      for (int c = 0; c < 3; ++c) {
        const double v = sum[c] / divisor;
        // In the first case the sum is straight, so it is multiplied by alpha after clamping. In
        // the second it is already premultiplied, so the bias is scaled by alpha instead and the
        // result held to it.
        o[c] = clamp8((preserve_alpha ? std::clamp(v + bias, 0.0, 1.0) * a
                                      : std::clamp(v + bias * a, 0.0, a)) *
                      255);
      }
      o[3] = clamp8(a * 255);
    }
  }
}

int channel_of(std::string_view name) {
  // The sample's place within a pixel. Anything but R, G or B, an absent attribute included,
  // selects alpha.
  return name == "R" ? 0 : name == "G" ? 1 : name == "B" ? 2 : 3;
}

// `in` displaced by the straight channels of `map`, `scale` pixels for the full range.
Buffer displace(const Buffer& in, const Buffer& map, double scale_x, double scale_y, int cx,
                int cy) {
  Buffer out(in.width, in.height);
  out.linear = in.linear;
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      // The map is read at the same coordinates as the output, so it must be at least as large as
      // `in`.
      const std::uint8_t* m = map.at(x, y);
      auto straight = [&](int c) {
        if (c == 3) return m[3] / 255.0;
        return m[3] == 0 ? 0.0 : std::min(1.0, m[c] / static_cast<double>(m[3]));
      };
      // A channel value of 0.5 means no shift. With a scale of 20, full moves the reading point by
      // 10 pixels and 0 by -10; a transparent map pixel reads as 0 in its colours and so shifts by
      // -10 too.
      const double dx = scale_x * (straight(cx) - 0.5), dy = scale_y * (straight(cy) - 0.5);
      if (!std::isfinite(dx) || !std::isfinite(dy)) continue;
      // Takes the nearest pixel without interpolation. The bounds are tested on the doubles,
      // before the conversion to int, so a huge shift can't overflow. A target whose source lies
      // outside keeps the new Buffer's content.
      const double fx = std::floor(x + dx + 0.5), fy = std::floor(y + dy + 0.5);
      if (fx < 0 || fy < 0 || fx >= in.width || fy >= in.height) continue;
      std::memcpy(out.at(x, y), in.at(static_cast<int>(fx), static_cast<int>(fy)), 4);
    }
  }
  return out;
}

}  // namespace morvane::svgpdf::fe
