/*
 * Asks for a link in a modal dialog and hands the trimmed text to a callback. prefill() turns a
 * piece of text into the entry's starting value, and run() builds and presents the dialog without
 * waiting for the answer. The answer arrives later in the response handler, which reaches the
 * entry and the callback through a heap-allocated State tied to the signal connection.
 */
#include "quarnel/app/open_url_sheet.hpp"

#include <adwaita.h>

#include <memory>
#include <utility>

#include "quarnel/app/remote_routing.hpp"

namespace quarnel::app::gtk::open_url_sheet {

std::string prefill(const std::optional<std::string>& text) {
  if (!text) return {};
  const std::string_view trimmed = remote::trim_link(*text);
  const auto parts = remote::link_parts(trimmed);
  // Whitespace inside, another scheme or no host: a copied text that is not a link.
  if (!parts || parts->scheme != "https" || parts->host.empty()) return {};
  return std::string(trimmed);
}

void run(GtkWindow* parent, const std::string& prefilled, std::function<void(std::string)> open) {
  if (GApplication* app = g_application_get_default(); app && GTK_IS_APPLICATION(app)) {
    // Without a parent the dialog attaches to the application's active window; that may be null
    // too.
    if (!parent) parent = gtk_application_get_active_window(GTK_APPLICATION(app));
  }
  GtkWidget* dialog = adw_message_dialog_new(parent, kTitle, kInformative);
  gtk_window_set_title(GTK_WINDOW(dialog), kTitle);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (GApplication* app = g_application_get_default(); app && GTK_IS_APPLICATION(app))
    gtk_window_set_application(GTK_WINDOW(dialog), GTK_APPLICATION(app));
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_size_request(entry, 420, 24);
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "https://github.com/owner/repo/tree/main/docs");
  gtk_editable_set_text(GTK_EDITABLE(entry), prefilled.c_str());
  // Return in the entry triggers the default response, "open", set further down.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, "URL", -1);
  adw_message_dialog_set_extra_child(ADW_MESSAGE_DIALOG(dialog), entry);
  adw_message_dialog_add_responses(ADW_MESSAGE_DIALOG(dialog), "open", "Open", "cancel", "Cancel",
                                   nullptr);
  adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(dialog), "open",
                                             ADW_RESPONSE_SUGGESTED);
  adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "open");
  adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
  struct State {
    GtkWidget* entry;
    std::function<void(std::string)> open;
  };
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
        auto* state = static_cast<State*>(data);
        // Cancelling, closing and an empty callback all end here.
        if (!response || std::string_view(response) != "open" || !state->open) return;
        const std::string text(
            remote::trim_link(gtk_editable_get_text(GTK_EDITABLE(state->entry))));
        // The callback is moved out before it is called, so it runs at most once. Blank text calls
        // nothing.
        if (!text.empty()) std::exchange(state->open, {})(text);
      }),
      new State{entry, std::move(open)},
      +[](gpointer data, GClosure*) { delete static_cast<State*>(data); }, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
  gtk_widget_grab_focus(entry);
}

}  // namespace quarnel::app::gtk::open_url_sheet
