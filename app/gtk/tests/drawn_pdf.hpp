#pragma once
// A PDF of the given page sizes, each page a black rectangle 10 points inside its edges,
// drawn with cairo: pages of known size for the printer's tests.

#include <cairo-pdf.h>
#include <cairo.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace quarnel::app::gtk::test_pdf {

inline std::string pdf_of(std::initializer_list<std::pair<double, double>> sizes) {
  std::string bytes;
  auto sink = +[](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(sink, &bytes, sizes.begin()->first,
                                                                 sizes.begin()->second);
  cairo_t* cr = cairo_create(surface);
  for (auto [w, h] : sizes) {
    cairo_pdf_surface_set_size(surface, w, h);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 10, 10, w - 20, h - 20);
    cairo_fill(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return bytes;
}

}  // namespace quarnel::app::gtk::test_pdf
