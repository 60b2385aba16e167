#pragma once
// What the application asks of the desktop: opening links, revealing files, the clipboard.

#include <string>
#include <vector>

#include "quarnel/app/display_clipboard.hpp"

typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::studio {

// Through the OpenURI portal, or GTK's own launcher when no portal answers.
void open_external_uri(GtkWindow* parent, const std::string& uri);

// Shows the files selected in the file manager (org.freedesktop.FileManager1), else the
// first one's folder through the OpenDirectory portal.
void reveal_files(GtkWindow* parent, const std::vector<std::string>& paths);

// The clipboard of the default display.
// Bytes that do not decode as an image leave the clipboard empty.
void clipboard_set_png(const std::string& png_bytes);

}  // namespace quarnel::app::studio
