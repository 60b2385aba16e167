/*
 * Asks for a folder through the platform's native dialog and hands the answer to a callback later.
 * choose() returns as soon as the dialog is up; the callback then gets the folder, or nullopt when
 * the dialog was cancelled or the choice has no local path.
 */
#include "quarnel/app/folder_chooser_native.hpp"

#include <gtk/gtk.h>

#include <utility>

namespace quarnel::app::gtk {

void NativeFolderChooser::choose(const model::FolderPanel& panel,
                                 std::function<void(std::optional<files::Url>)> done) {
  GtkWindow* parent = parent_ ? parent_() : nullptr;
  // The caller owns the reference returned here. It is kept while the dialog is up and given back
  // at the end of the response handler.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(panel.message.c_str(), parent,
                                                              GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                              panel.prompt.c_str(), "Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(chooser), panel.can_create_folders);
  if (panel.start) {
    GFile* start = g_file_new_for_path(panel.start->path().c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start, nullptr);
    g_object_unref(start);
  }
  using Done = std::function<void(std::optional<files::Url>)>;
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
        auto& answer = *static_cast<Done*>(data);
        std::optional<files::Url> chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
          GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
          // g_file_get_path gives null for a place without a local path; chosen then stays empty,
          // just as after Cancel.
          if (char* path = file ? g_file_get_path(file) : nullptr) {
            chosen = files::Url::directory(path);
            g_free(path);
          }
          if (file) g_object_unref(file);
        }
        // Taken out first: the answer may start another panel.
        Done once = std::exchange(answer, nullptr);
        if (once) once(std::move(chosen));
        g_object_unref(dialog);
      }),
      new Done(std::move(done)), +[](gpointer data, GClosure*) { delete static_cast<Done*>(data); },
      GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace quarnel::app::gtk
