#pragma once
// The thin bar under a document's preview: its length and reading time on the left, the
// project with its version and the working copy's branch on the right.

#include <cstdint>
#include <optional>

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include "quarnel/app/core_model.hpp"

namespace quarnel::app::gtk {

class StatusBarView : public Gtk::Box {
 public:
  StatusBarView();
  void show_status(std::uint64_t words, const std::optional<core_api::DocumentStatus>& status);

  // For the test interface.
  const Gtk::Label& branch_label() const { return branch_; }

 private:
  void fill_details(const core_api::DocumentStatus& status);

  Gtk::Label words_;
  Gtk::Label reading_;
  Gtk::MenuButton project_;
  Gtk::Box project_content_{Gtk::Orientation::HORIZONTAL, 4};
  Gtk::Image drift_icon_;
  Gtk::Label project_label_;
  Gtk::Popover details_;
  Gtk::Box details_box_{Gtk::Orientation::VERTICAL, 6};
  Gtk::Label branch_dot_{"\u00B7"};
  Gtk::Box branch_box_{Gtk::Orientation::HORIZONTAL, 4};
  Gtk::Image branch_icon_;
  Gtk::Label branch_;
};

}  // namespace quarnel::app::gtk
