// Image layout: the target from the region and the image's proportions, the drawn size
// from the fit; a covering image is clipped to its target.

#include "morvane/layout/image.hpp"

#include "morvane/library/visualize/geometry.hpp"
#include "morvane/library/visualize/image/elem.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout {

using library::image::ImageFit;

namespace {

// An image that records no resolution is taken at one point per pixel.
constexpr double kDefaultDpi = 72;

Abs finite_or_zero(Abs a) { return a.is_finite() ? a : Abs::zero(); }

}  // namespace

ImageSizes fit_image(double p, Size natural, library::Region region, ImageFit fit) {
  const Size r = region.size;
  // Abs arithmetic turns a NaN product or quotient into zero.
  Size target;
  if (region.expand.x && region.expand.y) {
    target = r;
  } else if (region.expand.x) {
    target = {r.x, r.y.min(r.x / p)};
  } else if (region.expand.y) {
    target = {r.x.min(r.y * p), r.y};
  } else {
    target = {natural.x.min(r.x).min(r.y * p), natural.y.min(r.y).min(r.x / p)};
  }
  // Sizes never leave layout unbounded.
  target = {finite_or_zero(target.x), finite_or_zero(target.y)};

  // Wider than the region; false when either proportion is NaN.
  const bool wide = p > r.x / r.y;
  Size fitted;
  switch (fit) {
    case ImageFit::Stretch:
      fitted = target;
      break;
    case ImageFit::Cover:
      fitted = wide ? Size{target.y * p, target.y} : Size{target.x, target.x / p};
      break;
    case ImageFit::Contain:
      fitted = wide ? Size{target.x, target.x / p} : Size{target.y * p, target.y};
      break;
  }
  return {target, {finite_or_zero(fitted.x), finite_or_zero(fitted.y)}};
}

SourceResult<Frame> layout_image(const Content& elem, library::Engine& engine,
                                 const library::Locator&, const StyleChain& styles,
                                 library::Region region) {
  const timing::TimingScope scope("layout_image", elem.span());
  const auto& image_elem = elem.elem_data<library::ImageElem>();
  auto image = library::image::decode(image_elem, elem.span(), engine, styles);
  if (!image) return std::unexpected(std::move(image.error()));

  const double w = image->width(), h = image->height();
  const double dpi = image->dpi().value_or(kDefaultDpi);
  const Size natural{Abs::inches(w / dpi), Abs::inches(h / dpi)};
  const ImageFit fit = image_elem.get_fit(styles);
  const ImageSizes sizes = fit_image(w / h, natural, region, fit);

  Frame frame = Frame::soft(sizes.fitted);
  frame.push({}, library::FrameItem{library::ImageItem{*image, sizes.fitted, elem.span()}});
  frame.resize(sizes.target,
               {library::ResolvedAlignment::Center, library::ResolvedAlignment::Center});
  if (fit == ImageFit::Cover && !library::fits(sizes.target, sizes.fitted))
    frame.clip(library::Curve::rect(frame.size()));
  return frame;
}

}  // namespace morvane::layout
