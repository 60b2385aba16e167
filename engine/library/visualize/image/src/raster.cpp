#include "morvane/library/visualize/image/raster.hpp"

#include <libexif/exif-data.h>

#include <cmath>
#include <cstring>

#include "decoders.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::library::image {

namespace detail {

bool within_limit(std::uint64_t width, std::uint64_t height, std::uint64_t pixel_bytes) {
  // Each factor is below 2^32, so no product of two overflows.
  if (width == 0 || height == 0) return true;
  const std::uint64_t row = width * pixel_bytes;
  return row <= kMaxDecodeBytes && height <= kMaxDecodeBytes / row;
}

}  // namespace detail

namespace {

std::atomic<std::uint64_t> g_decodes{0};

std::uint32_t be16(std::string_view d, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at])) << 8 |
         static_cast<unsigned char>(d[at + 1]);
}
std::uint32_t be32(std::string_view d, std::size_t at) {
  return be16(d, at) << 16 | be16(d, at + 2);
}

// EXIF data of the file, read as written: the library's own corrections (default fields
// the standard asks for) would invent a resolution the file never stated.
struct Exif {
  ExifData* data = nullptr;
  Exif() = default;
  Exif(const Exif&) = delete;
  Exif& operator=(const Exif&) = delete;
  ~Exif() {
    if (data != nullptr) exif_data_unref(data);
  }
  ExifEntry* entry(ExifTag tag) const {
    if (data == nullptr) return nullptr;
    return exif_content_get_entry(data->ifd[EXIF_IFD_0], tag);
  }
  ExifByteOrder order() const { return exif_data_get_byte_order(data); }
};

