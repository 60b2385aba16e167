#pragma once
// Widgets a window needs only once the reader reaches for them, built then rather than before
// the window's first frame.

#include <gtk/gtk.h>

#include <functional>
#include <utility>

namespace quarnel::app::gtk {

// Runs `build` the first time `button` opens, before its popover shows. A menu model given to
// a menu button builds a widget for every item at once; given here, in `build`, it is built
// when the menu is first opened, by pointer, key or the button's own activation.
inline void on_first_open(GtkMenuButton* button, std::function<void()> build) {
  gtk_menu_button_set_create_popup_func(
      button,
      +[](GtkMenuButton*, gpointer data) {
        auto* pending = static_cast<std::function<void()>*>(data);
        if (auto run = std::exchange(*pending, nullptr)) run();
      },
      new std::function<void()>(std::move(build)),
      +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace quarnel::app::gtk
