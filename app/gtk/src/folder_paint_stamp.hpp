#pragma once
// When something a folder window shows reached the screen, for the test interface and the
// benchmarks that read it: the monotonic time after the next frame painted the widget.

#include <cstdint>
#include <functional>

#include <gtkmm/widget.h>

namespace quarnel::app::gtk {

// Calls `done` with g_get_monotonic_time() (microseconds) once the next frame of `widget`'s
// window has been painted; at once when the widget has no frame clock (not on screen).
void after_next_paint(Gtk::Widget& widget, std::function<void(std::int64_t)> done);

// The time between two frames of `widget`'s window as its frame clock reckons it
// (microseconds); 0 when the widget has no frame clock.
std::int64_t frame_interval(Gtk::Widget& widget);

}  // namespace quarnel::app::gtk
