/*
 * Keeps a tooltip string on the widget under kText, where the signal handler and the getter both
 * look it up. The widget's data destructor frees it, so a view from row_tooltip lasts only until
 * the next set or the widget's end.
 */
#include "row_tooltip.hpp"

#include <string>

namespace quarnel::app::gtk {

namespace {

constexpr const char* kText = "quarnel-row-tooltip";

gboolean on_query_tooltip(GtkWidget* widget, int, int, gboolean, GtkTooltip* tooltip, gpointer) {
  const auto* text = static_cast<const std::string*>(g_object_get_data(G_OBJECT(widget), kText));
  if (!text || text->empty()) return FALSE;
  gtk_tooltip_set_text(tooltip, text->c_str());
  return TRUE;
}

}  // namespace

void set_row_tooltip(GtkWidget* widget, std::string_view text) {
  auto* held = static_cast<std::string*>(g_object_get_data(G_OBJECT(widget), kText));
  if (!held) {
    held = new std::string;
    g_object_set_data_full(
        G_OBJECT(widget), kText, held, +[](gpointer p) { delete static_cast<std::string*>(p); });
    // Connected only when the string is first made, so rebinding a row never adds a second
    // handler.
    g_signal_connect(widget, "query-tooltip", G_CALLBACK(on_query_tooltip), nullptr);
  }
  held->assign(text);
  gtk_widget_set_has_tooltip(widget, !text.empty());
}

std::string_view row_tooltip(GtkWidget* widget) {
  const auto* text = static_cast<const std::string*>(g_object_get_data(G_OBJECT(widget), kText));
  return text ? std::string_view(*text) : std::string_view();
}

}  // namespace quarnel::app::gtk
