/*
 * Fills tables of function pointers from the picture libraries at run time. Each loader opens one
 * library and gives up the whole table if a single function is missing, so callers never see a
 * partly filled one. The accessors hold the outcome and hand out a pointer into it, which callers
 * must not free.
 */
#include "image_library.hpp"

#include <optional>

#include "quarnel/util/shared_library.hpp"

namespace quarnel::exports::docx::image {

namespace {

// The sonames are the ones the Debian packages install.
using util::shared_library::find;
using util::shared_library::open;

// The pointer types come from the header the program was compiled with, so the soname must name a
// library with the same binary interface.
std::optional<PngLibrary> load_png() {
  void* png = open("libpng16.so.16");
  if (!png) return std::nullopt;
  PngLibrary f{};
  if (!find(png, "png_image_begin_read_from_memory", f.image_begin_read_from_memory) ||
      !find(png, "png_image_finish_read", f.image_finish_read) ||
      !find(png, "png_image_free", f.image_free) ||
      !find(png, "png_image_write_to_memory", f.image_write_to_memory))
    return std::nullopt;
  return f;
}

// jpeg_CreateDecompress compares the version and struct size it is given with the library's own,
// so this soname and jpeglib.h have to change together.
std::optional<JpegLibrary> load_jpeg() {
  void* jpeg = open("libjpeg.so.62");
  if (!jpeg) return std::nullopt;
  JpegLibrary f{};
  if (!find(jpeg, "jpeg_std_error", f.std_error) ||
      !find(jpeg, "jpeg_CreateDecompress", f.create_decompress) ||
      !find(jpeg, "jpeg_destroy_decompress", f.destroy_decompress) ||
      !find(jpeg, "jpeg_mem_src", f.mem_src) || !find(jpeg, "jpeg_read_header", f.read_header) ||
      !find(jpeg, "jpeg_start_decompress", f.start_decompress) ||
      !find(jpeg, "jpeg_read_scanlines", f.read_scanlines) ||
      !find(jpeg, "jpeg_finish_decompress", f.finish_decompress))
    return std::nullopt;
  return f;
}

std::optional<GifLibrary> load_gif() {
  void* gif = open("libgif.so.7");
  if (!gif) return std::nullopt;
  GifLibrary f{};
  if (!find(gif, "DGifOpen", f.open) || !find(gif, "DGifCloseFile", f.close_file) ||
      !find(gif, "DGifGetRecordType", f.get_record_type) ||
      !find(gif, "DGifGetExtension", f.get_extension) ||
      !find(gif, "DGifGetExtensionNext", f.get_extension_next) ||
      !find(gif, "DGifExtensionToGCB", f.extension_to_gcb) ||
      !find(gif, "DGifGetImageDesc", f.get_image_desc) || !find(gif, "DGifGetLine", f.get_line))
    return std::nullopt;
  return f;
}

}  // namespace

const PngLibrary* png_library() {
  // Threads that arrive together wait here for the first one's load. An empty result is kept too,
  // so a library that failed to load is not tried again.
  static const std::optional<PngLibrary> library = load_png();
  return library ? &*library : nullptr;
}

const JpegLibrary* jpeg_library() {
  static const std::optional<JpegLibrary> library = load_jpeg();
  return library ? &*library : nullptr;
}

const GifLibrary* gif_library() {
  static const std::optional<GifLibrary> library = load_gif();
  return library ? &*library : nullptr;
}

}  // namespace quarnel::exports::docx::image
