#pragma once
// Raster images: pixels decoded once per distinct (data, format, profile), turned by the
// file's EXIF orientation, with the ICC profile in force and the resolution the file
// states. Decoders read only the bytes in memory, and every image is measured against
// a memory bound before its pixels are allocated.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/visualize/image/format.hpp"

namespace morvane::library::image {

// What one image may allocate for its pixels while decoding.
inline constexpr std::uint64_t kMaxDecodeBytes = std::uint64_t{512} << 20;

enum class PixelType : std::uint8_t {
  Luma8,
  LumaA8,
  Rgb8,
  Rgba8,
  Luma16,
  LumaA16,
  Rgb16,
  Rgba16,
  Rgb32F,
  Rgba32F,
};
std::uint32_t channels_of(PixelType t);
// Bytes of one channel: 1, 2 or 4.
std::uint32_t channel_bytes(PixelType t);
std::string_view name_of(PixelType t);

// Rows from the top, pixels left to right, channels in order, no bytes between rows;
// 16-bit and float channels in the machine's byte order.
struct Pixels {
  PixelType type = PixelType::Rgba8;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> data;

  std::size_t pixel_bytes() const { return channels_of(type) * channel_bytes(type); }
  std::size_t row_bytes() const { return pixel_bytes() * width; }
};

// The pixels turned as an EXIF orientation asks (1 to 8; other values change nothing).
void apply_orientation(Pixels& pixels, std::uint32_t orientation);

class RasterImage {
 public:
  struct Inner {
    Bytes data;
    RasterFormat format;
    std::shared_ptr<const Pixels> dynamic;
    std::optional<std::uint32_t> exif_rotation;
    std::optional<Bytes> icc;
    std::optional<double> dpi;
  };

  // Memoised: equal arguments give the same shared image, or the same message.
  static StrResult<RasterImage> new_impl(const Bytes& data, const RasterFormat& format,
                                         const Smart<Bytes>& icc);

  const Bytes& data() const { return inner_->data; }
  const RasterFormat& format() const { return inner_->format; }
  const Pixels& dynamic() const { return *inner_->dynamic; }
  const std::optional<std::uint32_t>& exif_rotation() const { return inner_->exif_rotation; }
  const std::optional<Bytes>& icc() const { return inner_->icc; }
  const std::optional<double>& dpi() const { return inner_->dpi; }
  std::uint32_t width() const { return inner_->dynamic->width; }
  std::uint32_t height() const { return inner_->dynamic->height; }
  // The data, the format and the profile: what the image is made of.
  void hash(utils::StableHasher& h) const;
  const Inner* ptr() const { return inner_.get(); }

  friend bool operator==(const RasterImage& a, const RasterImage& b) {
    return a.inner_ == b.inner_;
  }

 private:
  explicit RasterImage(std::shared_ptr<const Inner> inner) : inner_(std::move(inner)) {}
  friend StrResult<RasterImage> decode_raster(const Bytes& data, const RasterFormat& format,
                                              const Smart<Bytes>& icc);
  std::shared_ptr<const Inner> inner_;
};

// The work `new_impl` memoises, run every time: for the fuzz targets and benchmarks.
StrResult<RasterImage> decode_raster(const Bytes& data, const RasterFormat& format,
                                     const Smart<Bytes>& icc);

// How many decodes have run in this process (memo hits do not count).
std::uint64_t raster_decodes();

// The resolution a file's metadata states, in the order EXIF, JFIF, PNG pHYs; none
// unless above zero. Exposed for the tests.
std::optional<double> resolution_of(std::string_view data);
// The EXIF orientation a file states, if any.
std::optional<std::uint32_t> orientation_of(std::string_view data);

}  // namespace morvane::library::image
