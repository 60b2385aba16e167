#pragma once
// Widgets a window needs only once the reader reaches for them, built then rather than before
// the window's first frame.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <utility>

namespace quarnel::app::gtk {

// Runs `open` each time `button` opens, before its popover shows. The function lives as long
// as the button: GTK 4.8 calls a popup function's destroy notify from the button's dispose
// without forgetting it, so a button disposed twice (once by its owner, again when a window
// that still held it, as its focus, lets go) ran the notify twice and freed the function twice.
// Kept as the button's data it is freed once, when the button is finalised.
inline void on_each_open(GtkMenuButton* button, std::function<void()> open) {
  auto* stored = new std::function<void()>(std::move(open));
  g_object_set_data_full(
      G_OBJECT(button), "quarnel-on-open", stored,
      +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  gtk_menu_button_set_create_popup_func(
      button,
      +[](GtkMenuButton*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); },
      stored, nullptr);
}

// Runs `build` the first time `button` opens, before its popover shows. A menu model given to
// a menu button builds a widget for every item at once; given here, in `build`, it is built
// when the menu is first opened, by pointer, key or the button's own activation.
inline void on_first_open(GtkMenuButton* button, std::function<void()> build) {
  on_each_open(button, [build = std::move(build)]() mutable {
    if (auto run = std::exchange(build, nullptr)) run();
  });
}

namespace first_frame_detail {

constexpr const char* kKey = "quarnel-after-first-frame";

inline gboolean run_when_idle(gpointer widget) {
  if (auto* run =
          static_cast<std::function<void()>*>(g_object_steal_data(G_OBJECT(widget), kKey))) {
    (*run)();
    delete run;
  }
  return G_SOURCE_REMOVE;
}

inline void after_paint(GdkFrameClock* clock, gpointer widget) {
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(after_paint), widget);
  // Low: a page loading in the window, which waits on this loop at each step, goes first.
  g_idle_add_full(G_PRIORITY_LOW, run_when_idle, g_object_ref(widget), g_object_unref);
}

inline void mapped(GtkWidget* widget, gpointer) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(mapped), nullptr);
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(widget))
    g_signal_connect_object(clock, "after-paint", G_CALLBACK(after_paint), widget,
                            GConnectFlags(0));
  else
    run_when_idle(widget);
}

}  // namespace first_frame_detail

// Runs `run` once, when the loop is idle after `widget` was first drawn: work the first frame
// need not wait for. A widget dropped before then never runs it.
inline void after_first_frame(GtkWidget* widget, std::function<void()> run) {
  g_object_set_data_full(
      G_OBJECT(widget), first_frame_detail::kKey, new std::function<void()>(std::move(run)),
      +[](gpointer f) { delete static_cast<std::function<void()>*>(f); });
  g_signal_connect(widget, "map", G_CALLBACK(first_frame_detail::mapped), nullptr);
}

// The menu of `button` built when it first opens or after its first frame, whichever comes
// first: it is there for whatever reads the window's menus once it is up.
inline void build_after_first_frame(GtkMenuButton* button, std::function<void()> build) {
  auto once = std::make_shared<std::function<void()>>(std::move(build));
  auto run = [once] {
    if (auto f = std::exchange(*once, nullptr)) f();
  };
  on_first_open(button, run);
  after_first_frame(GTK_WIDGET(button), run);
}

}  // namespace quarnel::app::gtk
