#pragma once
// libpng, libjpeg and giflib, loaded the first time a Word export decodes a picture. Linked
// in, the three were loaded and relocated at the start of every run of every program that
// holds the export, and their symbols looked up one by one, while only an export with
// pictures needs them.

#include <gif_lib.h>
#include <png.h>

#include <cstddef>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace quarnel::exports::docx::image {

struct PngLibrary {
  decltype(&png_image_begin_read_from_memory) image_begin_read_from_memory;
  decltype(&png_image_finish_read) image_finish_read;
  decltype(&png_image_free) image_free;
  decltype(&png_image_write_to_memory) image_write_to_memory;
};

struct JpegLibrary {
  decltype(&jpeg_std_error) std_error;
  decltype(&jpeg_CreateDecompress) create_decompress;  // what jpeg_create_decompress expands to
  decltype(&jpeg_destroy_decompress) destroy_decompress;
  decltype(&jpeg_mem_src) mem_src;
  decltype(&jpeg_read_header) read_header;
  decltype(&jpeg_start_decompress) start_decompress;
  decltype(&jpeg_read_scanlines) read_scanlines;
  decltype(&jpeg_finish_decompress) finish_decompress;
};

struct GifLibrary {
  decltype(&DGifOpen) open;
  decltype(&DGifCloseFile) close_file;
  decltype(&DGifGetRecordType) get_record_type;
  decltype(&DGifGetExtension) get_extension;
  decltype(&DGifGetExtensionNext) get_extension_next;
  decltype(&DGifExtensionToGCB) extension_to_gcb;
  decltype(&DGifGetImageDesc) get_image_desc;
  decltype(&DGifGetLine) get_line;
};

// The functions, or null when the library or one of them cannot be loaded: pictures of
// that kind are then left out as when one fails to decode. Each is loaded once per
// process, safe from any thread.
const PngLibrary* png_library();
const JpegLibrary* jpeg_library();
const GifLibrary* gif_library();

}  // namespace quarnel::exports::docx::image
