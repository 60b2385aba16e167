#pragma once
// The Outline tab: the document's headings as a collapsible tree, the section being read
// selected and kept in view, a pick jumping there (recorded for Back), and the level menu
// at the foot. Which headings are closed lives only as long as the view.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/listbox.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>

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

 private:
  void rebuild();
  void add_rows(const std::vector<model::OutlineNode>& nodes, int depth);
  void select_current(bool scroll);
  void take_request();

  Sources s_;
  model::OutlineCollapse collapse_;
  Gtk::Widget* placeholder_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  Gtk::ListBox list_;
  Gtk::Box bar_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::MenuButton levels_;
  struct Row {
    std::string id;
    std::string title;
    int depth = 0;
    Gtk::ListBoxRow* widget = nullptr;
  };
  std::vector<Row> rows_;
  bool syncing_ = false;
  std::vector<runtime::Subscription> subscriptions_;
};

}  // namespace quarnel::app::gtk
