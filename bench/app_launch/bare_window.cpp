// A bare GTK window that quits once its first frame is painted.

#include <gtk/gtk.h>

#include "launch_marks.hpp"

namespace {

// The signal fires at the end of a frame, so the mark is taken after GTK has finished that frame's
// paint phase.
void after_paint(GdkFrameClock*, gpointer app) {
  print_mark("painted");
  g_application_quit(G_APPLICATION(app));
}

// The frame clock exists only once the widget is realized, which precedes mapping. Connecting here
// and not in activate therefore gets a clock to listen to.
void mapped(GtkWidget* window, gpointer app) {
  print_mark("mapped");
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  g_signal_connect(clock, "after-paint", G_CALLBACK(after_paint), app);
}

void activate(GtkApplication* app, gpointer) {
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 860, 1000);
  g_signal_connect(window, "map", G_CALLBACK(mapped), app);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  GtkApplication* app =
      gtk_application_new("studio.quarnel.LaunchBareWindow", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
