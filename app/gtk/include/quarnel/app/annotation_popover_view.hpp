#pragma once
// The popover in which the reader turns a selected passage into a review note: the quote,
// the eight action buttons, the note field and the hint. It points at the passage's
// rectangle and only reports the choice; the window closes it and writes the note.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/textview.h>

#include "quarnel/app/annotation_popover.hpp"

namespace quarnel::app::gtk {

class AnnotationPopoverView : public Gtk::Popover {
 public:
  static constexpr int kWidth = 380;
  // `rule` gives the help text's rule for an action (the core's words).
  AnnotationPopoverView(model::NoteRequest request,
                        const std::function<std::string(core_api::NoteAction)>& rule,
                        model::AnnotationPopoverModel::Save save,
                        model::AnnotationPopoverModel::Cancel cancel);

  model::AnnotationPopoverModel& model() { return *model_; }
  Gtk::Button& action_button(std::size_t index) { return buttons_.at(index); }
  Gtk::TextView& note_field() { return note_; }
  Gtk::Label& quote_label() { return quote_; }
  // Hands a key press to the popover as GTK would; answers whether it was handled.
  bool key_pressed(guint keyval, Gdk::ModifierType state);
  // From now on the popover reports nothing; the window takes it away for another reason.
  void silence() { *answered_ = true; }

 private:
  model::AnnotationPopoverModel::Focus focus_now() const;

  std::shared_ptr<bool> answered_ = std::make_shared<bool>(false);
  std::unique_ptr<model::AnnotationPopoverModel> model_;
  Gtk::Box box_{Gtk::Orientation::VERTICAL, 10};
  Gtk::Label quote_;
  Gtk::Grid grid_;
  std::array<Gtk::Button, 8> buttons_;
  Gtk::TextView note_;
  Gtk::Label hint_;
};

}  // namespace quarnel::app::gtk
