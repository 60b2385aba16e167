/*
 * Gives a window its export and print actions, each of which asks a callback for the current
 * document when it is activated, so one set of actions serves whichever document is current then.
 */
#include "quarnel/app/export_actions.hpp"

#include <gtk/gtk.h>

#include "quarnel/app/document_detail.hpp"

namespace quarnel::app::gtk {

namespace {

using Current = std::function<DocumentDetail*()>;

// The signal connection owns Held and deletes it when it is dropped. An empty callback or a null
// detail makes the action do nothing.
void add(GtkWindow* window, const char* name, const Current& current,
         void (*act)(DocumentDetail&)) {
  GSimpleAction* action = g_simple_action_new(name, nullptr);
  struct Held {
    Current current;
    void (*act)(DocumentDetail&);
  };
  g_signal_connect_data(
      action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
        auto* held = static_cast<Held*>(data);
        if (DocumentDetail* detail = held->current ? held->current() : nullptr) held->act(*detail);
      }),
      new Held{current, act}, +[](gpointer data, GClosure*) { delete static_cast<Held*>(data); },
      GConnectFlags(0));
  // The map takes its own reference, so the local one is released next.
  g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
  g_object_unref(action);
}

}  // namespace

void install_export_actions(GtkWindow* window, std::function<DocumentDetail*()> current) {
  if (!G_IS_ACTION_MAP(window)) return;
  add(window, "export", current, [](DocumentDetail& d) { d.controller().show_export(); });
  add(window, "print", current, [](DocumentDetail& d) { d.print(); });
  add(window, "export-image-visible", current, [](DocumentDetail& d) { d.export_image(false); });
  add(window, "export-image-section", current, [](DocumentDetail& d) { d.export_image(true); });
  // Shortcuts are set on the application for the "win." names; a window without an application
  // gets the actions but no keys.
  if (GtkApplication* app = gtk_window_get_application(window)) {
    const char* export_keys[] = {"<Control><Shift>e", nullptr};
    const char* print_keys[] = {"<Control>p", nullptr};
    gtk_application_set_accels_for_action(app, "win.export", export_keys);
    gtk_application_set_accels_for_action(app, "win.print", print_keys);
  }
}

}  // namespace quarnel::app::gtk
