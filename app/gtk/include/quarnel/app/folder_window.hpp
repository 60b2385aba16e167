#pragma once
// A toplevel of folder windows: the frame with its sidebar and one tab per folder target.
// Each tab owns its FolderWindowModel and shows that model's document, placeholders and
// sidebar views; the sidebar shows the selected tab's. The window reports whether it can
// be seen to every tab's shared workspace, which polls only while one of its windows can.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quarnel/app/document_window.hpp"
#include "quarnel/app/folder_window_model.hpp"
#include "quarnel/app/folder_window_registry.hpp"
#include "quarnel/app/folder_window_view.hpp"
#include "quarnel/app/mirror_forge.hpp"
#include "quarnel/app/received_files.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::webkit {
class WarmWebViews;
}  // namespace quarnel::app::webkit

namespace quarnel::app::gtk {

class FolderTab;
class NotesSidebarView;
class OutlineSidebarView;

struct FolderToplevelServices {
  DocumentWindowServices documents;
  docfiles::WorkspaceServices& workspaces;
  model::FolderWindowRegistry& registry;
  // The reader's folder visits; none turns off what's new.
  docfiles::ReadingHistoryStore* visits = nullptr;
  // Lists the files received into a folder, on the background pool.
  const files::ReceivedFiles* received = &files::ReceivedFiles::none();
  // The remote copy whose folder holds a folder; empty: none does.
  std::function<std::optional<model::MirrorCopy>(const files::Url& folder)> mirror_containing;
  // The copy's record and its what's-new mark, for the Changes sidebar; empty: none.
  std::function<std::optional<model::RemoteCopy>(const files::Url& folder)> copy_mirror = {};
  std::function<void(const model::RemoteCopy& copy, const std::string& head,
                     std::function<void()> done)>
      mark_copy_seen = {};
  std::function<std::optional<std::string>(const files::Url& folder)> copy_title = {};
  // Whether each toplevel keeps a preview web view loaded for its next document.
  bool warm_views = true;
};

struct FolderWindowHooks {
  std::function<void()> closed;  // the toplevel is gone; the owner drops the object
  std::function<void(const std::string& uri)> open_link;
  // A tab's document has been laid out in its page for the first time.
  std::function<void()> document_painted;
  // The toplevel became the active window, or another tab was selected in the active one:
  // the preview of the document now in front.
  std::function<void(model::PreviewController& shown)> activated;
};

class FolderWindow {
 public:
  FolderWindow(GtkApplication* app, FolderToplevelServices services,
               const model::FolderTarget& first, FolderWindowHooks hooks);
  ~FolderWindow();
  FolderWindow(const FolderWindow&) = delete;
  FolderWindow& operator=(const FolderWindow&) = delete;

  void add_tab(const model::FolderTarget& target);
  void present();
  GtkWindow* gtk_window() const { return window_; }
  const std::string& identifier() const { return identifier_; }
  // Mapped and not minimised: GTK 4.8 does not report a covered window, so one counts as seen.
  bool visible() const;
  bool minimised() const;
  std::size_t tab_count() const { return tabs_.size(); }
  FolderTab* selected() const;
  // The selected tab's document column; none while it shows no document.
  DocumentDetail* selected_detail() const;
  // The selected tab's folder and its shared workspace; none without a tab.
  std::shared_ptr<docfiles::SharedWorkspace> selected_workspace() const;
  // The Notes tab of the selected tab's document; none without one.
  NotesSidebarView* selected_notes() const;
  // Whether a tab shows the document of a preview `is_shown` picks; `select` brings that tab
  // forward.
  bool show_tab_of(const std::function<bool(const model::PreviewController&)>& is_shown,
                   bool select);
  // Closes the tab showing the preview `is_shown` picks (the last one closes the window);
  // false when no tab shows it.
  bool close_tab_of(const std::function<bool(const model::PreviewController&)>& is_shown);
  // The document column of the tab showing the preview `is_shown` picks; none.
  DocumentDetail* detail_of(
      const std::function<bool(const model::PreviewController&)>& is_shown) const;

  // The tabs' targets in the order the tab bar shows them, and the selected one's place.
  std::vector<model::FolderTarget> targets() const;
  std::size_t selected_index() const;
  void select_tab(std::size_t position);
  // The window's state as a JSON object, for the test interface.
  std::string state_json() const;
  void open_quick_open();
  // For the test interface: a pick of the visible row of the files sidebar.
  bool pick_file_row(unsigned position, bool new_tab);
  void search_for(const std::string& query, bool regex);
  // The search tab, its field focused, and the sidebar brought into view.
  void search_folder();
  bool show_search_hit(unsigned file, unsigned hit);
  // Ends the warm view's web process, as a crash would.
  bool kill_warm_view();
  // The source bar of the copy the shown tab's folder is; none without a registry.
  RemoteSourceBarHost* source_bar() const { return source_bar_.get(); }

 private:
  void select(FolderTab* tab);
  void close_tab(FolderTab* tab);
  void visibility_changed();
  void selection_changed();
  void front_changed();

  FolderToplevelServices s_;
  FolderWindowHooks hooks_;
  std::string identifier_;
  GtkWindow* window_ = nullptr;
  FolderWindowView view_;
  Gtk::Box files_slot_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box search_slot_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box outline_slot_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box changes_slot_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box notes_slot_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box issues_slot_{Gtk::Orientation::VERTICAL, 0};
  // Handed to every tab's documents; the next one shown takes its loaded page.
  std::shared_ptr<webkit::WarmWebViews> warm_;
  runtime::Registration warm_wait_;
  std::vector<std::unique_ptr<FolderTab>> tabs_;
  FolderTab* shown_ = nullptr;
  std::unique_ptr<RemoteSourceBarHost> source_bar_;  // the shown tab's copy, when one
  bool was_visible_ = false;
  bool closing_ = false;
  // When the window's first frame was painted, for the benchmark's start-up floor.
  std::int64_t first_painted_at_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
