/*
 * Puts text or HTML on the default display's clipboard, and does nothing when there is no display.
 * HTML is offered together with its plain text, so that a program which takes no HTML can still
 * paste.
 */
#include "quarnel/app/display_clipboard.hpp"

#include <gdk/gdk.h>

namespace quarnel::app::gtk {

void clipboard_set_text(const std::string& text) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  gdk_clipboard_set_text(gdk_display_get_clipboard(display), text.c_str());
}

void clipboard_set_html(const std::string& html, const std::string& plain) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  GBytes* html_bytes = g_bytes_new(html.data(), html.size());
  GBytes* plain_bytes = g_bytes_new(plain.data(), plain.size());
  GdkContentProvider* providers[] = {
      gdk_content_provider_new_for_bytes("text/html", html_bytes),
      gdk_content_provider_new_for_bytes("text/plain;charset=utf-8", plain_bytes),
      gdk_content_provider_new_for_bytes("text/plain", plain_bytes),
  };
  // The union takes over the three providers, so only the union itself and the two byte buffers
  // are released below.
  GdkContentProvider* both = gdk_content_provider_new_union(providers, 3);
  gdk_clipboard_set_content(gdk_display_get_clipboard(display), both);
  g_object_unref(both);
  g_bytes_unref(html_bytes);
  g_bytes_unref(plain_bytes);
}

}  // namespace quarnel::app::gtk
