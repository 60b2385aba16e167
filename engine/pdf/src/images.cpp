// Images: JPEG files passed through (turned upright by their EXIF orientation), other
// raster images handed over as 8-bit pixels with an alpha channel, PDF pages drawn as
// forms, SVG drawings as vector content. Each distinct image is converted once per process.

#include <atomic>
#include <bit>
#include <cstring>

#include "context.hpp"
#include "lru.hpp"
#include "morvane/pdf/nested_raster.hpp"
#include "morvane/svgpdf/svgpdf.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::pdf {

namespace img = library::image;

namespace {

std::atomic<std::size_t> g_images_built{0};

using Converted = std::expected<pdfw::Image, std::string>;
using ConvertedPdf = std::expected<pdfw::EmbeddedPdf, std::string>;

LruCache<Converted>& raster_cache() {
  static auto* cache = new LruCache<Converted>(256);
  return *cache;
}
LruCache<ConvertedPdf>& pdf_cache() {
  static auto* cache = new LruCache<ConvertedPdf>(64);
  return *cache;
}

std::shared_ptr<const std::vector<std::uint8_t>> bytes_of(std::string_view data) {
  return std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
}

// One channel as an 8-bit sample.
std::uint8_t sample8(const std::uint8_t* p, std::uint32_t bytes) {
  if (bytes == 1) return *p;
  if (bytes == 2) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) * 255 + 32767) / 65535);
  }
  float f;
  std::memcpy(&f, p, 4);
  if (!(f > 0)) return 0;
  if (f >= 1) return 255;
  return static_cast<std::uint8_t>(f * 255.0f + 0.5f);
}

bool is_gray(img::PixelType t) {
  using T = img::PixelType;
  return t == T::Luma8 || t == T::LumaA8 || t == T::Luma16 || t == T::LumaA16;
}
bool has_alpha(img::PixelType t) {
  using T = img::PixelType;
  return t == T::LumaA8 || t == T::Rgba8 || t == T::LumaA16 || t == T::Rgba16 || t == T::Rgba32F;
}
bool is_8bit(img::PixelType t) { return img::channel_bytes(t) == 1; }

Converted convert_pixels(const img::RasterImage& raster, bool interpolate, bool fast) {
  const img::Pixels& px = raster.dynamic();
  const std::uint32_t channels = img::channels_of(px.type);
  const std::uint32_t cb = img::channel_bytes(px.type);
  const bool gray = is_gray(px.type);
  const bool alpha = has_alpha(px.type);
  const std::size_t n = static_cast<std::size_t>(px.width) * px.height;
  if (px.data.size() < n * channels * cb)
    return std::unexpected(std::string("truncated pixel data"));
  const std::uint32_t out_channels = gray ? 1 : 3;
  std::vector<std::uint8_t> color;
  std::vector<std::uint8_t> mask;
  color.reserve(n * out_channels);
  if (alpha) mask.reserve(n);
  const std::uint8_t* p = px.data.data();
  if (cb == 1) {
    // 8-bit samples are copied as they are.
    color.resize(n * out_channels);
    if (alpha) mask.resize(n);
    std::uint8_t* c = color.data();
    if (channels == 4) {
      // RGBA, the form of most PNGs with transparency (colour glyphs among them).
      for (std::size_t i = 0; i < n; ++i, p += 4, c += 3) {
        c[0] = p[0];
        c[1] = p[1];
        c[2] = p[2];
        mask[i] = p[3];
      }
    } else {
      for (std::size_t i = 0; i < n; ++i, p += channels) {
        for (std::uint32_t k = 0; k < out_channels; ++k) *c++ = p[k];
        if (alpha) mask[i] = p[channels - 1];
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i, p += channels * cb) {
      for (std::uint32_t c = 0; c < out_channels; ++c) color.push_back(sample8(p + c * cb, cb));
      if (alpha) mask.push_back(sample8(p + (channels - 1) * cb, cb));
    }
  }
  pdfw::RasterSource source;
  source.width = px.width;
  source.height = px.height;
  source.color_space = gray ? pdfw::ImageColor::Gray : pdfw::ImageColor::Rgb;
  source.bits_per_component = 8;
  source.color = std::make_shared<const std::vector<std::uint8_t>>(std::move(color));
  if (alpha) source.alpha = std::make_shared<const std::vector<std::uint8_t>>(std::move(mask));
  // Samples of more than 8 bits were reduced: their profile no longer describes them.
  if (raster.icc() && is_8bit(px.type)) {
    const std::string_view icc = raster.icc()->view();
    const std::span<const std::uint8_t> profile(reinterpret_cast<const std::uint8_t*>(icc.data()),
                                                icc.size());
    if (pdfw::icc_matches(profile, source.color_space)) source.icc = bytes_of(icc);
  }
  source.interpolate = interpolate;
  source.fast = fast;
  utils::StableHasher h;
  raster.hash(h);
  h.write_u8(interpolate ? 1 : 0);
  // Not hashed when off, so that other images keep the identity they always had.
  if (fast) h.write_u8(1);
  source.identity = h.finish128();
  return pdfw::Image::raster(std::move(source));
}

bool is_jpeg(const img::RasterImage& raster) {
  const auto* f = std::get_if<img::ExchangeFormat>(&raster.format().v);
  return f != nullptr && *f == img::ExchangeFormat::Jpg;
}

}  // namespace

