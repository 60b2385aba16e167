/*
 * Encodes a cairo ARGB32 surface as a PNG in memory through libpng. png_of checks the surface,
 * scans it for transparency and allocates the row buffer; encode then converts and writes one row
 * at a time, with append collecting the bytes. Errors inside libpng return by longjmp to the
 * setjmp in encode, which is why the buffers belong to png_of.
 */
#include "png_writer.hpp"

#include <cairo.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quarnel::app::webkit {

namespace {

// A single pixel with alpha below 255 makes the whole picture RGBA; the scan stops at the first
// one.
bool is_opaque(const unsigned char* data, int width, int height, int stride) {
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    for (int x = 0; x < width; ++x)
      if ((row[x] >> 24) != 0xff) return false;
  }
  return true;
}

// One row of premultiplied native-endian ARGB as RGB or straight RGBA bytes.
void convert_row(const std::uint32_t* in, int width, bool opaque, unsigned char* out) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t p = in[x];
    const unsigned a = p >> 24;
    unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    if (opaque) {
      *out++ = static_cast<unsigned char>(r);
      *out++ = static_cast<unsigned char>(g);
      *out++ = static_cast<unsigned char>(b);
      continue;
    }
    // Undoes the premultiplication, rounding to nearest: alpha 128 with a stored red of 64 gives
    // (64 × 255 + 64) / 128 = 128. Alpha 0 is excluded because it would divide by zero, and 255
    // needs no change.
    if (a != 0 && a != 0xff) {
      r = (r * 255 + a / 2) / a;
      g = (g * 255 + a / 2) / a;
      b = (b * 255 + a / 2) / a;
    }
    *out++ = static_cast<unsigned char>(r);
    *out++ = static_cast<unsigned char>(g);
    *out++ = static_cast<unsigned char>(b);
    *out++ = static_cast<unsigned char>(a);
  }
}

struct Output {
  std::string bytes;
};

void append(png_structp png, png_bytep data, png_size_t length) {
  bool grown = true;
  try {
    static_cast<Output*>(png_get_io_ptr(png))
        ->bytes.append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    grown = false;  // nothing may leave through libpng's C frames but its own error
  }
  // Called after the catch block has ended, because png_error leaves by longjmp and must not jump
  // out of a handler with an exception still active.
  if (!grown) png_error(png, "out of memory");
}

void no_flush(png_structp) {}

// Everything the encoder touches lives outside the function that calls setjmp, so a
// longjmp out of libpng skips no destructor.
bool encode(const unsigned char* data, int width, int height, int stride, bool opaque,
            std::vector<unsigned char>& row, Output& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // A libpng error in any call below lands here a second time with a nonzero value; the write
  // struct is freed and the caller gets false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append, no_flush);
  png_set_compression_level(png, Z_BEST_SPEED);
  // One fixed filter spares libpng from trying several on each row; Sub stores differences from
  // the pixel to the left.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    convert_row(reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride), width,
                opaque, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<std::string> png_of(cairo_surface_t* surface) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
    return std::nullopt;
  // Completes any pending drawing before the pixels are read directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (!data || width <= 0 || height <= 0) return std::nullopt;
  const bool opaque = is_opaque(data, width, height, stride);
  // The size must match what convert_row writes, three bytes per pixel when opaque and four
  // otherwise: a width of 1000 needs 3000 or 4000 bytes.
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * (opaque ? 3 : 4));
  Output out;
  // Bytes written before a failure are discarded along with out, so a caller never receives a
  // truncated PNG.
  if (!encode(data, width, height, stride, opaque, row, out)) return std::nullopt;
  return std::move(out.bytes);
}

}  // namespace quarnel::app::webkit
