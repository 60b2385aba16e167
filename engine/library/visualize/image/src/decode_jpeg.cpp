// JPEG through libjpeg-turbo. Its errors arrive by longjmp, so the frames between the
// jump and its target hold only plain data.

#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "decoders.hpp"

namespace morvane::library::image::detail {

namespace {

// A progressive file may hold any number of scans, each one a pass over the whole
// image; real files have about ten.
constexpr int kMaxScans = 1000;
// Rows decoded before they are turned into place.
constexpr JDIMENSION kStripRows = 16;

struct JpegRead {
  jpeg_error_mgr err{};
  std::uint32_t orientation = 1;
  std::vector<std::uint8_t>* strip = nullptr;
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
  bool too_large = false;
  bool want_icc = false;
  Pixels* out = nullptr;
  std::string* icc = nullptr;
  bool has_icc = false;
};

void on_error(j_common_ptr c) {
  auto* r = reinterpret_cast<JpegRead*>(c->err);
  (*c->err->format_message)(c, r->message);
  if (c->err->msg_code == JERR_OUT_OF_MEMORY || c->err->msg_code == JERR_NO_BACKING_STORE)
    r->too_large = true;
  std::longjmp(r->jump, 1);
}

void on_message(j_common_ptr, int) {}

void on_progress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->is_decompressor && d->input_scan_number > kMaxScans) {
    auto* r = reinterpret_cast<JpegRead*>(c->err);
    std::snprintf(r->message, sizeof r->message, "too many scans");
    std::longjmp(r->jump, 1);
  }
}

// Writes source rows [first, first + rows) of a w × h image, held in `strip`, to where
// the orientation puts them in `out` (already sized for the turned image).
void place_strip(Pixels& out, const std::uint8_t* strip, std::size_t n, std::uint32_t w,
                 std::uint32_t h, std::uint32_t first, std::uint32_t rows, std::uint32_t o) {
  const std::size_t out_stride = static_cast<std::size_t>(out.width) * n;
  std::uint8_t* dst = out.data.data();
  const std::size_t src_stride = static_cast<std::size_t>(w) * n;
  for (std::uint32_t k = 0; k < rows; ++k) {
    const std::uint32_t y = first + k;
    const std::uint8_t* src = strip + k * src_stride;
    switch (o) {
      case 2:
      case 3: {
        std::uint8_t* row = dst + static_cast<std::size_t>(o == 2 ? y : h - 1 - y) * out_stride;
        for (std::uint32_t x = 0; x < w; ++x)
          std::memcpy(row + static_cast<std::size_t>(w - 1 - x) * n, src + x * n, n);
        break;
      }
      case 4:
        std::memcpy(dst + static_cast<std::size_t>(h - 1 - y) * out_stride, src, src_stride);
        break;
      default: {
        // A source row becomes a column: x' from the row, y' from the column.
        const std::size_t col = (o == 5 || o == 8) ? y : h - 1 - y;
        for (std::uint32_t x = 0; x < w; ++x) {
          const std::size_t line = (o == 5 || o == 6) ? x : w - 1 - x;
          std::memcpy(dst + line * out_stride + col * n, src + x * n, n);
        }
      }
    }
  }
}

