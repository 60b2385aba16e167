/*
 * Turns image bytes and SVG icons into PNG for a Word document. The decoder is picked by the
 * leading bytes: a PNG is decoded as a test and returned as it came, while a JPEG or the first GIF
 * frame becomes raw pixels that are then encoded. An icon is drawn onto a cairo surface, and the
 * PNG that cairo streams is collected in a string. The libraries are reached through tables that
 * can be null, and a null one yields no picture. Picture sizes are checked before pixel buffers
 * are allocated.
 */
#include "docx_image.hpp"

#include <csetjmp>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "image_library.hpp"
#include "svg_library.hpp"

namespace quarnel::exports::docx::image {

namespace {

bool starts_with(std::string_view bytes, std::string_view magic) {
  // substr stops at the end of the input, so bytes shorter than the magic compare unequal and
  // nothing is read past them.
  return bytes.substr(0, magic.size()) == magic;
}

// Pixels in rows of `channels` bytes (3 RGB or 4 RGBA) as PNG.
std::optional<Png> encode(const std::vector<unsigned char>& pixels, std::uint32_t width,
                          std::uint32_t height, int channels) {
  const PngLibrary* png = png_library();
  if (!png) return std::nullopt;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call, without a buffer, only reports the size needed; the second one writes. A row
  // stride of 0 means rows packed without gaps, so pixels must hold width × height × channels
  // bytes.
  if (!png->image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr) ||
      size == 0)
    return std::nullopt;
  std::string out(size, '\0');
  if (!png->image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
    return std::nullopt;
  // The second call sets size to the bytes actually written, and the string is cut to match.
  out.resize(size);
  return Png{std::move(out), width, height};
}

std::optional<Png> from_png(std::string_view bytes) {
  const PngLibrary* png = png_library();
  if (!png) return std::nullopt;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png->image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  // One factor is widened to 64 bits first: 65536 × 65536 would wrap to 0 in 32 bits and pass the
  // limit. A picture at the limit of 40 million pixels takes 160 MB as RGBA.
  if (image.width == 0 || image.height == 0 ||
      static_cast<std::uint64_t>(image.width) * image.height > kMaxPixels) {
    png->image_free(&image);
    return std::nullopt;
  }
  // The whole picture is decoded once, so that a damaged file is turned away here and not
  // shown broken by the word processor.
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png->image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png->image_free(&image);
    return std::nullopt;
  }
  return Png{std::string(bytes), image.width, image.height};
}

struct JpegError {
  // Must stay the first member: jpeg_fail receives a pointer to the manager and casts it to the
  // whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default handler ends the process. The
// jump leads back into decode_jpeg instead.
[[noreturn]] void jpeg_fail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
// Drops warnings and trace messages, so a warning alone does not stop a decode.
void jpeg_quiet(j_common_ptr, int) {}

// A progressive file may hold thousands of tiny scans, each of which walks the whole
// picture: real encoders write a dozen or so.
constexpr int kMaxJpegScans = 256;
void jpeg_progress(j_common_ptr info) {
  // Runs from libjpeg's progress hook while it works. Scan 256 still passes; scan 257 leaves by
  // the same jump as a library error.
  if (info->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans)
    jpeg_fail(info);
}

struct Decoded {
  std::vector<unsigned char> pixels;
  std::uint32_t width = 0, height = 0;
};

// Only C frames lie between the jump and its target; `out` lives in the caller.
bool decode_jpeg(std::string_view bytes, Decoded& out) {
  const JpegLibrary* const jpeg = jpeg_library();
  if (!jpeg) return false;
  jpeg_decompress_struct info;
  JpegError error;
  // The handlers must be in place before create_decompress, which can itself raise an error.
  info.err = jpeg->std_error(&error.manager);
  error.manager.error_exit = jpeg_fail;
  error.manager.emit_message = jpeg_quiet;
  // setjmp gives 0 on the direct call and 1 after a jump, so this branch is where errors raised by
  // the library calls below end up.
  if (setjmp(error.jump)) {
    jpeg->destroy_decompress(&info);
    return false;
  }
  jpeg->create_decompress(&info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  jpeg_progress_mgr progress{};
  progress.progress_monitor = jpeg_progress;
  // Set after create_decompress, because that call clears the struct but keeps err.
  info.progress = &progress;
  jpeg->mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<unsigned long>(bytes.size()));
  if (jpeg->read_header(&info, TRUE) != JPEG_HEADER_OK ||
      static_cast<std::uint64_t>(info.image_width) * info.image_height > kMaxPixels ||
      info.image_width == 0 || info.image_height == 0) {
    jpeg->destroy_decompress(&info);
    return false;
  }
  // Asks for three bytes per pixel, so a grey file is expanded. A colour space the library cannot
  // convert to RGB raises an error and lands in the setjmp branch.
  info.out_color_space = JCS_RGB;
  jpeg->start_decompress(&info);
  if (info.output_components != 3) {
    jpeg->destroy_decompress(&info);
    return false;
  }
  out.width = info.output_width;
  out.height = info.output_height;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  // read_scanlines advances output_scanline, which both ends the loop and gives the address of the
  // next row.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row =
        out.pixels.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 3;
    jpeg->read_scanlines(&info, &row, 1);
  }
  jpeg->finish_decompress(&info);
  jpeg->destroy_decompress(&info);
  return true;
}

std::optional<Png> from_jpeg(std::string_view bytes) {
  Decoded decoded;
  try {
    if (!decode_jpeg(bytes, decoded)) return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return encode(decoded.pixels, decoded.width, decoded.height, 3);
}

struct GifInput {
  std::string_view bytes;
  std::size_t at = 0;
};

int gif_read(GifFileType* gif, GifByteType* into, int wanted) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  // The position never passes the end of the input, so the subtraction cannot wrap. Near the end
  // fewer bytes than wanted are returned, which giflib takes as a failed read.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)),
                                              in->bytes.size() - in->at);
  std::memcpy(into, in->bytes.data() + in->at, n);
  in->at += n;
  return static_cast<int>(n);
}

