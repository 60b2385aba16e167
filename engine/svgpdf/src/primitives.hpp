#pragma once
// Filter primitives over premultiplied 8-bit RGBA buffers, each in the colour space its
// primitive asks, and the attributes they read.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "raster.hpp"

namespace morvane::svgpdf::fe {

std::uint8_t clamp8(double v);
// The buffer's samples in linearRGB, or back in sRGB.
void to_space(Buffer& b, bool linear);

const std::string* attr(const svg::FilterPrimitive& p, std::string_view name);
// Numbers apart by spaces or commas, up to the first that is not one.
std::vector<double> numbers(std::string_view s, std::size_t at_most = 1 << 16);
std::vector<double> numbers_of(const svg::FilterPrimitive& p, std::string_view name);
double number_of(const svg::FilterPrimitive& p, std::string_view name, double fallback);
std::string_view word_of(const svg::FilterPrimitive& p, std::string_view name);
// A #rrggbbaa colour (the tree's form) faded by the opacity attribute, premultiplied.
std::array<std::uint8_t, 4> color_of(const svg::FilterPrimitive& p, std::string_view color,
                                     std::string_view opacity, bool linear);

struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
void clear_outside(Buffer& b, const PixelRect& r);

// Deviations in pixels: three boxes from 2 on, a true Gaussian below.
void blur(Buffer& b, double sx, double sy);
Buffer offset(const Buffer& in, double dx, double dy);
void flood(Buffer& b, std::array<std::uint8_t, 4> c);
// `a` over `b`, into `b`.
void over(const Buffer& a, Buffer& b);
Buffer alpha_of(const Buffer& b);
void color_matrix(Buffer& b, const svg::FilterPrimitive& p);
void component_transfer(Buffer& b, const svg::FilterPrimitive& p);
// `a` (in) with `b` (in2), into `b`.
void composite(const Buffer& a, Buffer& b, const svg::FilterPrimitive& p);
void blend(const Buffer& a, Buffer& b, std::string_view mode);
// Radii in pixels along one axis.
void extreme_axis(Buffer& b, std::int64_t r, bool horizontal, bool dilate);
void tile(const Buffer& in, const PixelRect& cell, Buffer& out);

// Kernels past this many cells, or past the buffer's sides, leave the input as it is.
inline constexpr int kMaxKernelCells = 1024;
void convolve(Buffer& b, const svg::FilterPrimitive& p);
int channel_of(std::string_view name);
// `in` displaced by the straight channels `cx` and `cy` of `map`, the full range
// `scale_x` by `scale_y` pixels.
Buffer displace(const Buffer& in, const Buffer& map, double scale_x, double scale_y, int cx,
                int cy);

}  // namespace morvane::svgpdf::fe
