// Writes the CMYK input profile the colour library embeds. Debian ships no CMYK profile
// we may embed, so this samples a plain subtractive ink model into a CMYK -> Lab lookup
// table. Run once by hand; its output (cmyk.icc) is committed beside it:
//   make_cmyk_profile OUT.icc
// The inks: each of cyan, magenta and yellow absorbs its complementary sRGB channel with
// a slight impurity in the other two, and black scales all three. The input curves add
// a mid-tone dot gain; the output curves are the identity. Their table sizes (32 input,
// 10 output entries) bring the profile to the 8,464 bytes the library expects.

#include <lcms2.h>

#include <cmath>
#include <cstdio>

namespace {

cmsHTRANSFORM g_srgb_to_lab = nullptr;

int sample(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
  // Light left after each ink, in linear light, so the inks multiply as filters do.
  auto channel = [&](double own, double a, double b) {
    return (1 - 0.97 * own) * (1 - 0.08 * a) * (1 - 0.08 * b) * (1 - 0.96 * k);
  };
  const double lin[3] = {channel(c, m, y), channel(m, c, y), channel(y, c, m)};
  double rgb[3];
  for (int i = 0; i < 3; ++i) {
    const double v = lin[i];
    rgb[i] = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  }
  cmsCIELab lab;
  cmsDoTransform(g_srgb_to_lab, rgb, &lab, 1);
  cmsFloat2LabEncodedV2(out, &lab);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_cmyk_profile OUT.icc\n");
    return 2;
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab2Profile(cmsD50_xyY());
  g_srgb_to_lab =
      cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                         cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  if (g_srgb_to_lab == nullptr) return 1;

  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 2.1);
  cmsSetDeviceClass(p, cmsSigInputClass);
  cmsSetColorSpace(p, cmsSigCmykData);
  cmsSetPCS(p, cmsSigLabData);
  cmsSetHeaderRenderingIntent(p, INTENT_PERCEPTUAL);

  cmsMLU* desc = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(desc, "en", "US", "uCMY");
  cmsMLU* cprt = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(cprt, "en", "US", "CC0");
  cmsWriteTag(p, cmsSigProfileDescriptionTag, desc);
  cmsWriteTag(p, cmsSigCopyrightTag, cprt);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());

  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 6, 4, 3, nullptr);
  cmsStageSampleCLut16bit(clut, sample, nullptr, 0);
  cmsUInt16Number gain[32];
  for (int i = 0; i < 32; ++i) {
    const double v = i / 31.0;
    gain[i] = static_cast<cmsUInt16Number>(std::lround((v + 0.15 * v * (1 - v)) * 65535));
  }
  cmsUInt16Number identity[10];
  for (int i = 0; i < 10; ++i)
    identity[i] = static_cast<cmsUInt16Number>(std::lround(i / 9.0 * 65535));
  cmsToneCurve* in_curve = cmsBuildTabulatedToneCurve16(nullptr, 32, gain);
  cmsToneCurve* out_curve = cmsBuildTabulatedToneCurve16(nullptr, 10, identity);
  cmsToneCurve* in_curves[4] = {in_curve, in_curve, in_curve, in_curve};
  cmsToneCurve* out_curves[3] = {out_curve, out_curve, out_curve};
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, in_curves));
  cmsPipelineInsertStage(lut, cmsAT_END, clut);
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, out_curves));
  cmsFreeToneCurve(in_curve);
  cmsFreeToneCurve(out_curve);
  cmsWriteTag(p, cmsSigAToB0Tag, lut);

  const bool ok = cmsSaveProfileToFile(p, argv[1]);
  cmsPipelineFree(lut);
  cmsMLUfree(desc);
  cmsMLUfree(cprt);
  cmsCloseProfile(p);
  cmsDeleteTransform(g_srgb_to_lab);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return ok ? 0 : 1;
}
