#include "studio_folder_windows.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "quarnel/app/recent_folders.hpp"
#include "studio_mirrors.hpp"

namespace quarnel::app::studio {

StudioFolderWindows::StudioFolderWindows(Services services)
    : s_(std::move(services)),
      chooser_([app = s_.app] { return gtk_application_get_active_window(app); }),
      workspaces_(s_.documents.main, s_.documents.pool, s_.documents.core),
      registry_({*this, chooser_, s_.access, s_.documents.defaults, {}, s_.alert, {}}) {
  registry_.set_open_window([this](const model::FolderTarget& target) { open_window(target); });
}

StudioFolderWindows::~StudioFolderWindows() {
  *alive_ = false;
  registry_.set_open_window({});
  toplevels_.clear();
}

void StudioFolderWindows::open(const std::string& folder) {
  const files::Url url = files::Url::directory(folder);
  switch (auto seen = registry_.exists(url); seen ? (*seen ? 1 : 0) : -1) {
    case 1:
      // A folder the desktop or the command line handed over is the reader's choice, as
      // one picked in the open panel: it is granted, so its tabs open without asking.
      // Handed over, it is one of the recent folders too, unless it is a remote copy: the
      // Start window lists those by their repository.
      (void)s_.access.grant(url);
      if (!s_.mirrors || !s_.mirrors->is_in_mirror(url))
        docfiles::RecentFolders::add(url, s_.documents.defaults);
      registry_.present(model::FolderTarget::make(url), false);
      break;
    case 0:
      registry_.show_not_found(url);
      break;
    default:
      registry_.choose(false, url, std::nullopt);
      break;
  }
}

gtk::FolderWindow* StudioFolderWindows::restore(const std::vector<model::FolderTarget>& tabs,
                                                std::size_t selected,
                                                const std::function<void(GtkWindow*)>& shape) {
  if (tabs.empty()) return nullptr;
  (void)registry_.take_next_opens_as_tab();
  open_window(tabs.front(), shape);
  gtk::FolderWindow* window = toplevels_.back().get();
  for (std::size_t i = 1; i < tabs.size(); ++i) window->add_tab(tabs[i]);
  window->select_tab(selected);
  return window;
}

void StudioFolderWindows::open_window(const model::FolderTarget& target,
                                      const std::function<void(GtkWindow*)>& shape) {
  const bool as_tab = registry_.take_next_opens_as_tab();
  const std::string id = model::FolderWindowRegistry::identifier(target.folder);
  if (as_tab) {
    // A tab joins the first seen toplevel of its folder; a minimised one gets no tab.
    for (auto& window : toplevels_)
      if (window->identifier() == id && window->visible()) {
        window->add_tab(target);
        window->present();
        return;
      }
  }
  auto slot = std::make_shared<gtk::FolderWindow*>(nullptr);
  gtk::FolderWindowHooks hooks;
  hooks.closed = [this, slot] { close(*slot); };
  hooks.open_link = [this, slot](const std::string& uri) {
    if (s_.open_link) s_.open_link((*slot)->gtk_window(), uri);
  };
  hooks.document_painted = [this, slot] {
    if (s_.document_painted) s_.document_painted((*slot)->gtk_window());
  };
  hooks.activated = s_.activated;
  gtk::FolderToplevelServices services{
      s_.documents, workspaces_, registry_, s_.visits ? s_.visits() : nullptr, s_.received, {}};
  // The folder-window benchmark measures a pick against the same pick without a warm view.
  const char* warm = std::getenv("QUARNEL_STUDIO_WARM_VIEWS");
  services.warm_views = !warm || std::string_view(warm) != "0";
  if (StudioMirrors* copies = s_.mirrors) {
    services.mirror_containing = [copies](const files::Url& folder) {
      return copies->registered_copy(folder);
    };
    services.copy_mirror = [copies](const files::Url& folder) {
      return copies->copy_mirror(folder);
    };
    services.mark_copy_seen = [copies](const model::RemoteCopy& copy, const std::string& head,
                                       std::function<void()> done) {
      copies->mark_copy_seen(copy, head, std::move(done));
    };
    services.copy_title = [copies](const files::Url& folder) { return copies->title(folder); };
    copies->window_shows(target.folder);
  }
  auto window = std::make_unique<gtk::FolderWindow>(s_.app, services, target, std::move(hooks));
  *slot = window.get();
  if (s_.window_made) s_.window_made(*window);
  if (shape) shape(window->gtk_window());
  toplevels_.push_back(std::move(window));
  toplevels_.back()->present();
}

void StudioFolderWindows::close(gtk::FolderWindow* window) {
  // Dropped from an idle so that the window's own signal handler has returned first.
  std::weak_ptr<bool> alive = alive_;
  s_.documents.main.post([this, alive, window] {
    if (alive.expired()) return;
    auto it = std::find_if(toplevels_.begin(), toplevels_.end(),
                           [&](auto& w) { return w.get() == window; });
    if (it == toplevels_.end()) return;
    if (s_.window_gone) s_.window_gone((*it)->gtk_window());
    std::unique_ptr<gtk::FolderWindow> gone = std::move(*it);
    toplevels_.erase(it);
  });
}

std::vector<model::FolderWindowHost::Shown> StudioFolderWindows::windows() const {
  std::vector<Shown> out;
  // The application's list is front to back by activation; folder windows are found in it.
  for (GList* l = gtk_application_get_windows(s_.app); l; l = l->next)
    for (const auto& window : toplevels_)
      if (GTK_WINDOW(l->data) == window->gtk_window())
        out.push_back({reinterpret_cast<std::uintptr_t>(window.get()), window->identifier(),
                       window->visible(), window->minimised()});
  return out;
}

void StudioFolderWindows::bring_forward(const Shown& shown) {
  for (auto& window : toplevels_)
    if (reinterpret_cast<std::uintptr_t>(window.get()) == shown.id) window->present();
}

std::vector<gtk::FolderWindow*> StudioFolderWindows::toplevels() const {
  std::vector<gtk::FolderWindow*> out;
  for (const auto& w : toplevels_) out.push_back(w.get());
  return out;
}

void StudioFolderWindows::quit() { registry_.app_will_quit(); }

}  // namespace quarnel::app::studio
