#pragma once
// Tooltips of list rows. gtk_widget_set_tooltip_text asks the display where the pointer is
// each time it is called on a shown widget, a round trip to the X server, and a list binds
// every row it makes: a document's outline of a few hundred headings spent a tenth of a
// second of the main loop on it while the window opened. Here the text is kept on the
// widget and handed over only when GTK asks for the tooltip; the reader sees the same one.

#include <gtk/gtk.h>

#include <string_view>

namespace quarnel::app::gtk {

// Empty text: no tooltip.
void set_row_tooltip(GtkWidget* widget, std::string_view text);

// The text set_row_tooltip last gave the widget, "" if none.
std::string_view row_tooltip(GtkWidget* widget);

}  // namespace quarnel::app::gtk
