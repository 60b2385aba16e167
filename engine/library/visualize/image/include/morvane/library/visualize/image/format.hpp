#pragma once
// Image formats: how documents name them, how a file's name and its first bytes give
// one, and the presentation options an image keeps (scaling, fit). Recognition never
// fails: what it does not know gives none.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/syntax/path.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library::image {

enum class ExchangeFormat : std::uint8_t { Png, Jpg, Gif, Webp };
enum class VectorFormat : std::uint8_t { Svg, Pdf };
enum class PixelEncoding : std::uint8_t { Rgb8, Rgba8, Luma8, Lumaa8 };
enum class ImageScaling : std::uint8_t { Smooth, Pixelated };
enum class ImageFit : std::uint8_t { Cover, Contain, Stretch };

// The names documents use for each value.
std::string_view name_of(ExchangeFormat f);
std::string_view name_of(VectorFormat f);
std::string_view name_of(PixelEncoding e);
std::string_view name_of(ImageScaling s);
std::string_view name_of(ImageFit f);
// Bytes per pixel of raw data in the encoding.
std::uint32_t channels_of(PixelEncoding e);

struct PixelFormat {
  PixelEncoding encoding = PixelEncoding::Rgb8;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

struct RasterFormat {
  std::variant<ExchangeFormat, PixelFormat> v;
  friend bool operator==(const RasterFormat&, const RasterFormat&) = default;
};

struct ImageFormat {
  std::variant<RasterFormat, VectorFormat> v;

  ImageFormat(RasterFormat r) : v(r) {}                  // NOLINT
  ImageFormat(ExchangeFormat f) : v(RasterFormat{f}) {}  // NOLINT
  ImageFormat(PixelFormat f) : v(RasterFormat{f}) {}     // NOLINT
  ImageFormat(VectorFormat f) : v(f) {}                  // NOLINT
  friend bool operator==(const ImageFormat&, const ImageFormat&) = default;

  // By content: the raster signatures, then gzip (taken for compressed SVG without
  // looking inside), then the SVG namespace and "%PDF-" within the first 2,048 bytes.
  // Raw pixels are never recognised.
  static std::optional<ImageFormat> detect(std::string_view data);
};

// PNG, JPEG, GIF and WebP by their signatures; every other format, known or not, none.
std::optional<ExchangeFormat> detect_exchange(std::string_view data);
// By the extension of the last segment, byte for byte: "PNG" is no extension we know.
std::optional<ImageFormat> determine_format_from_path(const syntax::VirtualPath& path);

void hash_value(utils::StableHasher& h, const ImageFormat& f);

}  // namespace morvane::library::image

namespace morvane::library {

template <>
struct Cast<image::ExchangeFormat> {
  static Value into(image::ExchangeFormat f);
  static bool castable(const Value& v);
  static HintedStrResult<image::ExchangeFormat> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<image::VectorFormat> {
  static Value into(image::VectorFormat f);
  static bool castable(const Value& v);
  static HintedStrResult<image::VectorFormat> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<image::PixelEncoding> {
  static Value into(image::PixelEncoding e);
  static bool castable(const Value& v);
  static HintedStrResult<image::PixelEncoding> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<image::PixelFormat> {
  // A dictionary: "encoding", "width", "height", in that order.
  static Value into(const image::PixelFormat& f);
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Dict; }
  static HintedStrResult<image::PixelFormat> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Dict); }
};
template <>
struct Cast<image::RasterFormat> {
  static Value into(const image::RasterFormat& f);
  static bool castable(const Value& v);
  static HintedStrResult<image::RasterFormat> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<image::ImageFormat> {
  static Value into(const image::ImageFormat& f);
  static bool castable(const Value& v);
  static HintedStrResult<image::ImageFormat> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<image::ImageScaling> {
  static Value into(image::ImageScaling s);
  static bool castable(const Value& v);
  static HintedStrResult<image::ImageScaling> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<image::ImageFit> {
  static Value into(image::ImageFit f);
  static bool castable(const Value& v);
  static HintedStrResult<image::ImageFit> from(const Value& v);
  static CastInfo info();
};

}  // namespace morvane::library
