/*
 * Shows a small modal window with a search field over a list of a document's headings. The field
 * and keys only tell the model what was asked; the model's matches and selection come back through
 * subscriptions that redraw the rows and the highlight. ids_ runs parallel to the list rows, so a
 * row index can be turned into a heading id, and it must be rebuilt together with them.
 */
#include "quarnel/app/jump_to_heading_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

namespace quarnel::app::gtk {

// Creates the model before the field and list are connected, because their handlers use model_
// without checking it.
JumpToHeadingView::JumpToHeadingView(Gtk::Window& parent,
                                     std::vector<core_api::OutlineEntry> outline,
                                     model::OutlinePopoverModel::Rank rank,
                                     std::function<void(const std::string& id)> jump,
                                     std::function<void()> dismiss) {
  set_transient_for(parent);
  set_modal(true);
  set_decorated(false);
  set_default_size(kWidth, kHeight);
  set_size_request(kWidth, kHeight);
  // Closing the window only hides it, so its lifetime stays with the owner.
  set_hide_on_close(true);
  add_css_class("quarnel-jump-to-heading");
  // The sheet hides first and the jump follows; the owner drops the sheet from the loop, once
  // no handler of it is running.
  model_ = std::make_unique<model::OutlinePopoverModel>(std::move(outline), std::nullopt,
                                                        std::move(rank), std::move(jump),
                                                        [this, dismiss = std::move(dismiss)] {
                                                          set_visible(false);
                                                          // The window is already hidden when the owner is
                                                          // told, and the hook may be empty.
                                                          if (dismiss) dismiss();
                                                        });

  field_.set_placeholder_text("Jump to heading");
  gtk_accessible_update_property(GTK_ACCESSIBLE(field_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Jump to heading", -1);
  field_.set_has_frame(false);
  field_.add_css_class("title-3");
  field_.set_margin(12);
  field_.signal_changed().connect([this] {
    if (!syncing_) model_->set_query(field_.get_text());
  });
  // Enter leaves the choice to the model, while a click on a row below names the heading's id.
  field_.signal_activate().connect([this] { model_->choose(); });
  auto keys = Gtk::EventControllerKey::create();
  // Returning true stops the key here, so the arrows don't move the text cursor. Other keys return
  // false and reach the field, which keeps typing possible.
  keys->signal_key_pressed().connect(
      [this](guint key, guint, Gdk::ModifierType) {
        if (key == GDK_KEY_Down)
          model_->move(1);
        else if (key == GDK_KEY_Up)
          model_->move(-1);
        else if (key == GDK_KEY_Escape)
          model_->close();
        else
          return false;
        return true;
      },
      false);
  // On the sheet, in the capture phase: the arrows and Escape work wherever the focus is.
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  add_controller(keys);

  list_.set_selection_mode(Gtk::SelectionMode::SINGLE);
  list_.add_css_class("navigation-sidebar");
  list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    const int at = row->get_index();
    // The index is checked against ids_, since a row that is no longer in the list reports -1.
    if (at >= 0 && static_cast<std::size_t>(at) < ids_.size()) model_->choose(ids_[at]);
  });
  scroller_.set_child(list_);
  scroller_.set_vexpand(true);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  box_.append(field_);
  box_.append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
  box_.append(scroller_);
  set_child(box_);

  subscriptions_.push_back(model_->matches().subscribe([this] { rebuild_rows(); }));
  subscriptions_.push_back(model_->selection().subscribe([this] { show_selection(); }));
  // The first rows are drawn directly, without waiting for the query to change.
  rebuild_rows();
  field_.grab_focus();
}

// The subscriptions go while the other members are still whole, because their callbacks read the
// model and the list.
JumpToHeadingView::~JumpToHeadingView() { subscriptions_.clear(); }

// Redraws the list from the model's current matches, then restores the highlight, which removing
// the rows has lost.
void JumpToHeadingView::rebuild_rows() {
  syncing_ = true;
  while (auto* row = list_.get_row_at_index(0)) list_.remove(*row);
  ids_.clear();
  for (const auto& entry : model_->matches().peek()) {
    auto* label = Gtk::make_managed<Gtk::Label>(entry.text);
    label->set_xalign(0);
    label->set_hexpand(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    // Indents 14 pixels per level below the first: level 1 gives 0 and level 3 gives 28. A level
    // under 1 counts as 1, so the margin can't turn negative.
    label->set_margin_start((std::max<int>(entry.level, 1) - 1) * 14);
    if (entry.level <= 2) label->add_css_class("heading");
    list_.append(*label);
    // Pushed in step with the append above, which keeps ids_[i] the id of row i.
    ids_.push_back(entry.id);
  }
  syncing_ = false;
  show_selection();
}

// Mirrors the model's selection into the list. If nothing is selected, or the selected heading
// isn't among the current rows, the highlight is cleared.
void JumpToHeadingView::show_selection() {
  syncing_ = true;
  const auto& selected = model_->selection().peek();
  Gtk::ListBoxRow* row = nullptr;
  if (selected)
    for (std::size_t i = 0; i < ids_.size(); ++i)
      if (ids_[i] == *selected) row = list_.get_row_at_index(static_cast<int>(i));
  if (row)
    list_.select_row(*row);
  else
    list_.unselect_all();
  syncing_ = false;
}

// Gives the matches as plain text with the selected one starred, for example "Intro", "*Setup". It
// reads the model, not the widgets.
std::vector<std::string> JumpToHeadingView::rows() const {
  std::vector<std::string> out;
  const auto& selected = model_->selection().peek();
  for (const auto& entry : model_->matches().peek())
    out.push_back((selected && *selected == entry.id ? "*" : "") + entry.text);
  return out;
}

}  // namespace quarnel::app::gtk
