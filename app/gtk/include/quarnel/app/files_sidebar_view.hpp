#pragma once
// The folder window's files sidebar: the folder's documents, sections and links as an
// expandable tree, with the navigation note, the cut note and the documents a pull or merge
// request changes above it, the files received into the folder below it, and the
// empty-folder placeholder instead of it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/treelistmodel.h>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/received_files.hpp"
#include "quarnel/app/request_changes.hpp"
#include "quarnel/app/shared_workspace.hpp"

namespace quarnel::app::gtk {

class FilesSidebarView : public Gtk::Box {
 public:
  struct Actions {
    std::function<void(const std::string& path, bool new_tab)> open;
    std::function<void(const std::string& url)> open_external;
    std::function<void()> on_open;  // also when the open document's row is picked again
    bool has_tab_opener = false;
    // The tree's item of a path relative to the folder; none: the tree does not hold it.
    std::function<std::optional<core_api::TreeItem>(const std::string& path)> item_for;
    std::function<void(const files::ReceivedFile& file)> open_received;
  };
  // The changes of the request whose copy's working tree the folder is.
  struct Request {
    std::string title;  // "Changed in #12"
    model::RequestChanges changes;
    bool files_capped = false;
    friend bool operator==(const Request&, const Request&) = default;
  };
  explicit FilesSidebarView(Actions actions);

  // `nodes` are the shared workspace's nodes for `tree`'s revision.
  void show_tree(const std::optional<core_api::WorkspaceTree>& tree,
                 const std::vector<docfiles::FileNode>& nodes);
  // The open document's row id; none when it is not in the tree.
  void show_current(const std::optional<std::string>& id);
  // None: the folder is no request's working tree, and the section goes. The same section
  // again is left as drawn.
  void show_request(const std::optional<Request>& request);
  // The changed documents' rows enabled as the tree now holds them, after a tree change.
  void enable_request_rows();
  void show_received(std::vector<files::ReceivedFile> files);
  // Lists the folder's received files on the pool and shows the newest listing's answer; a
  // folder that is not a received one shows none. `received` outlives the listing.
  void list_received(const files::ReceivedFiles& received, const files::Url& folder,
                     runtime::BackgroundPool& pool, runtime::Executor& main);

  // For the test interface: the rows as shown, one line each, indented by depth.
  std::vector<std::string> visible_rows() const;
  // The navigation and cut notes as shown; empty when hidden.
  std::string navigation_note() const {
    return navigation_.get_visible() ? navigation_.get_text().raw() : std::string();
  }
  std::string cut_note() const {
    return truncated_.get_visible() ? truncated_.get_text().raw() : std::string();
  }
  Gtk::TreeListModel& rows() { return *tree_model_; }
  // The labels of the tree's rows that are drawn, top to bottom.
  std::vector<const Gtk::Label*> row_labels() const;
  // A click on the visible row at `position`, with Control held or not.
  void pick(unsigned position, bool new_tab);

  // The request's section as shown: the header, then a line per row ("path", "path
  // (disabled)", "path, removed"), then the lines under them; empty while hidden.
  std::vector<std::string> request_lines() const;
  // The received files' rows as shown (their labels); empty while hidden.
  std::vector<std::string> received_rows() const;
  // Where each of those rows is drawn in the window, for pointer events (JSON objects).
  std::vector<std::string> received_bounds() const;
  bool tree_shown() const { return scroller_.get_visible(); }
  bool empty_shown() const { return empty_->get_visible(); }
  // A press on a changed document's row of the request, with Control held or not.
  void press_request_row(std::size_t index, bool new_tab);
  void press_received_row(std::size_t index);

 private:
  void picked();
  void carry_out(const core_api::TreeItem& item, bool new_tab);
  void show_main_area();

  Actions actions_;
  Gtk::Label navigation_;
  Gtk::Label truncated_;
  Gtk::ScrolledWindow scroller_;
  Gtk::ListView list_;
  Gtk::Widget* empty_ = nullptr;
  Glib::RefPtr<Gio::ListStore<Glib::Object>> roots_;
  Glib::RefPtr<Gtk::TreeListModel> tree_model_;
  Glib::RefPtr<Gtk::SingleSelection> selection_;
  Gtk::Box request_box_{Gtk::Orientation::VERTICAL, 2};
  Gtk::Label request_title_;
  Gtk::ScrolledWindow request_scroller_;
  Gtk::ListBox request_list_;
  Gtk::Box request_footer_{Gtk::Orientation::VERTICAL, 2};
  std::optional<Request> request_;
  Gtk::Box received_box_{Gtk::Orientation::VERTICAL, 2};
  Gtk::ScrolledWindow received_scroller_;
  Gtk::ListBox received_list_;
  std::vector<files::ReceivedFile> received_;
  std::uint64_t received_listing_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<core_api::WorkspaceTree> tree_;
  std::optional<std::string> current_;
  bool control_held_ = false;
  bool request_control_held_ = false;
  bool updating_ = false;
};

}  // namespace quarnel::app::gtk
