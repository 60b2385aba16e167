/*
 * Presents the alert and returns at once: no answer comes back to the caller, and the text is
 * copied into the dialog as it is built.
 */
#pragma once
// A message with one OK button over `parent` (none: over the application).

#include <adwaita.h>
#include <gtk/gtk.h>

#include <string>

namespace quarnel::app::gtk {

inline void show_alert(GtkWindow* parent, const char* title, const std::string& text) {
  GtkWidget* dialog = adw_message_dialog_new(parent, title, text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "ok", "OK");
  adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "ok");
  // Escape or closing the window therefore gives the same "ok" response as the button.
  adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "ok");
  if (GApplication* app = g_application_get_default(); app && GTK_IS_APPLICATION(app))
    gtk_window_set_application(GTK_WINDOW(dialog), GTK_APPLICATION(app));
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace quarnel::app::gtk