bool read_jpeg(jpeg_decompress_struct& d, JpegRead& r, std::string_view data) {
  if (setjmp(r.jump)) return false;
  jpeg_create_decompress(&d);
  d.mem->max_memory_to_use = static_cast<long>(kMaxDecodeBytes);
  d.progress = &r.progress;
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(data.data()),
               static_cast<unsigned long>(data.size()));
  if (r.want_icc) jpeg_save_markers(&d, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&d, TRUE);
  PixelType type = PixelType::Rgb8;
  switch (d.jpeg_color_space) {
    case JCS_GRAYSCALE:
      d.out_color_space = JCS_GRAYSCALE;
      type = PixelType::Luma8;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      d.out_color_space = JCS_CMYK;
      break;
    default:
      d.out_color_space = JCS_RGB;
      break;
  }
  const std::uint64_t channels = d.out_color_space == JCS_CMYK ? 4 : channels_of(type);
  if (!within_limit(d.image_width, d.image_height, channels)) {
    r.too_large = true;
    return false;
  }
  if (r.want_icc) {
    JOCTET* profile = nullptr;
    unsigned int len = 0;
    if (jpeg_read_icc_profile(&d, &profile, &len) && profile != nullptr && len > 0) {
      r.has_icc = true;
      r.icc->assign(reinterpret_cast<const char*>(profile), len);
    }
    std::free(profile);
  }
  jpeg_start_decompress(&d);
  const std::size_t pixel = static_cast<std::size_t>(d.output_components);
  const std::size_t stride = static_cast<std::size_t>(d.output_width) * pixel;
  const bool swap = r.orientation >= 5 && r.orientation <= 8;
  r.out->type = type;
  r.out->width = swap ? d.output_height : d.output_width;
  r.out->height = swap ? d.output_width : d.output_height;
  r.out->data.resize(stride * d.output_height);
  if (r.orientation < 2 || r.orientation > 8) {
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = r.out->data.data() + stride * d.output_scanline;
      jpeg_read_scanlines(&d, &row, 1);
    }
  } else {
    // Turned as the rows arrive, a strip of rows at a time: the pixels are held once.
    r.strip->resize(stride * kStripRows);
    while (d.output_scanline < d.output_height) {
      const JDIMENSION first = d.output_scanline;
      JDIMENSION rows = 0;
      while (rows < kStripRows && d.output_scanline < d.output_height) {
        JSAMPROW row = r.strip->data() + stride * rows;
        rows += jpeg_read_scanlines(&d, &row, 1);
      }
      place_strip(*r.out, r.strip->data(), pixel, d.output_width, d.output_height, first, rows,
                  r.orientation);
    }
  }
  jpeg_finish_decompress(&d);
  return true;
}

// Adobe's CMYK is stored inverted, as nearly every CMYK JPEG is written.
void cmyk_to_rgb(Pixels& p) {
  const std::size_t n = static_cast<std::size_t>(p.width) * p.height;
  std::uint8_t* d = p.data.data();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned k = d[4 * i + 3];
    d[3 * i + 0] = static_cast<std::uint8_t>(d[4 * i + 0] * k / 255);
    d[3 * i + 1] = static_cast<std::uint8_t>(d[4 * i + 1] * k / 255);
    d[3 * i + 2] = static_cast<std::uint8_t>(d[4 * i + 2] * k / 255);
  }
  p.data.resize(3 * n);
  p.type = PixelType::Rgb8;
}

}  // namespace

DecodeResult decode_jpeg(std::string_view data, bool want_icc, std::uint32_t orientation) {
  Pixels pixels;
  std::string icc;
  std::vector<std::uint8_t> strip;
  JpegRead r;
  r.orientation = orientation;
  r.strip = &strip;
  r.want_icc = want_icc;
  r.out = &pixels;
  r.icc = &icc;
  jpeg_decompress_struct d{};
  d.err = jpeg_std_error(&r.err);
  r.err.error_exit = on_error;
  r.err.emit_message = on_message;
  r.progress.progress_monitor = on_progress;
  const bool ok = read_jpeg(d, r, data);
  const bool cmyk = d.out_color_space == JCS_CMYK;
  jpeg_destroy_decompress(&d);
  if (!ok) {
    if (r.too_large) return std::unexpected(too_large());
    return std::unexpected(DecodeError{false, r.message[0] ? r.message : "invalid JPEG"});
  }
  if (cmyk) cmyk_to_rgb(pixels);
  Decoded out{std::move(pixels), std::nullopt};
  if (r.has_icc) out.icc = std::move(icc);
  return out;
}

}  // namespace morvane::library::image::detail
