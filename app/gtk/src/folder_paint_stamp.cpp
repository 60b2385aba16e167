/*
 * Reports the time at which a widget's next frame has been painted, by waiting for one
 * "after-paint" of its frame clock, and reads the clock's frame interval.
 */
#include "folder_paint_stamp.hpp"

#include <gtk/gtk.h>

#include <utility>

namespace quarnel::app::gtk {

namespace {

// Lives on the heap from after_next_paint until painted() deletes it, and holds its own reference
// to the clock meanwhile.
struct Pending {
  std::function<void(std::int64_t)> done;
  GdkFrameClock* clock = nullptr;
  gulong handler = 0;
};

void painted(GdkFrameClock* clock, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Disconnecting first makes this a single shot. The callback is moved out and the record freed
  // before it runs, so it may ask for another paint itself.
  g_signal_handler_disconnect(clock, pending->handler);
  auto done = std::move(pending->done);
  g_object_unref(pending->clock);
  delete pending;
  if (done) done(g_get_monotonic_time());
}

}  // namespace

void after_next_paint(Gtk::Widget& widget, std::function<void(std::int64_t)> done) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  if (!clock) {
    if (done) done(g_get_monotonic_time());
    return;
  }
  auto* pending = new Pending{std::move(done), GDK_FRAME_CLOCK(g_object_ref(clock)), 0};
  pending->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(painted), pending);
  // An idle window paints no frames, so one is asked for.
  widget.queue_draw();
}

std::int64_t frame_interval(Gtk::Widget& widget) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  if (!clock) return 0;
  gint64 interval = 0;
  gint64 presentation = 0;
  gdk_frame_clock_get_refresh_info(clock, gdk_frame_clock_get_frame_time(clock), &interval,
                                   &presentation);
  return interval;
}

}  // namespace quarnel::app::gtk