std::size_t images_built() { return g_images_built.load(std::memory_order_relaxed); }

Converted convert_raster(const img::RasterImage& raster, bool interpolate, bool fast) {
  utils::StableHasher h;
  raster.hash(h);
  h.write_u8(interpolate ? 1 : 0);
  if (fast) h.write_u8(1);
  return raster_cache().get_or(h.finish128(), [&]() -> Converted {
    g_images_built.fetch_add(1, std::memory_order_relaxed);
    if (is_jpeg(raster)) {
      std::shared_ptr<const std::vector<std::uint8_t>> icc;
      if (raster.icc()) icc = bytes_of(raster.icc()->view());
      return pdfw::Image::jpeg(bytes_of(raster.data().view()), std::move(icc), interpolate);
    }
    return convert_pixels(raster, interpolate, fast);
  });
}

ConvertedPdf convert_pdf(const img::PdfDocument& document) {
  return pdf_cache().get_or(document.data().content_hash(), [&] {
    return pdfw::EmbeddedPdf::from_bytes(bytes_of(document.data().view()));
  });
}

namespace {

std::optional<img::RasterImage> decode_nested(const svg::Image& image) {
  img::ExchangeFormat format = img::ExchangeFormat::Png;
  switch (image.kind) {
    case svg::ImageKind::Png:
      format = img::ExchangeFormat::Png;
      break;
    case svg::ImageKind::Jpeg:
      format = img::ExchangeFormat::Jpg;
      break;
    case svg::ImageKind::Gif:
      format = img::ExchangeFormat::Gif;
      break;
    case svg::ImageKind::Webp:
      format = img::ExchangeFormat::Webp;
      break;
  }
  const auto bytes = library::Bytes::from(std::string(image.data.bytes));
  auto raster = img::RasterImage::new_impl(bytes, img::RasterFormat{format}, {});
  if (!raster) return std::nullopt;
  return std::move(*raster);
}

}  // namespace

std::optional<pdfw::Image> nested_raster(const svg::Image& image) {
  auto raster = decode_nested(image);
  if (!raster) return std::nullopt;
  auto converted = convert_raster(*raster, false);
  if (!converted) return std::nullopt;
  return *converted;
}

