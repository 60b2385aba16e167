#pragma once
// The folder window's files sidebar: the folder's documents, sections and links as an
// expandable tree, with the navigation note and the cut note above it and the empty-folder
// placeholder instead of it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/treelistmodel.h>

#include "quarnel/app/shared_workspace.hpp"

namespace quarnel::app {

class FilesSidebarView : public Gtk::Box {
 public:
  struct Actions {
    std::function<void(const std::string& path, bool new_tab)> open;
    std::function<void(const std::string& url)> open_external;
    std::function<void()> on_open;  // also when the open document's row is picked again
    bool has_tab_opener = false;
  };
  explicit FilesSidebarView(Actions actions);

  // `nodes` are the shared workspace's nodes for `tree`'s revision.
  void show_tree(const std::optional<WorkspaceTree>& tree, const std::vector<FileNode>& nodes);
  // The open document's row id; none when it is not in the tree.
  void show_current(const std::optional<std::string>& id);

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
  // A click on the visible row at `position`, with Control held or not.
  void pick(unsigned position, bool new_tab);

 private:
  void picked();

  Actions actions_;
  Gtk::Label navigation_;
  Gtk::Label truncated_;
  Gtk::ScrolledWindow scroller_;
  Gtk::ListView list_;
  Gtk::Widget* empty_ = nullptr;
  Glib::RefPtr<Gio::ListStore<Glib::Object>> roots_;
  Glib::RefPtr<Gtk::TreeListModel> tree_model_;
  Glib::RefPtr<Gtk::SingleSelection> selection_;
  std::optional<WorkspaceTree> tree_;
  std::optional<std::string> current_;
  bool control_held_ = false;
  bool updating_ = false;
};

}  // namespace quarnel::app
