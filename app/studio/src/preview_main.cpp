// quarnel-preview [FILE...]: a document's page in a small read-only window, as the file
// manager's "Open With" starts it; without a file, a chooser.

#include <gtk/gtk.h>

#include <cstdio>

#include "quick_preview.hpp"

int main(int argc, char** argv) {
  if (!gtk_init_check()) {
    std::fputs("quarnel-preview: no display to open a window on.\n", stderr);
    return 2;
  }
  return quarnel::app::studio::run_quick_preview(argc, argv);
}
