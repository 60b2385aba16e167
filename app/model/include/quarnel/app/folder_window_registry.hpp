#pragma once
// The process-wide router of folder windows: every request to show a folder ends here and
// is turned into bringing an existing window forward, opening a window or a tab, or
// waiting until windows can be opened. It also asks the reader for a folder, grants it,
// and keeps the models of the windows on screen. Main executor only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/app/folder_chooser.hpp"
#include "quarnel/app/folder_target.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::files {
class FolderAccess;
}  // namespace quarnel::app::files

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::model {

class FolderWindowModel;

// The toplevels of the application as the registry needs them, in the application's
// window order.
class FolderWindowHost {
 public:
  struct Shown {
    std::uintptr_t id = 0;
    std::string identifier;  // the tabbing identifier
    bool visible = false;
    bool minimised = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  virtual ~FolderWindowHost() = default;
  virtual std::vector<Shown> windows() const = 0;
  // De-minimises the window, makes it the key window and puts it in front.
  virtual void bring_forward(const Shown& window) = 0;
};

class FolderWindowRegistry {
 public:
  struct Services {
    FolderWindowHost& host;
    FolderChooser& chooser;
    files::FolderAccess& access;
    settings::DefaultsStore& defaults;
    // A folder inside a remote repository's local mirror stays out of the recent folders.
    std::function<bool(const files::Url& folder)> in_mirror;
    // A modal alert.
    std::function<void(const std::string& message, const std::string& detail)> alert;
    // Empty: asks the file system.
    std::function<bool(const std::string& path)> path_exists;
  };
  using OpenWindow = std::function<void(const FolderTarget&)>;

  explicit FolderWindowRegistry(Services services);

  // "folder:" and the folder's canonical path: the tabbing identifier of its windows.
  static std::string identifier(const files::Url& folder);

  void present(const FolderTarget& target, bool new_tab);
  void choose(bool follow, const std::optional<files::Url>& start,
              const std::optional<files::Url>& page);
  // The first visible or minimised window of the folder.
  std::optional<FolderWindowHost::Shown> window_for(const files::Url& folder) const;
  // True: the path exists. False: it is missing although a granted folder covers it.
  // None: no granted folder covers it, so it may only be hidden.
  std::optional<bool> exists(const files::Url& url) const;
  void show_not_found(const files::Url& url) const;
  // Shows a document of the model's folder in a new tab; does nothing once the model is gone.
  std::function<void(const files::Url&)> new_tab_opener(
      const std::shared_ptr<FolderWindowModel>& model);
  // Makes the latest window of the folder follow its newest document.
  bool enable_follow(const files::Url& folder);

  void register_model(const std::shared_ptr<FolderWindowModel>& model);
  void unregister_model(const FolderWindowModel* model);
  // Folders of registered windows, then of created models, then of waiting targets.
  std::vector<files::Url> open_folders() const;
  void app_will_quit();

  // Installing a hook presents every waiting target, in order, as a new-window request.
  void set_open_window(OpenWindow hook);
  const std::vector<FolderTarget>& pending() const { return pending_; }
  // True the first time a folder gets a model in this process.
  bool note_created(const files::Url& folder);
  const std::vector<files::Url>& created_for() const { return created_for_; }
  // Read once by the next window that is made: whether it opens as a tab.
  bool take_next_opens_as_tab() { return std::exchange(next_opens_as_tab_, false); }

  // The texts of the open panel, for its settings and for tests.
  static std::string choose_message(bool follow, const std::optional<files::Url>& start,
                                    bool start_exists);
  static std::string not_found_message(const files::Url& url);

 private:
  void chosen(const files::Url& folder, bool follow, const std::optional<files::Url>& page);
  void remember(const files::Url& folder);
  bool path_exists(const std::string& path) const;
  void prune();

  Services s_;
  std::vector<std::weak_ptr<FolderWindowModel>> registry_;
  std::vector<FolderTarget> pending_;
  std::vector<files::Url> created_for_;
  std::set<std::string> created_keys_;
  OpenWindow open_window_;
  bool next_opens_as_tab_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::model
