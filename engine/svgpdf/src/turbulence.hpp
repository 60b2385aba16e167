/*
 * The constructor turns a seed into one shuffled lattice table and four channels of gradients,
 * which are only read afterwards. sum adds octaves of noise at a point, each at twice the
 * frequency and half the weight of the one before. When stitching, it first fits the frequencies
 * to the tile, then hands noise a wrap window that it rescales after each octave. That window is
 * local to the call.
 */
#pragma once
// Perlin's turbulence as the filter formulas give it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "morvane/svg/tree.hpp"

namespace morvane::svgpdf::fe {

// Perlin's turbulence as the filter formulas give it: lattice and gradients from the
// seed by the Park-Miller generator, octaves summed with or without their sign.
class Turbulence {
 public:
  explicit Turbulence(double seed_value) {
    std::int64_t seed = static_cast<std::int64_t>(
        std::clamp(seed_value < 0 ? -std::round(-seed_value) : std::round(seed_value), -2e9, 2e9));
    // Brings zero and negative seeds into the generator's range: 0 becomes 1, -5 becomes 6. From a
    // state of 0, random would return kRandM for ever.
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
        // A draw of (0, 0) has no length to divide by and stays a zero gradient.
        if (s > 0) {
          gradient_[k][i][0] /= s;
          gradient_[k][i][1] /= s;
        }
      }
    }
    // i comes out of the loops above as kB, so this swaps entries 255 down to 1. It draws on from
    // the seed the gradients left, so the number and order of draws decide the pattern.
    while (--i) {
      const int k = lattice_[i];
      seed = random(seed);
      const int j = static_cast<int>(seed % kB);
      lattice_[i] = lattice_[j];
      lattice_[j] = k;
    }
    // Repeats the start of the tables so that noise can add a lattice value to an index, at most
    // 255 + 255, without masking again.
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
      // Picks the nearer frequency, by ratio, that fits whole cells into the tile: at size 100,
      // 0.034 becomes 0.03 and 0.035 becomes 0.04.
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
        // Only the part beyond kPerlinN doubles: with x0 at 0 and width 3, 4099 becomes 4102,
        // which is kPerlinN + 6.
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
    // Gives kRandA * seed modulo kRandM without forming the full product; seed 1 gives 16807.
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
      // Offsets from the two neighbouring lattice points: 2.25 gives indices 2 and 3, offsets 0.25
      // and -0.75.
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
    // Its slope is zero at 0 and 1, so neighbouring cells join without a crease.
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

}  // namespace morvane::svgpdf::fe
