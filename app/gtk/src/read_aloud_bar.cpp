/*
 * Shows a floating bar of playback controls over a page while that page is being read aloud.
 * Buttons only call the reader or the preview behaviour and never change the bar themselves; the
 * reader's change signal and two observable values of the controller then lead to refresh(), which
 * redraws everything from current state. state() reads the result back from the widgets, so it
 * reports what is displayed. The free function at the end gives a window the action and the key
 * that toggle reading.
 */
#include "quarnel/app/read_aloud_bar.hpp"

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "quarnel/app/read_aloud_settings.hpp"

namespace quarnel::app::gtk {

namespace rules = readaloud::rules;

namespace {
// Gives a widget a name for screen readers, which icon-only buttons and the bare rate number
// otherwise lack. The call takes a variable list of properties, and -1 ends it.
void accessible_label(Gtk::Widget& w, const char* label) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(w.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label,
                                 -1);
}
}  // namespace

// Keeps references to the reader, controller and behaviour, so all three must outlive the bar. The
// buttons are created before anything is observed, because refresh() uses the pointers
// play_pause_, slower_ and faster_.
ReadAloudBar::ReadAloudBar(readaloud::ReadAloud& reader, model::PreviewController& controller,
                           model::PreviewBehaviour& behaviour)
    : reader_(reader), controller_(controller), behaviour_(behaviour) {
  root_.add_css_class("osd");
  root_.add_css_class("toolbar");
  root_.add_css_class("quarnel-read-aloud-bar");
  root_.set_halign(Gtk::Align::CENTER);
  root_.set_valign(Gtk::Align::END);
  root_.set_margin_bottom(16);
  root_.set_margin_start(16);
  root_.set_margin_end(16);

  section_.add_css_class("caption");
  section_.add_css_class("dim-label");
  section_.set_ellipsize(Pango::EllipsizeMode::END);
  section_.set_max_width_chars(48);
  start_here_.add_css_class("flat");
  start_here_.add_css_class("caption");
  start_here_.signal_clicked().connect([this] { behaviour_.start_here(reader_); });
  back_to_reading_.add_css_class("flat");
  back_to_reading_.add_css_class("caption");
  back_to_reading_.signal_clicked().connect([this] { behaviour_.back_to_reading(); });
  context_.set_halign(Gtk::Align::CENTER);
  context_.append(section_);
  context_.append(start_here_);
  context_.append(back_to_reading_);
  root_.append(context_);

  controls_.set_halign(Gtk::Align::CENTER);
  add_button(controls_, "media-skip-backward-symbolic", "Previous Section",
             [this] { reader_.skip_section(-1); });
  add_button(controls_, "media-seek-backward-symbolic", "Previous Paragraph",
             [this] { reader_.previous_paragraph(); });
  play_pause_ = &add_button(controls_, "media-playback-pause-symbolic", "Pause",
                            [this] { reader_.toggle_pause(); });
  // This button changes between Pause and Resume, and refresh() updates its icon and accessible
  // name but no tooltip, so the fixed "Pause" from add_button() is taken away.
  play_pause_->set_tooltip_text("");
  add_button(controls_, "media-seek-forward-symbolic", "Next Paragraph",
             [this] { reader_.skip(1); });
  add_button(controls_, "media-skip-forward-symbolic", "Next Section",
             [this] { reader_.skip_section(1); });
  speed_.set_halign(Gtk::Align::CENTER);
  // The rate is read at the moment of the click, so each press steps from the rate then in force.
  // refresh() disables this button at kSlowest and its partner at kFastest.
  slower_ = &add_button(speed_, "list-remove-symbolic", "Slower",
                        [this] { reader_.set_rate(reader_.rate() - rules::kStep); });
  rate_.add_css_class("numeric");
  rate_.set_size_request(34, -1);
  accessible_label(rate_, "Speed");
  speed_.append(rate_);
  faster_ = &add_button(speed_, "list-add-symbolic", "Faster",
                        [this] { reader_.set_rate(reader_.rate() + rules::kStep); });
  controls_.append(speed_);
  auto& stop =
      add_button(controls_, "window-close-symbolic", "Stop Reading", [this] { reader_.stop(); });
  stop.set_tooltip_text("Stop Reading (Ctrl+Alt+R)");
  root_.append(controls_);

  observers_.push_back(reader_.changed.connect([this] { refresh(); }));
  observers_.push_back(controller_.listen_origin.subscribe([this] { refresh(); }));
  observers_.push_back(controller_.is_following_reading.subscribe([this] { refresh(); }));
  // Nothing has been signalled yet, so the first call sets the starting visibility and labels.
  refresh();
}

