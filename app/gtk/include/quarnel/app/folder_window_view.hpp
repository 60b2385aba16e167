#pragma once
// The frame of a folder window: the header bar with "Follow Newest", the sidebar with its
// tabs beside the documents' tab view, and the placeholders shown instead of a document.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/paned.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>

struct _AdwTabView;
struct _AdwTabPage;

namespace quarnel::app::gtk {

struct Placeholder {
  std::string title;
  std::string icon;
  std::string description;
  friend bool operator==(const Placeholder&, const Placeholder&) = default;
};

class FolderWindowView : public Gtk::Box {
 public:
  static constexpr int kSidebarMin = 220;
  static constexpr int kSidebarIdeal = 280;
  static constexpr int kSidebarMax = 440;

  FolderWindowView();
  ~FolderWindowView() override;

  // Windows of one folder join one toplevel's tabs through this identifier.
  static std::string tabbing_identifier(const std::string& canonical_path) {
    return "folder:" + canonical_path;
  }

  Gtk::Widget& header_bar() { return *header_; }
  Gtk::Widget& sidebar() { return sidebar_box_; }
  const Gtk::Widget& sidebar() const { return sidebar_box_; }
  // The tab buttons above the sidebar, in order, with their names.
  const std::vector<std::pair<std::string, Gtk::ToggleButton*>>& sidebar_tab_buttons() const {
    return tab_buttons_;
  }
  // In the middle of the header bar; none shows the window's title there.
  void set_title_widget(Gtk::Widget* widget);
  // Under the header: the source line of a remote copy, when the folder is one.
  Gtk::Box& source_slot() { return source_slot_; }
  // The shown document's toolbar items at the end of the header bar; none: no items.
  void set_document_items(Gtk::Widget* widget);
  void add_sidebar_tab(Gtk::Widget& view, const std::string& name, const std::string& title);
  void show_sidebar_tab(const std::string& name);
  std::function<void(const std::string& name)> sidebar_tab_changed;

  // The new page's handle; the tab view owns the page.
  _AdwTabPage* add_document(Gtk::Widget& view, const std::string& title);
  void remove_document(Gtk::Widget& view);
  void set_document_title(Gtk::Widget& view, const std::string& title);
  void select_document(Gtk::Widget& view);
  Gtk::Widget* selected_document() const;
  // Where the page of `view` stands in the tab bar; past the end when it has none.
  int position_of(Gtk::Widget& view) const;
  int document_count() const;
  std::function<void()> selected_document_changed;
  // The page's close button; the owner removes the page (or closes the window).
  std::function<void(Gtk::Widget& view)> document_close_requested;
  void show_placeholder(const std::optional<Placeholder>& placeholder);

  void set_follow_newest(bool on);
  std::function<void(bool)> follow_newest_changed;

  // A sidebar position held to its range.
  static int clamp_sidebar(int position);

 private:
  Gtk::Widget* header_ = nullptr;
  Gtk::ToggleButton follow_;
  Gtk::Box document_items_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::Box source_slot_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Paned paned_{Gtk::Orientation::HORIZONTAL};
  Gtk::Box sidebar_box_{Gtk::Orientation::VERTICAL, 0};
  // Six tabs do not fit one row of a narrow sidebar: they wrap onto a second one.
  Gtk::FlowBox switcher_;
  std::vector<std::pair<std::string, Gtk::ToggleButton*>> tab_buttons_;
  Gtk::Stack sidebar_;
  Gtk::Stack content_;
  Gtk::Box tabs_box_{Gtk::Orientation::VERTICAL, 0};
  _AdwTabView* tab_view_ = nullptr;
  Gtk::Widget* placeholder_ = nullptr;
  bool syncing_ = false;
  bool removing_ = false;
};

}  // namespace quarnel::app::gtk
