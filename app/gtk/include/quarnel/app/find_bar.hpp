#pragma once
// The strip above a preview while find-in-page is active. It only edits the find state and
// reports what the user did; the owner searches (through the page) and sets the status.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <giomm/simpleactiongroup.h>
#include <sigc++/signal.h>

namespace quarnel::app::gtk {

struct FindStatusView {
  std::uint64_t count = 0;
  std::uint64_t current = 0;
  std::optional<std::string> error;
  bool capped = false;
};

struct FindOptionsView {
  bool case_sensitive = false;
  bool whole_word = false;
  bool regex = false;
  friend bool operator==(const FindOptionsView&, const FindOptionsView&) = default;
};

// "Invalid pattern", "No matches", or "3 of 12" ("3 of 12+" when the page stopped counting).
std::string find_status_label(const FindStatusView& status);

// Its fields, buttons and menu are built when it is first shown or focused (a window that
// never finds in its page never builds them); until then it keeps what it was given.
class FindBar : public Gtk::Box {
 public:
  FindBar();
  ~FindBar() override;

  // Builds the bar's widgets if they are not built yet: before it is first revealed.
  void build();

  void set_status(const FindStatusView& status);
  // What the find state holds when something other than typing changed it (a search hit,
  // the selection); the bar shows it without reporting it back as an edit.
  void set_query(const std::string& query);
  void set_options(const FindOptionsView& options);
  void focus_field();
  std::string query() const;
  std::string status_text() const;
  FindOptionsView options() const { return options_; }

  sigc::signal<void(const std::string&)> signal_query_changed;
  sigc::signal<void(const FindOptionsView&)> signal_options_changed;
  sigc::signal<void()> signal_submit;
  sigc::signal<void(int)> signal_step;  // -1 previous, +1 next
  sigc::signal<void()> signal_close;

 private:
  bool on_field_key(guint keyval, guint keycode, Gdk::ModifierType state);
  void refresh_status_visibility();

  struct Parts {
    Gtk::Box field_box{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Entry field;
    Gtk::Label status;
    Gtk::Box step_box{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Button previous, next, done{"Done"};
    Gtk::MenuButton options_button;
  };
  void show_status();

  std::unique_ptr<Parts> parts_;
  Glib::RefPtr<Gio::SimpleActionGroup> actions_;
  FindOptionsView options_;
  // What the field and the status show, kept while the widgets are not built.
  std::string query_;
  FindStatusView status_;
  bool setting_ = false;
};

}  // namespace quarnel::app::gtk
