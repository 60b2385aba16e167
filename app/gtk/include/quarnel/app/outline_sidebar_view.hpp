#pragma once
// The Outline tab: the document's headings as a collapsible tree, the section being read
// selected and kept in view, a pick jumping there (recorded for Back), and the level menu
// at the foot. Which headings are closed lives only as long as the view.
//
// A long document has thousands of headings, so the rows are a list model drawn by a list
// view: only the rows on screen have widgets, recycled as the list scrolls.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/listview.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/singleselection.h>
#include <nlohmann/json_fwd.hpp>

#include "quarnel/app/observable.hpp"
#include "quarnel/app/outline_tree.hpp"

namespace quarnel::app::gtk {

class OutlineSidebarView : public Gtk::Box {
 public:
  struct Sources {
    const runtime::Observable<std::vector<core_api::OutlineEntry>>& outline;
    const runtime::Observable<std::optional<std::string>>& current_section;
    // Taken up and cleared by the view, also when it comes up.
    runtime::Observable<std::optional<int>>& level_request;
    std::function<void(const std::string& anchor)> jump;  // records Back
    std::function<void()> on_select;
  };
  explicit OutlineSidebarView(Sources sources);

  // "Up to Level n" of the menu; 0 shows all levels.
  void show_levels(int level);
  // For tests: the rows shown, indented by depth, the selected one marked with "*".
  std::vector<std::string> visible_rows() const;
  const model::OutlineCollapse& collapse() const { return collapse_; }
  // A pick of the visible row at `position`.
  void pick(int position);
  // For the test interface: the rows that have widgets, top to bottom, each with its text,
  // whether it is selected, and where its label and its disclosure button are drawn.
  nlohmann::json drawn_rows() const;
  // How many row widgets the list holds.
  int row_widgets() const;

  // One visible row, as the list model holds it.
  struct Row {
    std::string id;
    std::string title;
    int depth = 0;
    bool heading = false;  // a top-level heading
    bool children = false;
    bool expanded = false;
    friend bool operator==(const Row&, const Row&) = default;
  };

 private:
  void rebuild();
  void add_rows(const std::vector<model::OutlineNode>& nodes, int depth, std::vector<Row>& out);
  void select_current(bool scroll);
  void take_request();
  void toggle(const std::string& id);

  Sources s_;
  model::OutlineCollapse collapse_;
  Gtk::Widget* placeholder_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  Glib::RefPtr<Gio::ListStore<Glib::Object>> store_;
  Glib::RefPtr<Gtk::SingleSelection> selection_;
  Gtk::ListView list_;
  Gtk::Box bar_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::MenuButton levels_;
  std::vector<Row> rows_;
  bool syncing_ = false;
  std::vector<runtime::Subscription> subscriptions_;
};

}  // namespace quarnel::app::gtk
