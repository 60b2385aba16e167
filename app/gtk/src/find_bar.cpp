/*
 * Shows the find controls and turns what the user does there into signals, while query, options
 * and status are held in plain members. The constructor makes just the option actions and the key
 * handling; build() makes the widgets when focus_field() is first called, so the setters work
 * before then and build() copies the held query and status in. Changes from the user leave through
 * the signals. Changes through the setters raise setting_ meanwhile, so that they update the same
 * state without being announced back to the caller.
 */
#include "quarnel/app/find_bar.hpp"

#include <utility>

#include <giomm/menu.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

namespace quarnel::app::gtk {

// The order of the tests matters: an error wins over any count, and a zero count wins over the
// position. With current 3, count 12 and capped set the text is "3 of 12+"; without capped it is
// "3 of 12".
std::string find_status_label(const FindStatusView& status) {
  if (status.error) return "Invalid pattern";
  if (status.count == 0) return "No matches";
  return std::to_string(status.current) + " of " + std::to_string(status.count) +
         (status.capped ? "+" : "");
}

FindBar::FindBar() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
  add_css_class("quarnel-find-bar");
  add_css_class("toolbar");
  set_margin_start(12);
  set_margin_end(12);
  set_margin_top(6);
  set_margin_bottom(6);

  actions_ = Gio::SimpleActionGroup::create();
  // Ties one boolean action to one field of options_ through a pointer to member, so the three
  // options share a single handler.
  auto toggle = [this](const char* name, bool FindOptionsView::*member) {
    auto action = actions_->add_action_bool(name, false);
    // A handler on change-state replaces the action's default of taking the new state by itself,
    // so it has to call set_state or the menu's check mark would not move.
    action->signal_change_state().connect([this, action, member](const Glib::VariantBase& v) {
      const bool on = Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(v).get();
      action->set_state(Glib::Variant<bool>::create(on));
      options_.*member = on;
      // options_ is already up to date here, so a listener gets the whole new set. Nothing is
      // emitted while set_options is applying states.
      if (!setting_) signal_options_changed.emit(options_);
    });
  };
  toggle("match-case", &FindOptionsView::case_sensitive);
  toggle("whole-words", &FindOptionsView::whole_word);
  toggle("regex", &FindOptionsView::regex);
  // The group's name is the prefix in the menu's action names, such as "find.regex". The actions
  // exist from construction, which lets set_options run before the menu is built.
  insert_action_group("find", actions_);

  auto keys = Gtk::EventControllerKey::create();
  // In the capture phase the bar sees a key before the focused child does, so the text field
  // cannot use up Escape or Shift+Return first.
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(sigc::mem_fun(*this, &FindBar::on_field_key), false);
  add_controller(keys);
}

FindBar::~FindBar() = default;

