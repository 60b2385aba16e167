/*
 * Names, detects, hashes and converts image formats and the options for scaling and fit. Constant
 * tables pair each enum value with its name and documentation, and name_of and the enum casts all
 * read these tables, so they agree on the spelling. Detection stands apart from them and goes by
 * leading bytes or by file extension. The casts for RasterFormat and ImageFormat are layered on
 * the simpler ones: a name gives an exchange or vector format, a dictionary gives a pixel format.
 */
#include "morvane/library/visualize/image/format.hpp"

#include <array>
#include <span>

#include "morvane/library/foundations/dict.hpp"

namespace morvane::library::image {

namespace {

// One table row. Plain pointers to literals let the tables be constexpr.
template <class E>
struct Named {
  E value;
  const char* name;
  const char* docs;
};

// These names must stay distinct from those in kVector: the ImageFormat cast tries raster formats
// first, so a shared name would never reach the vector table.
constexpr Named<ExchangeFormat> kExchange[] = {
    {ExchangeFormat::Png, "png", "Raster format for illustrations and transparent graphics."},
    {ExchangeFormat::Jpg, "jpg", "Lossy raster format suitable for photos."},
    {ExchangeFormat::Gif, "gif",
     "Raster format that is typically used for short animated clips. Morvane can\nload GIFs, but "
     "they will become static."},
    {ExchangeFormat::Webp, "webp",
     "Raster format that supports both lossy and lossless compression."},
};
constexpr Named<VectorFormat> kVector[] = {
    {VectorFormat::Svg, "svg", "The vector graphics format of the web."},
    {VectorFormat::Pdf, "pdf",
     "High-fidelity document and graphics format, with focus on exact\nreproduction in print."},
};
// Accepted as the "encoding" entry of a pixel format dictionary.
constexpr Named<PixelEncoding> kEncodings[] = {
    {PixelEncoding::Rgb8, "rgb8", "Three 8-bit channels: Red, green, blue."},
    {PixelEncoding::Rgba8, "rgba8", "Four 8-bit channels: Red, green, blue, alpha."},
    {PixelEncoding::Luma8, "luma8", "One 8-bit channel."},
    {PixelEncoding::Lumaa8, "lumaa8", "Two 8-bit channels: Luma and alpha."},
};
constexpr Named<ImageScaling> kScalings[] = {
    {ImageScaling::Smooth, "smooth",
     "Scale with a smoothing algorithm such as bilinear interpolation."},
    {ImageScaling::Pixelated, "pixelated",
     "Scale with nearest neighbor or a similar algorithm to preserve the\npixelated look of the "
     "image."},
};
constexpr Named<ImageFit> kFits[] = {
    {ImageFit::Cover, "cover",
     "The image should completely cover the area (preserves aspect ratio by\ncropping the image "
     "only horizontally or vertically). This is the\ndefault."},
    {ImageFit::Contain, "contain",
     "The image should be fully contained in the area (preserves aspect\nratio; doesn't crop the "
     "image; one dimension can be narrower than\nspecified)."},
    {ImageFit::Stretch, "stretch",
     "The image should be stretched so that it exactly fills the area, even if\nthis means that "
     "the image will be distorted (doesn't preserve aspect\nratio and doesn't crop the image)."},
};

// A value without a row gives an empty name, so a new enumerator needs a row in its table.
template <class E>
std::string_view name_in(std::span<const Named<E>> table, E value) {
  for (const auto& n : table)
    if (n.value == value) return n.name;
  return "";
}

// A value that is not a string is simply not found, which lets `castable` and `from` share this
// search. The comparison is exact: "PNG" does not match "png".
template <class E>
std::optional<E> find_in(std::span<const Named<E>> table, const Value& v) {
  const Str* s = v.get_if<Str>();
  if (s == nullptr) return std::nullopt;
  for (const auto& n : table)
    if (s->text.view() == n.name) return n.value;
  return std::nullopt;
}

// Adds the rows in table order, each with its name and documentation; an error for a refused value
// is built from this description.
template <class E>
CastInfo info_of(std::span<const Named<E>> table) {
  CastInfo out;
  for (const auto& n : table)
    out = std::move(out) + CastInfo::of_value(Value(Str{SharedString(n.name)}), n.docs);
  return out;
}

Value name_value(std::string_view name) { return Value(Str{SharedString(name)}); }

bool starts(std::string_view data, std::string_view prefix) { return data.starts_with(prefix); }

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
// Bounds the search so that a large file is not scanned to its end. A match must lie wholly
// inside: the 26-character SVG namespace starting at byte 2040 would end at 2066 and is not found.
constexpr std::size_t kSniffed = 2048;

}  // namespace

// The template argument is spelled out because a span parameter cannot be deduced from an array.
std::string_view name_of(ExchangeFormat f) { return name_in<ExchangeFormat>(kExchange, f); }
std::string_view name_of(VectorFormat f) { return name_in<VectorFormat>(kVector, f); }
std::string_view name_of(PixelEncoding e) { return name_in<PixelEncoding>(kEncodings, e); }
std::string_view name_of(ImageScaling s) { return name_in<ImageScaling>(kScalings, s); }
std::string_view name_of(ImageFit f) { return name_in<ImageFit>(kFits, f); }

// All these encodings use 8-bit channels, so the count is also the bytes per pixel: 10 by 10
// pixels of Lumaa8 take 200 bytes.
std::uint32_t channels_of(PixelEncoding e) {
  switch (e) {
    case PixelEncoding::Rgb8:
      return 3;
    case PixelEncoding::Rgba8:
      return 4;
    case PixelEncoding::Luma8:
      return 1;
    case PixelEncoding::Lumaa8:
      return 2;
  }
  // Reached only for a value outside the cases above.
  return 4;
}

std::optional<ExchangeFormat> detect_exchange(std::string_view data) {
  using namespace std::string_view_literals;
  // The signature includes line-ending bytes, so all eight must match, not just the letters.
  if (starts(data, "\x89PNG\r\n\x1a\n"sv)) return ExchangeFormat::Png;
  if (starts(data, "\xff\xd8\xff"sv)) return ExchangeFormat::Jpg;
  if (starts(data, "GIF89a") || starts(data, "GIF87a")) return ExchangeFormat::Gif;
  // RIFF also wraps other kinds of files, so the name at bytes 8 to 11 decides; bytes 4 to 7 hold
  // a size and are skipped. The length check comes first because substr throws when it starts past
  // the end.
  if (data.size() >= 12 && starts(data, "RIFF") && data.substr(8, 4) == "WEBP")
    return ExchangeFormat::Webp;
  // Other raster formats (TIFF, BMP, ...) are no format of ours.
  return std::nullopt;
}

// Fixed signatures at the start are tried before the text searches, so a raster file whose
// metadata mentions the SVG namespace is still a raster file.
std::optional<ImageFormat> ImageFormat::detect(std::string_view data) {
  if (const auto f = detect_exchange(data)) return ImageFormat(*f);
  // The two bytes open gzip data, which is taken for a compressed SVG without unpacking it. The
  // casts matter where char is signed: 0x8b would otherwise compare as a negative number.
  if (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
      static_cast<unsigned char>(data[1]) == 0x8b)
    return ImageFormat(VectorFormat::Svg);
  const std::string_view head = data.substr(0, std::min(data.size(), kSniffed));
  if (head.find(kSvgNamespace) != std::string_view::npos) return ImageFormat(VectorFormat::Svg);
  // Searched for and not required at byte 0, so a PDF with some bytes before its header is still
  // recognized.
  if (head.find("%PDF-") != std::string_view::npos) return ImageFormat(VectorFormat::Pdf);
  return std::nullopt;
}

std::optional<ImageFormat> determine_format_from_path(const syntax::VirtualPath& path) {
  const auto ext = path.extension();
  // No extension, like an unknown one, is no error here; decode then turns to the data.
  if (!ext) return std::nullopt;
  if (*ext == "png") return ImageFormat(ExchangeFormat::Png);
  if (*ext == "jpg" || *ext == "jpeg") return ImageFormat(ExchangeFormat::Jpg);
  if (*ext == "gif") return ImageFormat(ExchangeFormat::Gif);
  if (*ext == "webp") return ImageFormat(ExchangeFormat::Webp);
  if (*ext == "svg" || *ext == "svgz") return ImageFormat(VectorFormat::Svg);
  if (*ext == "pdf") return ImageFormat(VectorFormat::Pdf);
  return std::nullopt;
}

// Each variant index is written before its content. Without it, an exchange format and a vector
// format with the same enumerator number would hash alike.
void hash_value(utils::StableHasher& h, const ImageFormat& f) {
  h.write_u8(static_cast<std::uint8_t>(f.v.index()));
  if (const auto* r = std::get_if<RasterFormat>(&f.v)) {
    h.write_u8(static_cast<std::uint8_t>(r->v.index()));
    if (const auto* e = std::get_if<ExchangeFormat>(&r->v)) {
      h.write_u8(static_cast<std::uint8_t>(*e));
    } else {
      // Encoding and both sides go in, as the same bytes read as 20 by 10 or 10 by 20 are
      // different images.
      const auto& p = std::get<PixelFormat>(r->v);
      h.write_u8(static_cast<std::uint8_t>(p.encoding));
      h.write_u32(p.width);
      h.write_u32(p.height);
    }
  } else {
    h.write_u8(static_cast<std::uint8_t>(std::get<VectorFormat>(f.v)));
  }
}

}  // namespace morvane::library::image