// Closes the file on the many early returns of from_gif.
struct GifCloser {
  const GifLibrary& f;
  GifFileType* gif;
  ~GifCloser() {
    int ignored = 0;
    if (gif) f.close_file(gif, &ignored);
  }
};

// The first frame only, placed on the logical screen; what lies outside it is transparent.
std::optional<Png> from_gif(std::string_view bytes) {
  const GifLibrary* library = gif_library();
  if (!library) return std::nullopt;
  const GifLibrary& f = *library;
  GifInput input{bytes};
  int error = 0;
  GifFileType* gif = f.open(&input, gif_read, &error);
  if (!gif) return std::nullopt;
  GifCloser closer{f, gif};
  const std::uint32_t width = static_cast<std::uint32_t>(std::max(gif->SWidth, 0));
  const std::uint32_t height = static_cast<std::uint32_t>(std::max(gif->SHeight, 0));
  if (width == 0 || height == 0 || static_cast<std::uint64_t>(width) * height > kMaxPixels)
    return std::nullopt;
  // -1 matches no palette index, so without a graphics control block no pixel is left out as
  // transparent.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (f.get_record_type(gif, &type) == GIF_ERROR) return std::nullopt;
    if (type == TERMINATE_RECORD_TYPE) return std::nullopt;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (f.get_extension(gif, &code, &ext) == GIF_ERROR) return std::nullopt;
      // ext[0] is the length of the block and its data start at ext + 1; a graphics control block
      // needs 4 bytes.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (f.extension_to_gcb(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks must be consumed, or the next record would be looked for in the
      // middle of this extension.
      while (ext) {
        if (f.get_extension_next(gif, &ext) == GIF_ERROR) return std::nullopt;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (f.get_image_desc(gif) == GIF_ERROR) return std::nullopt;
    const GifImageDesc& d = gif->Image;
    // A frame's own palette takes precedence over the one of the screen.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || d.Width <= 0 || d.Height <= 0 ||
        static_cast<std::uint64_t>(d.Width) * d.Height > kMaxPixels)
      return std::nullopt;
    // Zero in all four channels is transparent, so only pixels the frame really paints need
    // writing.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
    // Interlaced frames store every 8th row, then the 4th, 2nd and odd rows.
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(d.Height));
    // rows maps the n-th stored line to its place in the frame. For an interlaced frame of height
    // 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    if (d.Interlace) {
      for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < d.Height; y += step) rows.push_back(y);
    } else {
      for (int y = 0; y < d.Height; ++y) rows.push_back(y);
    }
    for (const int y : rows) {
      // Lines that fall outside the screen are read as well, since the compressed data is one
      // continuous stream.
      if (f.get_line(gif, line.data(), d.Width) == GIF_ERROR) return std::nullopt;
      const long sy = static_cast<long>(d.Top) + y;
      if (sy < 0 || sy >= static_cast<long>(height)) continue;
      for (int x = 0; x < d.Width; ++x) {
        const long sx = static_cast<long>(d.Left) + x;
        const int index = line[static_cast<std::size_t>(x)];
        // Indices beyond the palette are skipped like the transparent one, which also keeps the
        // lookup below in bounds.
        if (sx < 0 || sx >= static_cast<long>(width) || index == transparent ||
            index >= map->ColorCount)
          continue;
        unsigned char* p =
            pixels.data() +
            (static_cast<std::size_t>(sy) * width + static_cast<std::size_t>(sx)) * 4;
        p[0] = map->Colors[index].Red;
        p[1] = map->Colors[index].Green;
        p[2] = map->Colors[index].Blue;
        p[3] = 255;
      }
    }
    return encode(pixels, width, height, 4);
  }
}

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  // An exception must not travel through cairo's C frames. The error status makes the PNG write
  // fail, and rasterise_icon then returns none.
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