// Runs its body once; later calls return at the check and leave the widgets and their handlers as
// they are.
void FindBar::build() {
  if (parts_) return;
  parts_ = std::make_unique<Parts>();
  Parts& p = *parts_;
  auto* glass = Gtk::make_managed<Gtk::Image>();
  glass->set_from_icon_name("system-search-symbolic");
  glass->add_css_class("dim-label");
  p.field_box.append(*glass);
  p.field.set_placeholder_text("Find");
  p.field.set_hexpand(true);
  p.field.set_has_frame(false);
  p.field_box.append(p.field);
  p.status.add_css_class("caption");
  p.status.add_css_class("numeric");
  p.status.add_css_class("dim-label");
  p.status.set_visible(false);
  p.field_box.append(p.status);
  p.field_box.add_css_class("linked");
  p.field_box.set_size_request(-1, -1);
  p.field_box.set_hexpand(false);
  p.field.set_width_chars(28);
  append(p.field_box);

  p.previous.set_icon_name("go-previous-symbolic");
  p.previous.set_tooltip_text("Find Previous (Shift+Ctrl+G)");
  // The button shows just an icon, so assistive technology needs a label set by hand. The -1 ends
  // the variable argument list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(p.previous.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Find Previous", -1);
  p.next.set_icon_name("go-next-symbolic");
  p.next.set_tooltip_text("Find Next (Ctrl+G)");
  gtk_accessible_update_property(GTK_ACCESSIBLE(p.next.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Find Next", -1);
  p.previous.signal_clicked().connect([this] { signal_step.emit(-1); });
  p.next.signal_clicked().connect([this] { signal_step.emit(+1); });
  p.step_box.add_css_class("linked");
  p.step_box.append(p.previous);
  p.step_box.append(p.next);
  append(p.step_box);

  auto menu = Gio::Menu::create();
  menu->append("Match Case", "find.match-case");
  menu->append("Whole Words", "find.whole-words");
  menu->append("Regular Expression", "find.regex");
  p.options_button.set_menu_model(menu);
  p.options_button.set_icon_name("view-more-symbolic");
  p.options_button.set_has_frame(false);
  p.options_button.set_tooltip_text("Find Options");
  gtk_accessible_update_property(GTK_ACCESSIBLE(p.options_button.gobj()),
                                 GTK_ACCESSIBLE_PROPERTY_LABEL, "Find Options", -1);
  append(p.options_button);

  // An empty box that takes all spare width, which pushes the Done button to the far end.
  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_hexpand(true);
  append(*space);
  p.done.signal_clicked().connect([this] { signal_close.emit(); });
  append(p.done);

  setting_ = true;
  // Fills in a query that was set before the widgets existed. The changed handler is connected
  // further down, so this is not reported as typing.
  p.field.set_text(query_);
  setting_ = false;
  p.field.signal_changed().connect([this] {
    // Runs for typed text and for set_query alike: query_ and the status label's visibility follow
    // the field in both cases, and setting_ holds back just the signal.
    query_ = parts_->field.get_text();
    refresh_status_visibility();
    if (!setting_) signal_query_changed.emit(query_);
  });
  p.field.signal_activate().connect([this] { signal_submit.emit(); });
  // A status that arrived before the build was merely stored; this puts it on the label and sets
  // the step buttons to match.
  show_status();
}

std::string FindBar::query() const { return query_; }

std::string FindBar::status_text() const { return find_status_label(status_); }

void FindBar::set_query(const std::string& text) {
  // An unchanged text returns early, which leaves the field and the cursor in it alone.
  if (query_ == text) return;
  query_ = text;
  if (!parts_) return;
  setting_ = true;
  parts_->field.set_text(text);
  setting_ = false;
}

void FindBar::set_options(const FindOptionsView& options) {
  if (options == options_) return;
  setting_ = true;
  // The states go through the actions, not straight into options_, so the menu's check marks
  // change too. Each one runs the handler from the constructor with setting_ raised.
  const std::pair<const char*, bool> states[] = {{"match-case", options.case_sensitive},
                                                 {"whole-words", options.whole_word},
                                                 {"regex", options.regex}};
  for (const auto& [name, on] : states)
    actions_->change_action_state(name, Glib::Variant<bool>::create(on));
  options_ = options;
  setting_ = false;
}

void FindBar::focus_field() {
  build();
  parts_->field.grab_focus();
}

void FindBar::refresh_status_visibility() {
  // The label is hidden for an empty query, so "No matches" does not stand beside an empty field.
  // status_text() still returns the text then.
  if (parts_) parts_->status.set_visible(!query_.empty());
}

void FindBar::set_status(const FindStatusView& status) {
  status_ = status;
  show_status();
}

void FindBar::show_status() {
  if (!parts_) return;
  Parts& p = *parts_;
  p.status.set_text(find_status_label(status_));
  // The label has just the short "Invalid pattern"; the error's own text goes in the tooltip,
  // which is emptied again when there is no error.
  p.status.set_tooltip_text(status_.error.value_or(""));
  if (status_.error)
    p.status.add_css_class("error");
  else
    p.status.remove_css_class("error");
  // With no match there is nothing to step to, so both buttons go grey until a status with a count
  // above zero comes in.
  p.previous.set_sensitive(status_.count > 0);
  p.next.set_sensitive(status_.count > 0);
  refresh_status_visibility();
}

bool FindBar::on_field_key(guint keyval, guint, Gdk::ModifierType state) {
  // Keeps the four modifiers that matter, so that Caps Lock or a held mouse button in the state
  // does not spoil the exact comparisons below.
  const auto mods = state & (Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                             Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK);
  if (keyval == GDK_KEY_Escape) {
    signal_close.emit();
    return true;
  }
  const bool is_return = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter;
  // Shift is tested by itself, so Shift+Return steps back whatever other modifiers are held. A
  // plain Return falls through to the field, whose activate signal becomes signal_submit.
  if (is_return && (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK) {
    signal_step.emit(-1);
    return true;
  }
  // Shift or Caps Lock changes the key value from g to G, so both are accepted and the modifiers
  // decide the direction. Ctrl+G steps by +1 and Ctrl+Shift+G by -1; Ctrl+Alt+G matches neither
  // and is passed on.
  if (keyval == GDK_KEY_g || keyval == GDK_KEY_G) {
    // Control stands for the Command key here.
    if (mods == Gdk::ModifierType::CONTROL_MASK) {
      signal_step.emit(+1);
      return true;
    }
    if (mods == (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK)) {
      signal_step.emit(-1);
      return true;
    }
  }
  return false;
}

}  // namespace quarnel::app::gtk
