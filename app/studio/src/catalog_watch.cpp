/*
 * Keeps file monitors on the folders behind the catalog's sections and reports a section as
 * changed when one of them, or GTK's recent list, signals. The paths of a listing go through
 * listed, which adjusts the section's monitors and answers whether the section is now followed.
 * The signal handlers carry pointers into this object, so the destructor disconnects them before
 * its members go.
 */
#include "catalog_watch.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <set>
#include <utility>

namespace quarnel::app::studio {
namespace {

// "/a/b.md" gives "/a" and "/b.md" gives "/"; a name without a slash gives an empty string, which
// listed skips.
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

CatalogWatch::CatalogWatch(std::function<void(intents::CatalogSection)> changed,
                           std::function<std::optional<std::string>()> received_folder)
    : changed_(std::move(changed)), received_folder_(std::move(received_folder)) {
  // The entries are made up front and a map never moves them, so the folder monitors can be given
  // their addresses as handler data.
  for (intents::CatalogSection s : intents::kAllSections) watched_[s] = Watched{this, s, {}};
  // The recent manager reads its file again when another program writes it, and says so.
  if (GtkRecentManager* manager = gtk_recent_manager_get_default()) {
    recent_ = g_object_ref(manager);
    recent_handler_ = g_signal_connect(
        manager, "changed", G_CALLBACK(+[](GtkRecentManager*, gpointer self) {
          static_cast<CatalogWatch*>(self)->changed(intents::CatalogSection::recent);
        }),
        this);
  }
}

CatalogWatch::~CatalogWatch() {
  for (auto& [section, watched] : watched_)
    for (auto& [path, folder] : watched.folders) stop(folder);
  if (recent_) {
    g_signal_handler_disconnect(recent_, recent_handler_);
    g_object_unref(recent_);
  }
}

void CatalogWatch::stop(Folder& folder) {
  if (!folder.monitor) return;
  // Disconnected before the monitor is released, so no late signal reaches a Watched entry that is
  // gone.
  g_signal_handler_disconnect(folder.monitor, folder.handler);
  g_file_monitor_cancel(folder.monitor);
  g_object_unref(folder.monitor);
  folder.monitor = nullptr;
}

void CatalogWatch::changed(intents::CatalogSection section) {
  if (changed_) changed_(section);
}

bool CatalogWatch::listed(intents::CatalogSection section, const std::vector<std::string>& paths) {
  Watched& watched = watched_[section];
  // The newest documents of the granted folders lie anywhere below them.
  if (section == intents::CatalogSection::in_folders) return false;
  std::set<std::string> wanted;
  for (const auto& p : paths) {
    if (std::string folder = folder_of(p); !folder.empty()) wanted.insert(std::move(folder));
    // The 257th folder already settles the refusal below, so the remaining paths need not be read.
    if (wanted.size() > kMaxFolders) break;
  }
  // This folder counts towards the limit too: 256 folders from the paths and a different one here
  // make 257, and the section is not followed.
  if (section == intents::CatalogSection::received && received_folder_)
    if (auto folder = received_folder_()) wanted.insert(*folder);
  if (wanted.size() > kMaxFolders) {
    for (auto& [path, folder] : watched.folders) stop(folder);
    watched.folders.clear();
    return false;
  }
  // Going from folders a and b to b and c, a is stopped here, b keeps its running monitor, and c
  // gets a new one in the next loop.
  for (auto it = watched.folders.begin(); it != watched.folders.end();) {
    if (wanted.contains(it->first)) {
      ++it;
      continue;
    }
    stop(it->second);
    it = watched.folders.erase(it);
  }
  for (const auto& path : wanted) {
    if (watched.folders.contains(path)) continue;
    GFile* file = g_file_new_for_path(path.c_str());
    // A folder that is not there yet is watched for its coming.
    GFileMonitor* monitor =
        g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(file);
    if (!monitor) {
      // Unwatchable: the section is listed anew each time until it lists elsewhere.
      for (auto& [p, folder] : watched.folders) stop(folder);
      watched.folders.clear();
      return false;
    }
    Folder folder{monitor, 0};
    folder.handler = g_signal_connect(
        monitor, "changed",
        G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer data) {
          auto* w = static_cast<Watched*>(data);
          w->self->changed(w->section);
        }),
        &watched);
    watched.folders.emplace(path, folder);
  }
  return true;
}

}  // namespace quarnel::app::studio