struct HandleCloser {
  const SvgLibrary& f;
  RsvgHandle* handle;
  ~HandleCloser() { f.object_unref(handle); }
};
struct SurfaceCloser {
  const SvgLibrary& f;
  cairo_surface_t* surface;
  cairo_t* cr = nullptr;
  // The context is released before the surface it draws on; it is still null if creating the
  // surface failed.
  ~SurfaceCloser() {
    if (cr) f.destroy(cr);
    f.surface_destroy(surface);
  }
};

}  // namespace

std::optional<Png> to_png(std::string_view bytes) {
  try {
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return from_png(bytes);
    if (starts_with(bytes, "\xff\xd8\xff")) return from_jpeg(bytes);
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return from_gif(bytes);
  } catch (const std::bad_alloc&) {
  }
  return std::nullopt;
}

std::optional<Png> rasterise_icon(std::string_view svg) {
  const SvgLibrary* library = svg_library();
  if (!library) return std::nullopt;
  const SvgLibrary& f = *library;
  GError* error = nullptr;
  RsvgHandle* handle =
      f.handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!handle) {
    if (error) f.error_free(error);
    return std::nullopt;
  }
  HandleCloser closer{f, handle};
  gdouble w = 0, h = 0;
  if (!f.handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    // Icon files often carry only a view box.
    gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
    RsvgLength lw, lh;
    RsvgRectangle viewbox;
    f.handle_get_intrinsic_dimensions(handle, &has_width, &lw, &has_height, &lh, &has_viewbox,
                                      &viewbox);
    if (!has_viewbox) return std::nullopt;
    // The view box serves as the size. Only its proportions matter, since both sides are scaled by
    // 64 / h.
    w = viewbox.width;
    h = viewbox.height;
  }
  // Written as a negated comparison so that NaN is turned away too, along with zero and negative
  // sizes.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  // A 10 × 30 icon gives 21.33, rounded up to 22 pixels. The value stays a double until it is
  // clamped, because converting one too large for 32 bits would be undefined.
  const double scaled = std::ceil(w * kIconHeight / h);
  const std::uint32_t width = scaled < 1               ? 1u
                              : scaled > kIconMaxWidth ? kIconMaxWidth
                                                       : static_cast<std::uint32_t>(scaled);
  SurfaceCloser surface{
      f, f.image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), kIconHeight)};
  // cairo reports a failed creation through the surface's status, not by a null pointer.
  if (f.surface_status(surface.surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  surface.cr = f.create(surface.surface);
  // Uses the unrounded width to keep the proportions. A 1000 × 100 icon has a viewport 640 wide on
  // a surface of 256, so only its left part shows.
  const RsvgRectangle viewport{0, 0, w * kIconHeight / h, static_cast<double>(kIconHeight)};
  if (!f.handle_render_document(handle, surface.cr, &viewport, &error)) {
    if (error) f.error_free(error);
    return std::nullopt;
  }
  f.surface_flush(surface.surface);
  std::string png;
  if (f.surface_write_to_png_stream(surface.surface, append_png, &png) != CAIRO_STATUS_SUCCESS)
    return std::nullopt;
  return Png{std::move(png), width, kIconHeight};
}

}  // namespace quarnel::exports::docx::image
