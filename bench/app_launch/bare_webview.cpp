// A bare GTK window whose web view shows an HTML file; it quits once the load has finished.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "launch_marks.hpp"

namespace {

const char* g_uri = nullptr;

// The same moment quarnel-studio reports: the page has loaded the document.
void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer app) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  print_mark("painted");
  g_application_quit(G_APPLICATION(app));
}

void mapped(GtkWidget*, gpointer) { print_mark("mapped"); }

void activate(GtkApplication* app, gpointer) {
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 860, 1000);
  GtkWidget* view = webkit_web_view_new();
  gtk_window_set_child(GTK_WINDOW(window), view);
  g_signal_connect(window, "map", G_CALLBACK(mapped), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), app);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), g_uri);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: quarnel-launch-bare-webview FILE.html\n");
    return 2;
  }
  GFile* file = g_file_new_for_commandline_arg(argv[1]);
  char* uri = g_file_get_uri(file);
  g_uri = uri;
  GtkApplication* app =
      gtk_application_new("studio.quarnel.LaunchBareWebView", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
  char* args[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(app), 1, args);
  g_object_unref(app);
  g_free(uri);
  g_object_unref(file);
  return status;
}
