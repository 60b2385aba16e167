/*
 * Shows the popover for one note request: the quoted passage, a grid of action buttons, a note
 * field and a hint. Clicks, keys, typed text and closing are handed to an AnnotationPopoverModel,
 * which calls back with a save or a cancel. The first of those answers wins, through a flag both
 * callbacks share. The model keeps its own idea of the focus, refreshed from the real widgets
 * before a key is judged.
 */
#include "quarnel/app/annotation_popover_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>
#include <gtkmm/root.h>
#include <gtkmm/scrolledwindow.h>

#include "notes_symbols.hpp"
#include "quarnel/app/note_groups.hpp"

namespace quarnel::app::gtk {

AnnotationPopoverView::AnnotationPopoverView(
    model::NoteRequest request, const std::function<std::string(core_api::NoteAction)>& rule,
    model::AnnotationPopoverModel::Save save, model::AnnotationPopoverModel::Cancel cancel) {
  add_css_class("quarnel-annotation-popover");
  // Whatever ends the popover first is its answer; the close that follows a save is not a cancel.
  auto answered = answered_;
  // A save sets the flag; when the popover then closes, its closed signal sends Escape to the
  // model, and a cancel that follows finds the flag set and returns. Without the flag one note
  // could be both saved and cancelled.
  model_ = std::make_unique<model::AnnotationPopoverModel>(
      std::move(request),
      [answered, save = std::move(save)](core_api::NoteAction action, const std::string& note) {
        if (std::exchange(*answered, true)) return;
        if (save) save(action, note);
      },
      [answered, cancel = std::move(cancel)] {
        if (std::exchange(*answered, true)) return;
        if (cancel) cancel();
      });
  box_.set_margin(12);
  box_.set_size_request(kWidth, -1);

  // The quote is set as plain text, so markup in the passage is shown, never read.
  quote_.set_text(model_->request().quote);
  quote_.set_xalign(0);
  quote_.set_wrap(true);
  quote_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  quote_.set_lines(2);
  quote_.set_ellipsize(Pango::EllipsizeMode::END);
  quote_.set_max_width_chars(48);
  quote_.add_css_class("dim-label");
  auto italic = Pango::AttrList();
  auto style = Pango::Attribute::create_attr_style(Pango::Style::ITALIC);
  italic.insert(style);
  quote_.set_attributes(italic);
  box_.append(quote_);

  grid_.set_column_spacing(6);
  grid_.set_row_spacing(6);
  grid_.set_column_homogeneous(true);
  grid_.set_halign(Gtk::Align::FILL);
  // Focusable itself, so the show handler can put the focus on the grid and not in the note field.
  grid_.set_focusable(true);
  const auto& actions = model::note_actions();
  for (std::size_t i = 0; i < actions.size(); ++i) {
    // buttons_ is indexed by the position in note_actions(), so it needs at least as many elements
    // as there are actions.
    auto& button = buttons_[i];
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    label->set_margin_top(6);
    label->set_margin_bottom(6);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(review_icon(actions[i].symbol));
    auto* title = Gtk::make_managed<Gtk::Label>(actions[i].title);
    title->add_css_class("caption");
    label->append(*icon);
    label->append(*title);
    button.set_child(*label);
    button.set_hexpand(true);
    const std::string text = rule ? rule(actions[i].action) : std::string();
    // Shown numbers start at 1, grid places at 0, four to a row: i = 5 gives the help text number
    // 6 and lands in column 1, row 1.
    button.set_tooltip_text(model::annotation_help_text(i + 1, text));
    button.signal_clicked().connect([this, i] { model_->press(i); });
    grid_.attach(button, static_cast<int>(i % 4), static_cast<int>(i / 4));
  }
  box_.append(grid_);

  note_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
  note_.set_accepts_tab(false);
  set_accessible(note_.gobj(), GTK_ACCESSIBLE_PROPERTY_LABEL,
                 std::string(model::kAnnotationNoteTitle));
  // The model isn't given the text widget, so its copy of the note has to follow each edit.
  note_.get_buffer()->signal_changed().connect(
      [this] { model_->note = note_.get_buffer()->get_text(); });
  auto* field = Gtk::make_managed<Gtk::ScrolledWindow>();
  field->set_child(note_);
  field->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  field->set_propagate_natural_height(true);
  // One line when empty, four at most before it scrolls.
  field->set_min_content_height(24);
  field->set_max_content_height(4 * 22);
  field->set_has_frame(true);
  field->set_tooltip_text(model::kAnnotationNoteTitle);
  box_.append(*field);

  hint_.set_text(model::kAnnotationHint);
  hint_.set_xalign(0);
  hint_.set_wrap(true);
  hint_.add_css_class("caption");
  hint_.add_css_class("dim-label");
  box_.append(hint_);
  set_child(box_);

  // Capture phase: Control-digit and Escape work wherever the focus is, also in the field.
  auto keys = Gtk::EventControllerKey::create();
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType state) { return key_pressed(keyval, state); },
      false);
  add_controller(keys);
  signal_show().connect([this] {
    model_->appeared();
    grid_.grab_focus();
  });
  // Closing by a click outside is leaving the popover too.
  signal_closed().connect([this] { model_->key({"", false, true}); });
}

// The focused widget may be a button inside the grid, so the search climbs the parents until it
// meets grid_. With no root, or the focus somewhere else, the model's last value stands.
model::AnnotationPopoverModel::Focus AnnotationPopoverView::focus_now() const {
  const auto* root = const_cast<AnnotationPopoverView*>(this)->get_root();
  const Gtk::Widget* focused = root ? const_cast<Gtk::Root*>(root)->get_focus() : nullptr;
  if (focused == &note_) return model::AnnotationPopoverModel::Focus::note;
  for (const Gtk::Widget* w = focused; w != nullptr; w = w->get_parent())
    if (w == &grid_) return model::AnnotationPopoverModel::Focus::grid;
  return model_->focus;
}

// Reduces a key to what the model takes. Control with 7 gives characters "7" and control set, the
// letter a gives "?", and a key without a character leaves characters empty. Other modifiers are
// masked out, so Control held together with Shift still counts as Control.
bool AnnotationPopoverView::key_pressed(guint keyval, Gdk::ModifierType state) {
  model::AnnotationPopoverModel::KeyPress press;
  press.escape = keyval == GDK_KEY_Escape;
  press.control = (state & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
  if (const gunichar c = gdk_keyval_to_unicode(keyval); c >= '0' && c <= '9')
    press.characters = std::string(1, static_cast<char>(c));
  else if (c != 0)
    press.characters = "?";  // any other key: no action
  // The focus is read from the widgets only while the popover is on screen; a call at another time
  // keeps what the model already has.
  if (get_mapped()) model_->focus = focus_now();
  return model_->key(press);
}

}  // namespace quarnel::app::gtk