std::optional<svgpdf::Pixels> nested_pixels(const svg::Image& image) {
  auto raster = decode_nested(image);
  if (!raster) return std::nullopt;
  const img::Pixels& px = raster->dynamic();
  const std::uint32_t channels = img::channels_of(px.type);
  const std::uint32_t cb = img::channel_bytes(px.type);
  const bool gray = is_gray(px.type);
  const bool alpha = has_alpha(px.type);
  const std::size_t n = static_cast<std::size_t>(px.width) * px.height;
  if (n == 0 || px.data.size() < n * channels * cb) return std::nullopt;
  svgpdf::Pixels out;
  out.width = px.width;
  out.height = px.height;
  out.rgba.resize(n * 4);
  const std::uint8_t* p = px.data.data();
  for (std::size_t i = 0; i < n; ++i, p += channels * cb) {
    for (std::uint32_t c = 0; c < 3; ++c)
      out.rgba[i * 4 + c] = sample8(p + (gray ? 0 : c) * cb, cb);
    out.rgba[i * 4 + 3] = alpha ? sample8(p + (channels - 1) * cb, cb) : 255;
  }
  return out;
}

// The transform that shows a JPEG's stored pixel grid upright in a box of `w` × `h`
// points, for its EXIF orientation; orientations 5 to 8 draw the grid with its sides
// exchanged.
pdfw::Transform exif_transform(std::uint32_t orientation, float w, float h) {
  switch (orientation) {
    case 2:
      return {-1, 0, 0, 1, w, 0};
    case 3:
      return {-1, 0, 0, -1, w, h};
    case 4:
      return {1, 0, 0, -1, 0, h};
    case 5:
      return {0, 1, 1, 0, 0, 0};
    case 6:
      return {0, 1, -1, 0, w, 0};
    case 7:
      return {0, -1, -1, 0, w, h};
    case 8:
      return {0, -1, 1, 0, 0, h};
    default:
      return {};
  }
}

SourceResult<void> handle_image(GlobalContext& gc, FrameContext& fc, const img::Image& image,
                                pdfw::Surface& surface, library::Size size, library::Span span) {
  timing::TimingScope scope("handle image");
  const State* state = fc.top();
  if (state == nullptr) return std::unexpected(internal("empty graphics state stack"));
  const bool interpolate =
      image.scaling().is_custom() && image.scaling().custom_value() == img::ImageScaling::Smooth;
  const float w = pt(size.x), h = pt(size.y);
  const auto box = pdfw::Size::make(w, h);

  if (const auto* pdf_image = std::get_if<img::PdfImage>(&image.kind().v)) {
    if (!box) return {};
    auto doc = convert_pdf(pdf_image->document());
    if (!doc)
      return std::unexpected(error_at(span, "failed to process image (" + doc.error() + ")"));
    surface.push_transform(to_writer(state->transform));
    surface.set_location(span.into_raw());
    surface.draw_pdf_page(*doc, pdf_image->page(), *box);
    surface.set_location(std::nullopt);
    surface.pop_transform();
    return {};
  }
  if (const auto* drawing = std::get_if<img::SvgImage>(&image.kind().v)) {
    if (!box) return {};
    svgpdf::Options options;
    options.image = nested_raster;
    options.pixels = nested_pixels;
    options.document = &gc.writer;
    surface.push_transform(to_writer(state->transform));
    surface.set_location(span.into_raw());
    (void)svgpdf::draw(drawing->tree(), surface, *box, options);
    surface.set_location(std::nullopt);
    surface.pop_transform();
    return {};
  }
  const auto& raster = std::get<img::RasterImage>(image.kind().v);
  auto converted = convert_raster(raster, interpolate);
  if (!converted)
    return std::unexpected(error_at(span, "failed to process image (" + converted.error() + ")"));
  (void)gc;
  if (!box) return {};
  surface.push_transform(to_writer(state->transform));
  surface.set_location(span.into_raw());
  const std::uint32_t orientation =
      is_jpeg(raster) && raster.exif_rotation() ? *raster.exif_rotation() : 1;
  if (orientation >= 2 && orientation <= 8) {
    surface.push_transform(exif_transform(orientation, w, h));
    const bool swap = orientation >= 5;
    surface.draw_image(*converted, swap ? pdfw::Size{h, w} : *box);
    surface.pop_transform();
  } else {
    surface.draw_image(*converted, *box);
  }
  surface.set_location(std::nullopt);
  surface.pop_transform();
  return {};
}

}  // namespace morvane::pdf
