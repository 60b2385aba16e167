// CMYK to sRGB through the embedded profile: one 8-bit transform, made once per process
// from the embedded and the built-in sRGB profiles and never freed; lcms2 transforms made
// without a cache may be used from many threads at once. The transform is not optimised:
// lcms2's optimised 8-bit tables are off by several levels in deep shadows, and one colour
// at a time gains nothing from them.

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "cmyk_profile.hpp"
#include "morvane/library/visualize/color.hpp"

namespace morvane::library {

namespace {

cmsHTRANSFORM make_transform() {
  const std::span<const unsigned char> data = cmyk_profile_bytes();
  cmsHPROFILE cmyk = cmsOpenProfileFromMem(data.data(), static_cast<cmsUInt32Number>(data.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = nullptr;
  if (cmyk != nullptr && srgb != nullptr) {
    t = cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL,
                           cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  }
  // The transform keeps its own copy of what it needs from the two profiles.
  if (cmyk != nullptr) cmsCloseProfile(cmyk);
  if (srgb != nullptr) cmsCloseProfile(srgb);
  if (t == nullptr) {
    // The profile is part of the build, so this is a broken binary, not bad input; the
    // engine runs inside the desktop application, which must go on, so colours fall
    // back to the profile-free formula.
    std::fputs("morvane: the embedded CMYK profile cannot be used; converting without it\n",
               stderr);
  }
  return t;
}

// Each ink takes its share of the light the black ink leaves.
Vec4 without_profile(const Cmyk& ink) {
  const float white = 1.0f - std::clamp(ink.k, 0.0f, 1.0f);
  auto channel = [&](float v) { return (1.0f - std::clamp(v, 0.0f, 1.0f)) * white; };
  return {channel(ink.c), channel(ink.m), channel(ink.y), 1.0f};
}

cmsHTRANSFORM to_srgb() {
  static const cmsHTRANSFORM t = make_transform();
  return t;
}

}  // namespace

Vec4 Cmyk::to_rgba() const {
  const cmsHTRANSFORM t = to_srgb();
  if (t == nullptr) return without_profile(*this);
  const std::uint8_t in[4] = {unit_to_byte(c), unit_to_byte(m), unit_to_byte(y), unit_to_byte(k)};
  std::uint8_t out[3] = {0, 0, 0};
  cmsDoTransform(t, in, out, 1);
  return {out[0] / 255.0f, out[1] / 255.0f, out[2] / 255.0f, 1.0f};
}

}  // namespace morvane::library
