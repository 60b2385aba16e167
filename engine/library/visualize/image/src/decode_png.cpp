// PNG through libpng. libpng reports errors by longjmp, so the frame that sets the jump
// holds only plain data; everything with a destructor lives in the caller's frame.

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "decoders.hpp"

namespace morvane::library::image::detail {

namespace {

// State of one decode, reached by the callbacks through libpng's io and error pointers. `out` and
// `icc` point at objects in decode_png's frame, so a jump out of read_png skips no destructor.
struct PngRead {
  std::string_view data;
  // Never exceeds data.size(), because read_data checks before advancing; its subtraction
  // therefore cannot wrap.
  std::size_t at = 0;
  bool want_icc = false;
  // A fixed array lets on_error store the reason without allocating. An empty text means that no
  // reason was recorded.
  char message[256] = {};
  bool too_large = false;
  Pixels* out = nullptr;
  std::string* icc = nullptr;
  bool has_icc = false;
};

void read_data(png_structp png, png_bytep into, png_size_t len) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
  // Compares with what is left, as at + len could overflow. With 100 bytes and `at` 96, a request
  // for 8 exceeds the remaining 4 and png_error jumps away without returning.
  if (len > r->data.size() - r->at) {
    png_error(png, "unexpected end of data");
  }
  std::memcpy(into, r->data.data() + r->at, len);
  r->at += len;
}

void on_error(png_structp png, png_const_charp message) {
  auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
  // The text may sit in a libpng frame that the jump discards, so it is copied first, cut to 255
  // characters.
  std::snprintf(r->message, sizeof r->message, "%s", message);
  // An error callback must not return to libpng. The jump lands in whichever of read_png,
  // read_rows and read_end last called setjmp.
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Expects the color type and depth after the transforms, when palettes have become RGB or RGBA;
// the default case thus stands for RGBA.
PixelType type_for(int color_type, int depth) {
  const bool wide = depth == 16;
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
      return wide ? PixelType::Luma16 : PixelType::Luma8;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return wide ? PixelType::LumaA16 : PixelType::LumaA8;
    case PNG_COLOR_TYPE_RGB:
      return wide ? PixelType::Rgb16 : PixelType::Rgb8;
    default:
      return wide ? PixelType::Rgba16 : PixelType::Rgba8;
  }
}

// Only plain data between the jump and its target.
bool read_png(png_structp png, png_infop info, PngRead& r) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &r, read_data);
  // No bound on the sides themselves: the pixel bound below decides.
  png_set_user_limits(png, PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  int depth = png_get_bit_depth(png, info);
  int color = png_get_color_type(png, info);
  // Palettes and low depths become 8-bit channels; transparency becomes alpha.
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  // Expansion scales the values too: a 2-bit gray of 2 becomes 170, not 2.
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  // PNG stores 16-bit samples high byte first. Swapping turns the bytes 12 34 into 34 12, the
  // order of a little-endian host.
  if (depth == 16) png_set_swap(png);
  png_set_interlace_handling(png);
  // From here on `info` describes the transformed rows, so depth and color are read again; the
  // stored values would give a palette image the wrong type.
  png_read_update_info(png, info);
  depth = png_get_bit_depth(png, info);
  color = png_get_color_type(png, info);
  const PixelType type = type_for(color, depth);
  const std::uint64_t pixel = channels_of(type) * channel_bytes(type);
  // The row size must match exactly, since png_read_image later writes whole rows into a buffer
  // laid out from `pixel`. Ten RGBA pixels of 16-bit channels need 80 bytes.
  if (!within_limit(width, height, pixel) || png_get_rowbytes(png, info) != width * pixel) {
    r.too_large = !within_limit(width, height, pixel);
    if (!r.too_large) std::snprintf(r.message, sizeof r.message, "unexpected row layout");
    return false;
  }
  if (r.want_icc) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 len = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &len) != 0 && len > 0) {
      r.has_icc = true;
      // The profile belongs to `info`, so it is copied before that is destroyed.
      r.icc->assign(reinterpret_cast<const char*>(profile), len);
    }
  }
  r.out->type = type;
  r.out->width = width;
  r.out->height = height;
  // Allocated after the limit check and after the last libpng call here, so no jump can cross the
  // resize.
  r.out->data.resize(static_cast<std::size_t>(width) * height * pixel);
  return true;
}

bool read_rows(png_structp png, png_bytepp rows) {
  // The jump target set in read_png died with that frame, so each function that calls into libpng
  // sets its own.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

// What follows the image data is not needed for the pixels: a damaged end is let be.
void read_end(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return;
  png_read_end(png, info);
}

}  // namespace

DecodeResult decode_png(std::string_view data, bool want_icc) {
  Pixels pixels;
  std::string icc;
  PngRead r;
  r.data = data;
  r.want_icc = want_icc;
  r.out = &pixels;
  r.icc = &icc;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, on_error, on_warning);
  if (png == nullptr) return std::unexpected(DecodeError{false, "out of memory"});
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::unexpected(DecodeError{false, "out of memory"});
  }
  // Releases both structs on every failure after their creation. A size refusal takes precedence
  // over any message.
  const auto fail = [&]() -> DecodeResult {
    png_destroy_read_struct(&png, &info, nullptr);
    if (r.too_large) return std::unexpected(too_large());
    return std::unexpected(DecodeError{false, r.message[0] ? r.message : "invalid PNG"});
  };
  if (!read_png(png, info, r)) return fail();
  std::vector<png_bytep> rows(pixels.height);
  const std::size_t stride = pixels.row_bytes();
  // The pointers stay valid only while the pixel buffer is not resized, so they are taken after
  // read_png has sized it.
  for (std::uint32_t y = 0; y < pixels.height; ++y) rows[y] = pixels.data.data() + y * stride;
  if (!read_rows(png, rows.data())) return fail();
  read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  Decoded out{std::move(pixels), std::nullopt};
  if (r.has_icc) out.icc = std::move(icc);
  return out;
}

// The chunks of a PNG from its start: the eXIf chunk wherever it stands.
std::optional<std::string_view> png_exif_block(std::string_view data) {
  if (data.size() < 8 || data.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8))
    return std::nullopt;
  std::size_t at = 8;
  // The smallest chunk has 12 bytes: length, type and checksum, four each. `at` never passes the
  // end, so the subtraction cannot wrap.
  while (data.size() - at >= 12) {
    const auto b = [&](std::size_t k) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + k]));
    };
    // The length is big-endian: 00 00 01 02 gives 258.
    const std::uint32_t len = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    const std::string_view type = data.substr(at + 4, 4);
    if (len > data.size() - at - 12) return std::nullopt;
    // A view into `data`, valid only as long as the caller's bytes.
    if (type == "eXIf") return data.substr(at + 8, len);
    if (type == "IEND") return std::nullopt;
    // From 8, a chunk with 13 bytes of content leads to 33.
    at += 12 + static_cast<std::size_t>(len);
  }
  return std::nullopt;
}

}  // namespace morvane::library::image::detail