ReadAloudBar::~ReadAloudBar() = default;

// Appends a flat icon button to the row and uses the one label as both tooltip and accessible
// name. The button is managed by its parent, so the returned reference is good only while it stays
// in the row.
Gtk::Button& ReadAloudBar::add_button(Gtk::Box& row, const char* icon, const char* label,
                                      std::function<void()> action) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_icon_name(icon);
  b->add_css_class("flat");
  b->set_tooltip_text(label);
  accessible_label(*b, label);
  b->signal_clicked().connect(std::move(action));
  row.append(*b);
  return *b;
}

void ReadAloudBar::refresh() {
  // The reader is asked about this controller in particular, so the bar stays hidden while some
  // other page is being read.
  const bool shown = reader_.is_reading(controller_);
  root_.set_visible(shown);
  // A hidden bar keeps its old contents; they are brought up to date by the refresh that shows it
  // again.
  if (!shown) return;
  const auto title = reader_.section_title();
  section_.set_text(title.value_or(""));
  section_.set_visible(title.has_value());
  start_here_.set_visible(controller_.listen_origin.peek().has_value());
  back_to_reading_.set_visible(!controller_.is_following_reading.peek());
  // Must follow the three calls above, since it reads the flags they set. get_visible() gives a
  // widget's own flag whatever its parent's is, so a hidden context_ can come back when one of its
  // children does.
  context_.set_visible(section_.get_visible() || start_here_.get_visible() ||
                       back_to_reading_.get_visible());
  const bool paused = reader_.is_paused();
  play_pause_->set_icon_name(paused ? "media-playback-start-symbolic"
                                    : "media-playback-pause-symbolic");
  accessible_label(*play_pause_, paused ? "Resume" : "Pause");
  const double rate = reader_.rate();
  slower_->set_sensitive(rate > rules::kSlowest);
  faster_->set_sensitive(rate < rules::kFastest);
  rate_.set_text(rules::label(rate));
}

// Describes the bar from its widgets and not from the reader. The paused value is derived from the
// icon name, so the icon set in refresh() and the name compared here must stay the same. While
// shown is false, the other values are those of the last visible refresh.
nlohmann::json ReadAloudBar::state() const {
  return {
      {"shown", root_.get_visible()},
      {"section", section_.get_visible() ? section_.get_text().raw() : ""},
      {"startHere", start_here_.get_visible()},
      {"backToReading", back_to_reading_.get_visible()},
      {"paused", play_pause_->get_icon_name() == "media-playback-start-symbolic"},
      {"slower", slower_->get_sensitive()},
      {"faster", faster_->get_sensitive()},
      {"rate", rate_.get_text().raw()},
  };
}

// Adds a "read-aloud" action that calls toggle, and binds Ctrl+Alt+R to it. The window has to
// implement GActionMap, as an application window does, and its actions must answer to the "win"
// prefix used by the shortcut.
void add_read_aloud_action(GtkWindow* window, std::function<void()> toggle) {
  GSimpleAction* action = g_simple_action_new("read-aloud", nullptr);
  auto* held = new std::function<void()>(std::move(toggle));
  // The action owns the copied function and deletes it when it is itself finalized, so the plain
  // pointer given to the signal handler lasts as long as the action can emit.
  g_object_set_data_full(
      G_OBJECT(action), "quarnel-toggle", held,
      +[](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer p) {
                     (*static_cast<std::function<void()>*>(p))();
                   }),
                   held);
  g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
  // The action map took its own reference; this drops the one from creation, leaving the window to
  // decide how long the action lives.
  g_object_unref(action);
  // The page takes the keys it is given before the application's accelerators see them, so
  // the window catches its key on the way down.
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Control><Alt>r"),
                       gtk_named_action_new("win.read-aloud")));
  // The window takes ownership of the controller, so there is no unref here.
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

}  // namespace quarnel::app::gtk
