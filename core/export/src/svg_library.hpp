#pragma once
// librsvg and cairo, loaded the first time a Word export draws an icon. Linked in, they and
// the libraries they bring (about fifty) were loaded and relocated at the start of every run
// of every program that holds the export, a render or a listing included; now only an
// export that needs them pays for them.

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace quarnel::exports::docx::image {

struct SvgLibrary {
  decltype(&rsvg_handle_new_from_data) handle_new_from_data;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) handle_get_intrinsic_size_in_pixels;
  decltype(&rsvg_handle_get_intrinsic_dimensions) handle_get_intrinsic_dimensions;
  decltype(&rsvg_handle_render_document) handle_render_document;
  decltype(&g_object_unref) object_unref;
  decltype(&g_error_free) error_free;
  decltype(&cairo_image_surface_create) image_surface_create;
  decltype(&cairo_surface_status) surface_status;
  decltype(&cairo_create) create;
  decltype(&cairo_destroy) destroy;
  decltype(&cairo_surface_destroy) surface_destroy;
  decltype(&cairo_surface_flush) surface_flush;
  decltype(&cairo_surface_write_to_png_stream) surface_write_to_png_stream;
};

// The functions, or null when a library or one of them cannot be loaded: icons are then
// left out as when one fails to draw. Loaded once per process, safe from any thread.
const SvgLibrary* svg_library();

}  // namespace quarnel::exports::docx::image
