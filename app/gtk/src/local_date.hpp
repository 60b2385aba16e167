#pragma once
// Today's date in the local time zone, "2026-03-01", as shared reviews date their notes.

#include <glib.h>

#include <string>

namespace quarnel::app::gtk {

inline std::string local_date_today() {
  GDateTime* now = g_date_time_new_now_local();
  gchar* text = g_date_time_format(now, "%Y-%m-%d");
  std::string date = text ? text : "";
  g_free(text);
  g_date_time_unref(now);
  return date;
}

}  // namespace quarnel::app::gtk
