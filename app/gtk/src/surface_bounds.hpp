#pragma once
// Where a widget is drawn, for the test interface: pixels from the top left corner of its
// window's surface, which is what a pointer event or a screenshot of that window counts in.

#include <gtkmm/widget.h>
#include <nlohmann/json.hpp>

namespace quarnel::app::gtk {

// {"x", "y", "width", "height"}, or null while the widget is not drawn.
nlohmann::json surface_bounds(const Gtk::Widget& widget);

}  // namespace quarnel::app::gtk