bool load_exif(Exif& e, std::string_view block) {
  if (block.size() > std::numeric_limits<unsigned int>::max()) return false;
  e.data = exif_data_new();
  if (e.data == nullptr) return false;
  exif_data_unset_option(e.data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_option(e.data, EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
  exif_data_load_data(e.data, reinterpret_cast<const unsigned char*>(block.data()),
                      static_cast<unsigned int>(block.size()));
  return e.entry(EXIF_TAG_ORIENTATION) != nullptr || e.entry(EXIF_TAG_X_RESOLUTION) != nullptr ||
         e.entry(EXIF_TAG_Y_RESOLUTION) != nullptr || e.data->ifd[EXIF_IFD_0]->count > 0;
}

// The EXIF block of a JPEG, PNG or WebP file; none for any other container.
bool read_exif(Exif& e, std::string_view data) {
  using namespace std::string_view_literals;
  if (data.starts_with("\xff\xd8"sv)) return load_exif(e, data);
  std::string block;
  if (const auto png = detail::png_exif_block(data)) {
    block.assign(*png);
  } else if (data.starts_with("RIFF") && data.size() >= 12 && data.substr(8, 4) == "WEBP") {
    auto webp = detail::webp_exif_block(data);
    if (!webp) return false;
    block = std::move(*webp);
  } else {
    return false;
  }
  // The reader finds a TIFF block behind its "Exif" header.
  if (!block.starts_with("Exif\0\0"sv)) block.insert(0, "Exif\0\0"sv);
  return load_exif(e, block);
}

std::optional<std::uint32_t> exif_orientation(const Exif& e) {
  const ExifEntry* o = e.entry(EXIF_TAG_ORIENTATION);
  if (o == nullptr || o->components == 0 || o->data == nullptr) return std::nullopt;
  switch (o->format) {
    case EXIF_FORMAT_BYTE:
      if (o->size < 1) return std::nullopt;
      return o->data[0];
    case EXIF_FORMAT_SHORT:
      if (o->size < 2) return std::nullopt;
      return exif_get_short(o->data, e.order());
    case EXIF_FORMAT_LONG:
      if (o->size < 4) return std::nullopt;
      return exif_get_long(o->data, e.order());
    default:
      return std::nullopt;
  }
}

std::optional<double> exif_rational(const Exif& e, ExifTag tag) {
  const ExifEntry* r = e.entry(tag);
  if (r == nullptr || r->format != EXIF_FORMAT_RATIONAL || r->components == 0 || r->size < 8)
    return std::nullopt;
  const ExifRational v = exif_get_rational(r->data, e.order());
  return static_cast<double>(v.numerator) / static_cast<double>(v.denominator);
}

std::optional<double> exif_resolution(const Exif& e) {
  const auto x = exif_rational(e, EXIF_TAG_X_RESOLUTION);
  const auto y = exif_rational(e, EXIF_TAG_Y_RESOLUTION);
  if (x && y) return std::max(*x, *y);
  return x ? x : y;
}

std::optional<double> jfif_resolution(std::string_view d) {
  using namespace std::string_view_literals;
  if (d.size() < 18 || !d.starts_with("\xff\xd8\xff\xe0\x00"sv)) return std::nullopt;
  if (d.substr(6, 5) != "JFIF\0"sv || d[11] != 1 || be16(d, 4) < 16) return std::nullopt;
  const double density = std::max(be16(d, 14), be16(d, 16));
  switch (d[13]) {
    case 1:
      return density;
    case 2:
      return density * 2.54;
    default:
      return std::nullopt;
  }
}

std::optional<double> png_resolution(std::string_view d) {
  if (d.size() < 8 || d.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8))
    return std::nullopt;
  std::size_t at = 8;
  std::optional<double> found;
  while (d.size() - at >= 12) {
    const std::uint32_t len = be32(d, at);
    const std::string_view type = d.substr(at + 4, 4);
    if (type == "IDAT" || len > d.size() - at - 12) break;
    if (type == "pHYs" && len >= 9) {
      if (d[at + 16] == 1)
        found = std::max(be32(d, at + 8), be32(d, at + 12)) * 0.0254;
      else
        found.reset();
    }
    at += 12 + static_cast<std::size_t>(len);
  }
  return found;
}

std::optional<double> positive(std::optional<double> v) {
  // An infinite density (a zero denominator) would give the image no size at all.
  if (!v || !(*v > 0) || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<double> resolution_with(const Exif* exif, std::string_view data) {
  if (exif != nullptr) {
    if (auto v = exif_resolution(*exif)) return positive(v);
  }
  if (auto v = jfif_resolution(data)) return positive(v);
  return positive(png_resolution(data));
}

// ---- Turning pixels

template <std::size_t N>
void flip_rows(Pixels& p) {
  const std::size_t stride = p.row_bytes();
  for (std::uint32_t y = 0; y < p.height; ++y) {
    std::uint8_t* row = p.data.data() + y * stride;
    for (std::uint32_t a = 0, b = p.width - 1; a < b; ++a, --b) {
      std::uint8_t t[N];
      std::memcpy(t, row + a * N, N);
      std::memcpy(row + a * N, row + b * N, N);
      std::memcpy(row + b * N, t, N);
    }
  }
}

void flip_columns(Pixels& p) {
  const std::size_t stride = p.row_bytes();
  std::vector<std::uint8_t> t(stride);
  for (std::uint32_t a = 0, b = p.height - 1; a < b; ++a, --b) {
    std::memcpy(t.data(), p.data.data() + a * stride, stride);
    std::memcpy(p.data.data() + a * stride, p.data.data() + b * stride, stride);
    std::memcpy(p.data.data() + b * stride, t.data(), stride);
  }
}

// New pixels where (x', y') takes the old pixel at `from(x', y')`, the sides exchanged;
// walked in tiles so that both sides stay in the cache.
template <std::size_t N, class From>
void turn(Pixels& p, From from) {
  Pixels out;
  out.type = p.type;
  out.width = p.height;
  out.height = p.width;
  out.data.resize(p.data.size());
  const std::size_t in_stride = p.row_bytes();
  const std::size_t out_stride = out.row_bytes();
  constexpr std::uint32_t kTile = 64;
  for (std::uint32_t ty = 0; ty < out.height; ty += kTile) {
    for (std::uint32_t tx = 0; tx < out.width; tx += kTile) {
      const std::uint32_t ey = std::min(out.height, ty + kTile);
      const std::uint32_t ex = std::min(out.width, tx + kTile);
      for (std::uint32_t y = ty; y < ey; ++y) {
        std::uint8_t* row = out.data.data() + y * out_stride;
        for (std::uint32_t x = tx; x < ex; ++x) {
          const auto [sx, sy] = from(x, y);
          std::memcpy(row + x * N, p.data.data() + sy * in_stride + sx * N, N);
        }
      }
    }
  }
  p = std::move(out);
}

template <std::size_t N>
void orient(Pixels& p, std::uint32_t o) {
  const std::uint32_t w = p.width;
  const std::uint32_t h = p.height;
  using XY = std::pair<std::size_t, std::size_t>;
  switch (o) {
    case 2:
      flip_rows<N>(p);
      return;
    case 3:
      flip_rows<N>(p);
      flip_columns(p);
      return;
    case 4:
      flip_columns(p);
      return;
    case 5:  // the transpose
      turn<N>(p, [](std::uint32_t x, std::uint32_t y) { return XY{y, x}; });
      return;
    case 6:  // a quarter turn clockwise
      turn<N>(p, [h](std::uint32_t x, std::uint32_t y) { return XY{y, h - 1 - x}; });
      return;
    case 7:  // the transverse
      turn<N>(p, [w, h](std::uint32_t x, std::uint32_t y) { return XY{w - 1 - y, h - 1 - x}; });
      return;
    case 8:  // a quarter turn counter-clockwise
      turn<N>(p, [w](std::uint32_t x, std::uint32_t y) { return XY{w - 1 - y, x}; });
      return;
    default:
      return;
  }
}

StrResult<RasterImage> fail(std::string message) { return std::unexpected(SharedString(message)); }

}  // namespace

std::uint32_t channels_of(PixelType t) {
  switch (t) {
    case PixelType::Luma8:
    case PixelType::Luma16:
      return 1;
    case PixelType::LumaA8:
    case PixelType::LumaA16:
      return 2;
    case PixelType::Rgb8:
    case PixelType::Rgb16:
    case PixelType::Rgb32F:
      return 3;
    case PixelType::Rgba8:
    case PixelType::Rgba16:
    case PixelType::Rgba32F:
      return 4;
  }
  return 4;
}

std::uint32_t channel_bytes(PixelType t) {
  switch (t) {
    case PixelType::Luma8:
    case PixelType::LumaA8:
    case PixelType::Rgb8:
    case PixelType::Rgba8:
      return 1;
    case PixelType::Luma16:
    case PixelType::LumaA16:
    case PixelType::Rgb16:
    case PixelType::Rgba16:
      return 2;
    case PixelType::Rgb32F:
    case PixelType::Rgba32F:
      return 4;
  }
  return 1;
}

std::string_view name_of(PixelType t) {
  switch (t) {
    case PixelType::Luma8:
      return "luma8";
    case PixelType::LumaA8:
      return "lumaa8";
    case PixelType::Rgb8:
      return "rgb8";
    case PixelType::Rgba8:
      return "rgba8";
    case PixelType::Luma16:
      return "luma16";
    case PixelType::LumaA16:
      return "lumaa16";
    case PixelType::Rgb16:
      return "rgb16";
    case PixelType::Rgba16:
      return "rgba16";
    case PixelType::Rgb32F:
      return "rgb32f";
    case PixelType::Rgba32F:
      return "rgba32f";
  }
  return "";
}

void apply_orientation(Pixels& p, std::uint32_t o) {
  if (p.width == 0 || p.height == 0) return;
  switch (p.pixel_bytes()) {
    case 1:
      return orient<1>(p, o);
    case 2:
      return orient<2>(p, o);
    case 3:
      return orient<3>(p, o);
    case 4:
      return orient<4>(p, o);
    case 6:
      return orient<6>(p, o);
    case 8:
      return orient<8>(p, o);
    case 12:
      return orient<12>(p, o);
    case 16:
      return orient<16>(p, o);
    default:
      return;
  }
}

std::optional<double> resolution_of(std::string_view data) {
  Exif exif;
  const bool found = read_exif(exif, data);
  return resolution_with(found ? &exif : nullptr, data);
}

std::optional<std::uint32_t> orientation_of(std::string_view data) {
  Exif exif;
  if (!read_exif(exif, data)) return std::nullopt;
  return exif_orientation(exif);
}

std::uint64_t raster_decodes() { return g_decodes.load(std::memory_order_relaxed); }

void RasterImage::hash(utils::StableHasher& h) const {
  h.write_u128(inner_->data.content_hash());
  hash_value(h, ImageFormat(inner_->format));
  h.write_u8(inner_->icc ? 1 : 0);
  if (inner_->icc) h.write_u128(inner_->icc->content_hash());
}

StrResult<RasterImage> RasterImage::new_impl(const Bytes& data, const RasterFormat& format,
                                             const Smart<Bytes>& icc) {
  const timing::TimingScope scope("load raster image");
  using RasterCache = memo::Cache<StrResult<RasterImage>>;
  static RasterCache& cache = RasterCache::make();
  utils::StableHasher h;
  h.write_u128(data.content_hash());
  hash_value(h, ImageFormat(format));
  h.write_u8(icc.is_custom() ? 1 : 0);
  if (icc.is_custom()) h.write_u128(icc.custom_value().content_hash());
  return memo::memoize(cache, h.finish128(), [&] { return decode_raster(data, format, icc); });
}

StrResult<RasterImage> decode_raster(const Bytes& data, const RasterFormat& format,
                                     const Smart<Bytes>& icc) {
  g_decodes.fetch_add(1, std::memory_order_relaxed);
  auto inner = std::make_shared<RasterImage::Inner>();
  inner->data = data;
  inner->format = format;
  if (icc.is_custom()) inner->icc = icc.custom_value();
  const std::string_view bytes = data.view();

  if (const auto* pixel = std::get_if<PixelFormat>(&format.v)) {
    if (pixel->width == 0 || pixel->height == 0) return fail("zero-sized images are not allowed");
    const std::uint64_t need =
        std::uint64_t{pixel->width} * pixel->height * channels_of(pixel->encoding);
    if (std::uint64_t{pixel->width} * pixel->height > 0xffffffffULL || need > 0xffffffffULL)
      return fail("pixel dimensions are too large");
    if (need != bytes.size()) return fail("pixel dimensions and pixel data do not match");
    auto p = std::make_shared<Pixels>();
    switch (pixel->encoding) {
      case PixelEncoding::Rgb8:
        p->type = PixelType::Rgb8;
        break;
      case PixelEncoding::Rgba8:
        p->type = PixelType::Rgba8;
        break;
      case PixelEncoding::Luma8:
        p->type = PixelType::Luma8;
        break;
      case PixelEncoding::Lumaa8:
        p->type = PixelType::LumaA8;
        break;
    }
    p->width = pixel->width;
    p->height = pixel->height;
    p->data.assign(bytes.begin(), bytes.end());
    inner->dynamic = std::move(p);
    return RasterImage(std::move(inner));
  }

  const bool want_icc = icc.is_auto();
  const ExchangeFormat exchange = std::get<ExchangeFormat>(format.v);
  // The EXIF data stands before the pixels; a JPEG is turned while it is decoded.
  Exif exif;
  const bool has_exif = read_exif(exif, bytes);
  const std::optional<std::uint32_t> orientation = has_exif ? exif_orientation(exif) : std::nullopt;
  detail::DecodeResult decoded;
  switch (exchange) {
    case ExchangeFormat::Png:
      decoded = detail::decode_png(bytes, want_icc);
      break;
    case ExchangeFormat::Jpg:
      decoded = detail::decode_jpeg(bytes, want_icc, orientation.value_or(1));
      break;
    case ExchangeFormat::Gif:
      decoded = detail::decode_gif(bytes, want_icc);
      break;
    case ExchangeFormat::Webp:
      decoded = detail::decode_webp(bytes, want_icc);
      break;
  }
  if (!decoded) {
    if (decoded.error().too_large) return fail("file is too large");
    return fail("failed to decode image (" + decoded.error().text + ")");
  }
  if (want_icc && decoded->icc && !decoded->icc->empty())
    inner->icc = Bytes::from(std::move(*decoded->icc));
  inner->exif_rotation = orientation;
  if (orientation && exchange != ExchangeFormat::Jpg)
    apply_orientation(decoded->pixels, *orientation);
  inner->dpi = resolution_with(has_exif ? &exif : nullptr, bytes);
  inner->dynamic = std::make_shared<const Pixels>(std::move(decoded->pixels));
  return RasterImage(std::move(inner));
}

}  // namespace morvane::library::image
