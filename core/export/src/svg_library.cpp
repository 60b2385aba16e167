/*
 * Opens librsvg, cairo and two GLib libraries at run time and fills a table of function pointers,
 * all or nothing. svg_library() keeps the outcome of the first load(), a failure included, so a
 * library installed later is not noticed until the process restarts.
 */
#include "svg_library.hpp"

#include <optional>

#include "quarnel/util/shared_library.hpp"

namespace quarnel::exports::docx::image {

namespace {

// The sonames the Debian packages install.
constexpr const char* kRsvg = "librsvg-2.so.2";
constexpr const char* kCairo = "libcairo.so.2";
constexpr const char* kGobject = "libgobject-2.0.so.0";
constexpr const char* kGlib = "libglib-2.0.so.0";

std::optional<SvgLibrary> load() {
  using util::shared_library::find;
  void* rsvg = util::shared_library::open(kRsvg);
  void* cairo = util::shared_library::open(kCairo);
  void* gobject = util::shared_library::open(kGobject);
  void* glib = util::shared_library::open(kGlib);
  // Nothing here closes the handles, as the pointers are valid only while their libraries stay
  // loaded.
  if (!rsvg || !cairo || !gobject || !glib) return std::nullopt;
  SvgLibrary f{};
  // The chain stops at the first name it cannot find. A partly filled table is dropped, so callers
  // need to test only the table itself and not each pointer.
  const bool all =
      find(rsvg, "rsvg_handle_new_from_data", f.handle_new_from_data) &&
      find(rsvg, "rsvg_handle_get_intrinsic_size_in_pixels",
           f.handle_get_intrinsic_size_in_pixels) &&
      find(rsvg, "rsvg_handle_get_intrinsic_dimensions", f.handle_get_intrinsic_dimensions) &&
      find(rsvg, "rsvg_handle_render_document", f.handle_render_document) &&
      find(gobject, "g_object_unref", f.object_unref) && find(glib, "g_error_free", f.error_free) &&
      find(cairo, "cairo_image_surface_create", f.image_surface_create) &&
      find(cairo, "cairo_surface_status", f.surface_status) &&
      find(cairo, "cairo_create", f.create) && find(cairo, "cairo_destroy", f.destroy) &&
      find(cairo, "cairo_surface_destroy", f.surface_destroy) &&
      find(cairo, "cairo_surface_flush", f.surface_flush) &&
      find(cairo, "cairo_surface_write_to_png_stream", f.surface_write_to_png_stream);
  if (!all) return std::nullopt;
  return f;
}

}  // namespace

const SvgLibrary* svg_library() {
  static const std::optional<SvgLibrary> library = load();
  return library ? &*library : nullptr;
}

}  // namespace quarnel::exports::docx::image
