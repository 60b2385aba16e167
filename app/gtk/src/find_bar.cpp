#include "quarnel/app/find_bar.hpp"

#include <utility>

#include <giomm/menu.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

namespace quarnel::app::gtk {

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

  auto* glass = Gtk::make_managed<Gtk::Image>();
  glass->set_from_icon_name("system-search-symbolic");
  glass->add_css_class("dim-label");
  field_box_.append(*glass);
  field_.set_placeholder_text("Find");
  field_.set_hexpand(true);
  field_.set_has_frame(false);
  field_box_.append(field_);
  status_.add_css_class("caption");
  status_.add_css_class("numeric");
  status_.add_css_class("dim-label");
  status_.set_visible(false);
  field_box_.append(status_);
  field_box_.add_css_class("linked");
  field_box_.set_size_request(-1, -1);
  field_box_.set_hexpand(false);
  field_.set_width_chars(28);
  append(field_box_);

  previous_.set_icon_name("go-previous-symbolic");
  previous_.set_tooltip_text("Find Previous (Shift+Ctrl+G)");
  gtk_accessible_update_property(GTK_ACCESSIBLE(previous_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Find Previous", -1);
  next_.set_icon_name("go-next-symbolic");
  next_.set_tooltip_text("Find Next (Ctrl+G)");
  gtk_accessible_update_property(GTK_ACCESSIBLE(next_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Find Next", -1);
  previous_.signal_clicked().connect([this] { signal_step.emit(-1); });
  next_.signal_clicked().connect([this] { signal_step.emit(+1); });
  step_box_.add_css_class("linked");
  step_box_.append(previous_);
  step_box_.append(next_);
  append(step_box_);

  actions_ = Gio::SimpleActionGroup::create();
  auto toggle = [this](const char* name, bool FindOptionsView::*member) {
    auto action = actions_->add_action_bool(name, false);
    action->signal_change_state().connect([this, action, member](const Glib::VariantBase& v) {
      const bool on = Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(v).get();
      action->set_state(Glib::Variant<bool>::create(on));
      options_.*member = on;
      if (!setting_) signal_options_changed.emit(options_);
    });
  };
  toggle("match-case", &FindOptionsView::case_sensitive);
  toggle("whole-words", &FindOptionsView::whole_word);
  toggle("regex", &FindOptionsView::regex);
  insert_action_group("find", actions_);
  auto menu = Gio::Menu::create();
  menu->append("Match Case", "find.match-case");
  menu->append("Whole Words", "find.whole-words");
  menu->append("Regular Expression", "find.regex");
  options_button_.set_menu_model(menu);
  options_button_.set_icon_name("view-more-symbolic");
  options_button_.set_has_frame(false);
  options_button_.set_tooltip_text("Find Options");
  gtk_accessible_update_property(GTK_ACCESSIBLE(options_button_.gobj()),
                                 GTK_ACCESSIBLE_PROPERTY_LABEL, "Find Options", -1);
  append(options_button_);

  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_hexpand(true);
  append(*space);
  done_.signal_clicked().connect([this] { signal_close.emit(); });
  append(done_);

  field_.signal_changed().connect([this] {
    refresh_status_visibility();
    if (!setting_) signal_query_changed.emit(query());
  });
  field_.signal_activate().connect([this] { signal_submit.emit(); });
  auto keys = Gtk::EventControllerKey::create();
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(sigc::mem_fun(*this, &FindBar::on_field_key), false);
  add_controller(keys);

  set_status({});
}

std::string FindBar::query() const { return field_.get_text(); }

void FindBar::set_query(const std::string& text) {
  if (query() == text) return;
  setting_ = true;
  field_.set_text(text);
  setting_ = false;
}

void FindBar::set_options(const FindOptionsView& options) {
  if (options == options_) return;
  setting_ = true;
  const std::pair<const char*, bool> states[] = {{"match-case", options.case_sensitive},
                                                 {"whole-words", options.whole_word},
                                                 {"regex", options.regex}};
  for (const auto& [name, on] : states)
    actions_->change_action_state(name, Glib::Variant<bool>::create(on));
  options_ = options;
  setting_ = false;
}

void FindBar::focus_field() { field_.grab_focus(); }

void FindBar::refresh_status_visibility() { status_.set_visible(!field_.get_text().empty()); }

void FindBar::set_status(const FindStatusView& status) {
  count_ = status.count;
  status_.set_text(find_status_label(status));
  status_.set_tooltip_text(status.error.value_or(""));
  if (status.error)
    status_.add_css_class("error");
  else
    status_.remove_css_class("error");
  previous_.set_sensitive(count_ > 0);
  next_.set_sensitive(count_ > 0);
  refresh_status_visibility();
}

bool FindBar::on_field_key(guint keyval, guint, Gdk::ModifierType state) {
  const auto mods = state & (Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                             Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK);
  if (keyval == GDK_KEY_Escape) {
    signal_close.emit();
    return true;
  }
  const bool is_return = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter;
  if (is_return && (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK) {
    signal_step.emit(-1);
    return true;
  }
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
