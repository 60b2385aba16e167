/*
 * The pill is fed through show_state and keeps its own copies of the outline and the current
 * section, while the popover takes both by value when it is constructed. Rows, filter and
 * selection in the popover are drawn around one model that it owns. Ranking and jumping come in as
 * callbacks, so neither widget reaches into a controller.
 */
#pragma once
// The section pill of a document's header bar and the filtered outline it opens: Back, the
// breadcrumb of the section being read, Forward. The owner passes the navigation actions;
// the heading ranking is the core's.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include "quarnel/app/outline_popover.hpp"

namespace quarnel::app::gtk {

class OutlinePopoverView : public Gtk::Popover {
 public:
  OutlinePopoverView(std::vector<core_api::OutlineEntry> outline,
                     std::optional<std::string> current, model::OutlinePopoverModel::Rank rank,
                     std::function<void(const std::string&)> jump);
  // The popover owns the model, so the reference must not be kept beyond the popover's life.
  model::OutlinePopoverModel& model() { return *model_; }

 private:
  void rebuild_rows();
  void show_selection();

  std::unique_ptr<model::OutlinePopoverModel> model_;
  Gtk::Box box_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Entry filter_;
  Gtk::ScrolledWindow scroller_;
  Gtk::ListBox list_;
  Gtk::Label empty_{"No matching headings"};
  // Declared last and so destroyed first: the subscriptions are released while the model and the
  // widgets above still exist.
  std::vector<runtime::Subscription> subscriptions_;
};

class SectionPillView : public Gtk::Box {
 public:
  struct Actions {
    std::function<void()> back;
    std::function<void()> forward;
    std::function<void(const std::string&)> jump;  // records Back
    model::OutlinePopoverModel::Rank rank;
  };
  explicit SectionPillView(Actions actions);
  // A sigc::connection does not disconnect itself when destroyed, so without this a slot still
  // connected could run on a dead view.
  ~SectionPillView() override { refit_.disconnect(); }

  void show_state(const std::vector<core_api::OutlineEntry>& outline,
                  const std::optional<std::string>& current, const std::string& title,
                  bool can_go_back, bool can_go_forward);

 protected:
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  void fit_label(int width);
  void open_outline();

  Actions actions_;
  std::vector<core_api::OutlineEntry> outline_;
  std::optional<std::string> current_;
  std::vector<std::string> breadcrumb_;
  Gtk::Button back_;
  Gtk::MenuButton crumb_;
  Gtk::Box crumb_content_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::Label crumb_label_;
  Gtk::Image crumb_icon_;
  Gtk::Button forward_;
  // GTK allocates no negative width, so -1 cannot be mistaken for a width already fitted.
  int fitted_width_ = -1;
  sigc::connection refit_;
};

}  // namespace quarnel::app::gtk
