#pragma once
// The Jump to Heading sheet of a document window: a field over the document's outline, ranked
// by the core's heading match as the reader types; the arrows move the selection, Return or a
// click jumps there (recorded for Back) and closes the sheet, Escape only closes it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "quarnel/app/outline_popover.hpp"

namespace quarnel::app::gtk {

class JumpToHeadingView : public Gtk::Window {
 public:
  static constexpr int kWidth = 460;
  static constexpr int kHeight = 380;

  // `dismiss` runs when the sheet closes, by a jump or by Escape; the owner drops it then.
  JumpToHeadingView(Gtk::Window& parent, std::vector<core_api::OutlineEntry> outline,
                    model::OutlinePopoverModel::Rank rank,
                    std::function<void(const std::string& id)> jump, std::function<void()> dismiss);
  ~JumpToHeadingView() override;

  model::OutlinePopoverModel& model() { return *model_; }
  // For the test interface: the rows shown, the selected one marked with "*".
  std::vector<std::string> rows() const;

 private:
  void rebuild_rows();
  void show_selection();

  std::unique_ptr<model::OutlinePopoverModel> model_;
  Gtk::Box box_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Entry field_;
  Gtk::ScrolledWindow scroller_;
  Gtk::ListBox list_;
  std::vector<std::string> ids_;
  bool syncing_ = false;
  std::vector<runtime::Subscription> subscriptions_;
};

}  // namespace quarnel::app::gtk
