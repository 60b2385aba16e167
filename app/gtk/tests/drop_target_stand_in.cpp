// A window that takes files dropped on it, for the end-to-end run of dragging a diagram
// out: each dropped file is copied, under its own name, into the folder given.

#include <gtk/gtk.h>

#include <string>

namespace {

std::string out_folder;

gboolean on_drop(GtkDropTarget*, const GValue* value, double, double, gpointer) {
  if (!G_VALUE_HOLDS(value, G_TYPE_FILE)) return FALSE;
  auto* file = static_cast<GFile*>(g_value_get_object(value));
  char* name = g_file_get_basename(file);
  std::string to = out_folder + "/" + (name ? name : "dropped");
  g_free(name);
  GFile* dest = g_file_new_for_path(to.c_str());
  const gboolean ok =
      g_file_copy(file, dest, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, nullptr);
  g_object_unref(dest);
  return ok;
}

void activate(GtkApplication* app, gpointer) {
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "Drop Target");
  gtk_window_set_default_size(GTK_WINDOW(window), 240, 240);
  GtkWidget* label = gtk_label_new("Drop here");
  GtkDropTarget* target = gtk_drop_target_new(G_TYPE_FILE, GDK_ACTION_COPY);
  g_signal_connect(target, "drop", G_CALLBACK(on_drop), nullptr);
  gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(target));
  gtk_window_set_child(GTK_WINDOW(window), label);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  out_folder = argv[1];
  GtkApplication* app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
  char* args[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(app), 1, args);
  g_object_unref(app);
  return status;
}
