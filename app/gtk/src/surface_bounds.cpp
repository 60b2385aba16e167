#include "surface_bounds.hpp"

#include <gtk/gtk.h>

namespace quarnel::app::gtk {

nlohmann::json surface_bounds(const Gtk::Widget& widget) {
  auto* w = const_cast<GtkWidget*>(widget.gobj());
  GtkNative* native = gtk_widget_get_native(w);
  graphene_rect_t rect;
  if (!native || !gtk_widget_get_mapped(w) ||
      !gtk_widget_compute_bounds(w, GTK_WIDGET(native), &rect))
    return nullptr;
  // The surface also holds what the window draws around itself, such as its shadow.
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(native, &dx, &dy);
  return {{"x", rect.origin.x + dx},
          {"y", rect.origin.y + dy},
          {"width", rect.size.width},
          {"height", rect.size.height}};
}

}  // namespace quarnel::app::gtk
