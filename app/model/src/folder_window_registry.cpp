/*
 * Decides whether a request to show a folder brings an open window forward, opens a new one or
 * waits for the opening hook during launch. Folders picked in the chooser must be granted access
 * before they are remembered and presented. The registry keeps weak references to the window
 * models, so listing them does not keep them alive, and it uses them to turn on following, to list
 * open folders and to close up at quitting. Folders are matched by canonical path, so different
 * spellings of one folder find the same window.
 */
#include "quarnel/app/folder_window_registry.hpp"

#include <algorithm>
#include <filesystem>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/folder_window_model.hpp"
#include "quarnel/app/recent_folders.hpp"

namespace quarnel::app::model {

FolderWindowRegistry::FolderWindowRegistry(Services services) : s_(std::move(services)) {}

std::string FolderWindowRegistry::identifier(const files::Url& folder) {
  return "folder:" + docfiles::SharedWorkspace::canonical_path(folder);
}

bool FolderWindowRegistry::path_exists(const std::string& path) const {
  if (s_.path_exists) return s_.path_exists(path);
  std::error_code ec;
  // The error_code form does not throw; a path that cannot be checked counts as not existing.
  return std::filesystem::exists(path, ec);
}

// --- presenting ---

void FolderWindowRegistry::present(const FolderTarget& target, bool new_tab) {
  // A request for a certain page or for a new tab skips the search, so it gets its own window even
  // if the folder is already open.
  if (!new_tab && !target.page) {
    if (auto window = window_for(target.folder)) {
      if (target.follow) (void)enable_follow(target.folder);
      s_.host.bring_forward(*window);
      return;
    }
  }
  if (open_window_) {
    next_opens_as_tab_ = new_tab;
    open_window_(target);
    return;
  }
  // Early in launch: the request waits for the hook; one wait per folder without a page.
  if (!target.page) {
    const std::string key = docfiles::SharedWorkspace::canonical_path(target.folder);
    const bool queued = std::any_of(pending_.begin(), pending_.end(), [&](const FolderTarget& t) {
      return !t.page && docfiles::SharedWorkspace::canonical_path(t.folder) == key;
    });
    if (queued) return;
  }
  pending_.push_back(target);
}

void FolderWindowRegistry::set_open_window(OpenWindow hook) {
  open_window_ = std::move(hook);
  if (!open_window_ || pending_.empty()) return;
  // The queue is emptied before presenting, because present can itself add to pending_ and would
  // disturb a loop over it.
  auto waiting = std::exchange(pending_, {});
  for (const auto& target : waiting) present(target, false);
}

std::optional<FolderWindowHost::Shown> FolderWindowRegistry::window_for(
    const files::Url& folder) const {
  // A window that is neither visible nor minimised does not count as open, so present opens a new
  // one instead.
  const std::string id = identifier(folder);
  for (const auto& window : s_.host.windows())
    if (window.identifier == id && (window.visible || window.minimised)) return window;
  return std::nullopt;
}

// --- existence and access ---

std::optional<bool> FolderWindowRegistry::exists(const files::Url& url) const {
  // Three answers: true when found, false when missing from a folder we have access to, and
  // nullopt when missing may just mean unreadable. Callers must compare with true or false, since
  // a plain test of the optional would take false for a yes.
  if (path_exists(url.path())) return true;
  if (!s_.access.folder_covering(url)) return std::nullopt;
  return false;
}

std::string FolderWindowRegistry::not_found_message(const files::Url& url) {
  return "\u201C" + url.last_component() + "\u201D could not be found.";
}

void FolderWindowRegistry::show_not_found(const files::Url& url) const {
  if (s_.alert) s_.alert(not_found_message(url), url.path());
}

std::string FolderWindowRegistry::choose_message(bool follow,
                                                 const std::optional<files::Url>& start,
                                                 bool start_exists) {
  if (start && start_exists)
    return "Open \u201C" + start->last_component() +
           "\u201D to let Quarnel Studio read the documents in it.";
  if (follow) return "Choose a folder. The window shows the newest Markdown file in it.";
  return "Choose a folder of Markdown or AsciiDoc documents, or an MkDocs or Zensical site.";
}

void FolderWindowRegistry::choose(bool follow, const std::optional<files::Url>& start,
                                  const std::optional<files::Url>& page) {
  FolderPanel panel;
  panel.start = start;
  panel.prompt = follow ? "Follow" : "Open";
  panel.message = choose_message(follow, start, start && exists(*start) == true);
  // The chooser may answer after the registry is gone. Since the callback holds a bare this, it
  // checks the alive_ token before using it.
  std::weak_ptr<bool> alive = alive_;
  s_.chooser.choose(panel, [this, alive, follow, page](std::optional<files::Url> picked) {
    if (alive.expired() || !picked) return;
    chosen(*picked, follow, page);
  });
}

void FolderWindowRegistry::chosen(const files::Url& picked, bool follow,
                                  const std::optional<files::Url>& page) {
  const files::Url folder = picked.is_directory() ? picked : files::Url::directory(picked.path());
  std::optional<files::Url> shown;
  // The reader may pick a different folder from the suggested one. A page outside the picked
  // folder is dropped, and the folder opens on a page of its own choosing.
  if (page && files::is_inside(*page, folder)) shown = page;
  // Access comes first: when it is refused, the folder is neither remembered nor opened.
  if (auto granted = s_.access.grant(folder); !granted) {
    if (s_.alert) s_.alert(granted.error().message, {});
    return;
  }
  remember(folder);
  present(FolderTarget::make(folder, shown, follow), false);
}

void FolderWindowRegistry::remember(const files::Url& folder) {
  // Folders inside the mirror are kept out of the recent list.
  if (s_.in_mirror && s_.in_mirror(folder)) return;
  docfiles::RecentFolders::add(folder, s_.defaults);
}

std::function<void(const files::Url&)> FolderWindowRegistry::new_tab_opener(
    const std::shared_ptr<FolderWindowModel>& model) {
  std::weak_ptr<FolderWindowModel> weak = model;
  std::weak_ptr<bool> alive = alive_;
  return [this, weak, alive](const files::Url& document) {
    auto m = weak.lock();
    if (!m || alive.expired()) return;
    const files::Url folder = m->shared()->folder();
    // Only a certain false reports the folder as missing. An unknown answer goes on to the access
    // test below, which asks the reader to choose the folder.
    if (exists(folder) == false) return show_not_found(folder);
    if (!s_.access.folder_covering(folder)) return choose(false, folder, document);
    remember(folder);
    present(FolderTarget::make(folder, document, false), true);
  };
}

bool FolderWindowRegistry::enable_follow(const files::Url& folder) {
  const std::string key = docfiles::SharedWorkspace::canonical_path(folder);
  // Searched from the end, so the most recently registered model for the folder is the one that
  // follows, and the others are left alone.
  for (auto it = registry_.rbegin(); it != registry_.rend(); ++it) {
    auto model = it->lock();
    if (!model || docfiles::SharedWorkspace::canonical_path(model->shared()->folder()) != key)
      continue;
    model->follow_newest.set(true);
    model->follow_if_needed(true);
    return true;
  }
  return false;
}

// --- the windows on screen ---

void FolderWindowRegistry::prune() {
  std::erase_if(registry_, [](const std::weak_ptr<FolderWindowModel>& w) { return w.expired(); });
}

void FolderWindowRegistry::register_model(const std::shared_ptr<FolderWindowModel>& model) {
  // Removing the model first means registering it twice leaves one entry, moved to the end where
  // enable_follow looks first.
  unregister_model(model.get());
  registry_.push_back(model);
}

void FolderWindowRegistry::unregister_model(const FolderWindowModel* model) {
  // Pruning comes first because an expired entry locks to null and can no longer be matched by its
  // address.
  prune();
  std::erase_if(registry_, [model](const std::weak_ptr<FolderWindowModel>& w) {
    return w.lock().get() == model;
  });
}

bool FolderWindowRegistry::note_created(const files::Url& folder) {
  // Keyed by the path as given. A second note for the same path returns false and leaves
  // created_for_ without a duplicate.
  if (!created_keys_.insert(folder.path()).second) return false;
  created_for_.push_back(folder);
  return true;
}

// Joins the live models, the noted folders and the waiting requests. A folder found in more than
// one of these appears more than once.
std::vector<files::Url> FolderWindowRegistry::open_folders() const {
  std::vector<files::Url> out;
  for (const auto& w : registry_)
    if (auto m = w.lock()) out.push_back(m->shared()->folder());
  out.insert(out.end(), created_for_.begin(), created_for_.end());
  for (const auto& t : pending_) out.push_back(t.folder);
  return out;
}

void FolderWindowRegistry::app_will_quit() {
  for (const auto& w : registry_)
    if (auto m = w.lock()) m->window_closed();
}

}  // namespace quarnel::app::model