namespace morvane::library {

using namespace image;

// Defines the four cast members from one table. `castable` and `from` use the same search, so they
// cannot disagree, and a refusal lists the names through info().
#define MORVANE_ENUM_CAST(Type, table)                                                      \
  Value Cast<Type>::into(Type x) { return name_value(name_of(x)); }                         \
  bool Cast<Type>::castable(const Value& v) { return find_in<Type>(table, v).has_value(); } \
  HintedStrResult<Type> Cast<Type>::from(const Value& v) {                                  \
    if (auto x = find_in<Type>(table, v)) return *x;                                        \
    return std::unexpected(info().error(v));                                                \
  }                                                                                         \
  CastInfo Cast<Type>::info() { return info_of<Type>(table); }

MORVANE_ENUM_CAST(ExchangeFormat, kExchange)
MORVANE_ENUM_CAST(VectorFormat, kVector)
MORVANE_ENUM_CAST(PixelEncoding, kEncodings)
MORVANE_ENUM_CAST(ImageScaling, kScalings)
MORVANE_ENUM_CAST(ImageFit, kFits)
#undef MORVANE_ENUM_CAST

Value Cast<PixelFormat>::into(const PixelFormat& f) {
  Dict d;
  d.make_mut().entries.insert("encoding", name_value(name_of(f.encoding)));
  // Widened to the signed integer type of values, which holds any 32-bit side unchanged.
  d.make_mut().entries.insert("width", Value(std::int64_t{f.width}));
  d.make_mut().entries.insert("height", Value(std::int64_t{f.height}));
  return Value(std::move(d));
}

HintedStrResult<PixelFormat> Cast<PixelFormat>::from(const Value& v) {
  const Dict* given = v.get_if<Dict>();
  if (given == nullptr) return std::unexpected(info().error(v));
  // The given dictionary is const, so entries are taken from a copy; dict_finish checks that copy
  // once the known keys have been handled.
  Dict d = *given;
  PixelFormat out;
  auto encoding = dict_take(d, "encoding");
  if (!encoding) return std::unexpected(HintedString(std::move(encoding.error())));
  auto e = Cast<PixelEncoding>::from(*encoding);
  if (!e) return std::unexpected(std::move(e.error()));
  out.encoding = *e;
  // One loop fills both fields through pointers. Width comes first, so if both entries are bad the
  // error is about the width.
  for (auto [key, field] : {std::pair{"width", &out.width}, std::pair{"height", &out.height}}) {
    auto taken = dict_take(d, key);
    if (!taken) return std::unexpected(HintedString(std::move(taken.error())));
    auto n = Cast<std::uint32_t>::from(*taken);
    if (!n) return std::unexpected(std::move(n.error()));
    *field = *n;
  }
  if (auto done = dict_finish(d, {"encoding", "width", "height"}); !done)
    return std::unexpected(HintedString(std::move(done.error())));
  return out;
}

Value Cast<RasterFormat>::into(const RasterFormat& f) {
  // Gives a name for an exchange format and a dictionary for a pixel format, the two shapes that
  // `from` accepts.
  if (const auto* e = std::get_if<ExchangeFormat>(&f.v)) return Cast<ExchangeFormat>::into(*e);
  return Cast<PixelFormat>::into(std::get<PixelFormat>(f.v));
}
bool Cast<RasterFormat>::castable(const Value& v) {
  return Cast<ExchangeFormat>::castable(v) || Cast<PixelFormat>::castable(v);
}
HintedStrResult<RasterFormat> Cast<RasterFormat>::from(const Value& v) {
  if (auto e = find_in<ExchangeFormat>(kExchange, v)) return RasterFormat{*e};
  // Once the value is accepted as a pixel format, an error inside it is passed on as it is, which
  // says more than the general refusal at the end.
  if (Cast<PixelFormat>::castable(v)) {
    auto p = Cast<PixelFormat>::from(v);
    if (!p) return std::unexpected(std::move(p.error()));
    return RasterFormat{*p};
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<RasterFormat>::info() {
  return Cast<ExchangeFormat>::info() + Cast<PixelFormat>::info();
}

Value Cast<ImageFormat>::into(const ImageFormat& f) {
  if (const auto* r = std::get_if<RasterFormat>(&f.v)) return Cast<RasterFormat>::into(*r);
  return Cast<VectorFormat>::into(std::get<VectorFormat>(f.v));
}
bool Cast<ImageFormat>::castable(const Value& v) {
  return Cast<RasterFormat>::castable(v) || Cast<VectorFormat>::castable(v);
}
HintedStrResult<ImageFormat> Cast<ImageFormat>::from(const Value& v) {
  // Raster before vector: "png" is settled here, while "pdf" is no exchange name and goes on to
  // the vector table below.
  if (Cast<RasterFormat>::castable(v)) {
    auto r = Cast<RasterFormat>::from(v);
    if (!r) return std::unexpected(std::move(r.error()));
    return ImageFormat(*r);
  }
  if (auto f = find_in<VectorFormat>(kVector, v)) return ImageFormat(*f);
  // Reached when neither family accepts the value; the description covers both, so the error can
  // name all choices.
  return std::unexpected(info().error(v));
}
CastInfo Cast<ImageFormat>::info() {
  return Cast<RasterFormat>::info() + Cast<VectorFormat>::info();
}

}  // namespace morvane::library
