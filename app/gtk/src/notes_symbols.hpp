#pragma once
// The symbol names the review views use, as Adwaita symbolic icons.

#include <string>
#include <string_view>

#include <glib.h>
#include <gtk/gtk.h>

namespace quarnel::app::gtk {

inline const char* review_icon(std::string_view symbol) {
  struct Entry {
    std::string_view symbol;
    const char* icon;
  };
  static constexpr Entry kIcons[] = {
      {"wrench.adjustable", "applications-engineering-symbolic"},
      {"scissors", "edit-cut-symbolic"},
      {"text.badge.plus", "list-add-symbolic"},
      {"checkmark.seal", "emblem-ok-symbolic"},
      {"questionmark.bubble", "dialog-question-symbolic"},
      {"tablecells", "view-grid-symbolic"},
      {"lock", "changes-prevent-symbolic"},
      {"text.bubble", "document-edit-symbolic"},
      {"sparkles", "starred-symbolic"},
      {"person", "avatar-default-symbolic"},
      {"note.text", "accessories-text-editor-symbolic"},
      {"square.and.arrow.up", "send-to-symbolic"},
      {"plus.circle", "list-add-symbolic"},
      {"pencil.circle", "document-edit-symbolic"},
      {"minus.circle", "list-remove-symbolic"},
      {"checkmark.circle", "emblem-ok-symbolic"},
      {"xmark.octagon", "dialog-error-symbolic"},
      {"exclamationmark.triangle", "dialog-warning-symbolic"},
      {"doc", "text-x-generic-symbolic"},
      {"doc.text", "text-x-generic-symbolic"},
      {"doc.badge.plus", "document-new-symbolic"},
      {"doc.richtext", "x-office-document-symbolic"},
      {"safari", "web-browser-symbolic"},
      {"photo", "image-x-generic-symbolic"},
      {"arrow.down.app", "software-update-available-symbolic"},
  };
  for (const auto& e : kIcons)
    if (e.symbol == symbol) return e.icon;
  return "image-missing-symbolic";
}

// Text from a file or the page as a label can hold it: invalid UTF-8 becomes U+FFFD.
inline std::string valid_text(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out = valid ? valid : "";
  g_free(valid);
  return out;
}

// Text from a file, the folder or a repository inside Pango markup: never markup itself.
inline std::string markup_escaped(const std::string& text) {
  gchar* e = g_markup_escape_text(valid_text(text).c_str(), -1);
  std::string out = e ? e : "";
  g_free(e);
  return out;
}

// A label or description for assistive technologies.
inline void set_accessible(gpointer widget, GtkAccessibleProperty property,
                           const std::string& text) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), property, text.c_str(), -1);
}

}  // namespace quarnel::app::gtk
