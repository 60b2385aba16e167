#pragma once
// The application's folder windows: the registry that routes every request to show a
// folder, the toplevels it opens (a new tab joins a seen toplevel of the same folder), and
// the folder chooser on the desktop.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quarnel/app/folder_chooser_native.hpp"
#include "quarnel/app/folder_window.hpp"
#include "quarnel/app/folder_window_registry.hpp"
#include "quarnel/app/folder_windows.hpp"

typedef struct _GtkApplication GtkApplication;

namespace quarnel::app::studio {

class StudioMirrors;

class StudioFolderWindows final : public FolderWindows, public model::FolderWindowHost {
 public:
  struct Services {
    GtkApplication* app;
    gtk::DocumentWindowServices documents;
    files::FolderAccess& access;
    std::function<docfiles::ReadingHistoryStore*()> visits;
    std::function<void(const std::string& message, const std::string& detail)> alert;
    std::function<void(GtkWindow* parent, const std::string& uri)> open_link;
    std::function<void(GtkWindow* window)> document_painted;
    // A window's document came to the front.
    std::function<void(model::PreviewController& shown)> activated = {};
    // A toplevel was made, or is about to go.
    std::function<void(gtk::FolderWindow& window)> window_made = {};
    std::function<void(GtkWindow* window)> window_gone = {};
    // The remote copies; none: no folder is one.
    StudioMirrors* mirrors = nullptr;
    // The files received from other devices; none: no folder is a received one.
    const files::ReceivedFiles* received = &files::ReceivedFiles::none();
  };
  explicit StudioFolderWindows(Services services);
  ~StudioFolderWindows() override;

  // A folder handed to the application: shown, or asked for when access cannot be confirmed.
  void open(const std::string& folder) override;

  std::vector<Shown> windows() const override;
  void bring_forward(const Shown& window) override;

  // A window of the last run, in a toplevel of its own with its tabs in order; `shape` sets
  // its size before it is presented.
  gtk::FolderWindow* restore(const std::vector<model::FolderTarget>& tabs, std::size_t selected,
                             const std::function<void(GtkWindow* window)>& shape);

  model::FolderWindowRegistry& registry() { return registry_; }
  std::vector<gtk::FolderWindow*> toplevels() const;
  void quit();

 private:
  void open_window(const model::FolderTarget& target,
                   const std::function<void(GtkWindow* window)>& shape = {});
  void close(gtk::FolderWindow* window);

  Services s_;
  gtk::NativeFolderChooser chooser_;
  docfiles::WorkspaceServices workspaces_;
  model::FolderWindowRegistry registry_;
  std::vector<std::unique_ptr<gtk::FolderWindow>> toplevels_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::studio
