// CMYK to sRGB through the embedded profile: one 8-bit transform, made once per process
// from the embedded and the built-in sRGB profiles and never freed; lcms2 transforms made
// without a cache may be used from many threads at once. The transform is not optimised:
// lcms2's optimised 8-bit tables are off by several levels in deep shadows, and one colour
// at a time gains nothing from them.

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <exception>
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
    // The profile is part of the build; without it the binary is broken, not the input.
    std::fputs("morvane: the embedded CMYK profile cannot be used\n", stderr);
    std::terminate();
  }
  return t;
}

cmsHTRANSFORM to_srgb() {
  static const cmsHTRANSFORM t = make_transform();
  return t;
}

}  // namespace

Vec4 Cmyk::to_rgba() const {
  const std::uint8_t in[4] = {unit_to_byte(c), unit_to_byte(m), unit_to_byte(y), unit_to_byte(k)};
  std::uint8_t out[3] = {0, 0, 0};
  cmsDoTransform(to_srgb(), in, out, 1);
  return {out[0] / 255.0f, out[1] / 255.0f, out[2] / 255.0f, 1.0f};
}

}  // namespace morvane::library
