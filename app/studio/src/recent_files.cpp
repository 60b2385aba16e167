/*
 * Filters the desktop's shared recent list down to the local files registered under this program's
 * name, then sorts their paths by modification time.
 */
#include "recent_files.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

namespace quarnel::app::studio {

std::vector<std::string> recent_document_paths() {
  std::vector<std::pair<GDateTime*, std::string>> found;
  GtkRecentManager* manager = gtk_recent_manager_get_default();
  GList* items = gtk_recent_manager_get_items(manager);
  const char* program = g_get_prgname();
  for (GList* l = items; l; l = l->next) {
    auto* info = static_cast<GtkRecentInfo*>(l->data);
    // Without a program name no entry matches and the result is empty.
    if (gtk_recent_info_is_local(info) && program && gtk_recent_info_has_application(info, program))
      if (GFile* file = g_file_new_for_uri(gtk_recent_info_get_uri(info))) {
        if (char* path = g_file_get_path(file)) {
          // Takes its own reference on the time, since the entry holding it is released before the
          // sort.
          found.emplace_back(g_date_time_ref(gtk_recent_info_get_modified(info)), path);
          g_free(path);
        }
        g_object_unref(file);
      }
    gtk_recent_info_unref(info);
  }
  g_list_free(items);
  // Times 10:00, 12:00 and 11:00 come out as 12:00, 11:00, 10:00; equal times keep the list's
  // order.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return g_date_time_compare(a.first, b.first) > 0;
  });
  std::vector<std::string> out;
  out.reserve(found.size());
  for (auto& [when, path] : found) {
    out.push_back(std::move(path));
    g_date_time_unref(when);
  }
  return out;
}

}  // namespace quarnel::app::studio
