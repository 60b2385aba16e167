// The least a window like quarnel-studio's must do before it is on screen: a libadwaita
// application window of the studio's default size whose web view starts loading an HTML
// file; it quits once the load has finished.

#include <adwaita.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "launch_marks.hpp"

namespace {

const char* g_uri = nullptr;

void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer app) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  print_mark("painted");
  g_application_quit(G_APPLICATION(app));
}

void mapped(GtkWidget*, gpointer) { print_mark("mapped"); }

void activate(GtkApplication* app, gpointer) {
  GtkWidget* window = adw_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 1000);
  GtkWidget* view = webkit_web_view_new();
  adw_application_window_set_content(ADW_APPLICATION_WINDOW(window), view);
  g_signal_connect(window, "map", G_CALLBACK(mapped), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), app);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), g_uri);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: quarnel-launch-bare-adw-webview FILE.html\n");
    return 2;
  }
  GFile* file = g_file_new_for_commandline_arg(argv[1]);
  char* uri = g_file_get_uri(file);
  g_uri = uri;
  AdwApplication* app =
      adw_application_new("studio.quarnel.LaunchBareAdwWebView", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
  char* args[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(app), 1, args);
  g_object_unref(app);
  g_free(uri);
  g_object_unref(file);
  return status;
}
