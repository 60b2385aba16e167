// The Read Aloud pane: the voice, the speed, code blocks, tables and word highlighting. Each
// choice is stored at once; a new voice or speed is heard as a sample unless a document is
// being read, where a new speed goes to the reading instead.

#include <clocale>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/read_aloud.hpp"
#include "quarnel/app/read_aloud_settings.hpp"
#include "quarnel/app/settings_window.hpp"
#include "quarnel/app/voice_preview.hpp"
#include "settings_rows.hpp"
#include "settings_window_impl.hpp"

namespace quarnel::app::gtk {

namespace {

namespace rows = settings_rows;
namespace key = settings::defaults::key;
namespace rules = readaloud::rules;

constexpr const char* kSystemVoice = "System (Spoken Content)";

// Shared by the picker's callback and the code that refills it, so a row number is read against
// the list that was last shown. Row i stands for voices[i - 1], because row 0 is the system voice.
struct VoiceList {
  std::vector<readaloud::Voice> voices;  // in the picker's order, after the system voice
};

}  // namespace

GtkWidget* build_read_aloud_page(SettingsWindow::Impl& impl) {
  GtkWidget* page = adw_preferences_page_new();
  adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(page), "Read Aloud");
  adw_preferences_page_set_icon_name(ADW_PREFERENCES_PAGE(page), "audio-speakers-symbolic");
  auto& d = impl.services.defaults;
  GtkWidget* group = rows::group("Read Aloud");

  // Held by shared pointer because both lambdas below outlive this function.
  auto list = std::make_shared<VoiceList>();
  auto stored_voice = [&d] { return d.string(key::read_aloud_voice).value_or(""); };
  auto play = [&impl](const std::string& voice, double rate) {
    if (impl.services.voice_preview) impl.services.voice_preview->play(voice, rate);
  };
  // With three voices listed, row 2 gives voices[1], while row 0 or a row past the list gives the
  // system voice. The choice is stored before the sample plays, at the rate now in force.
  GtkWidget* voice = rows::combo("Voice", {kSystemVoice}, 0, [&d, &impl, list, play](guint i) {
    const std::string id = i == 0 || i > list->voices.size() ? "" : list->voices[i - 1].id;
    d.set_string(key::read_aloud_voice, id);
    play(id, rules::rate(d));
  });
  rows::add(group, voice);
  // The voices come from speech-dispatcher, asked only when the pane is shown.
  auto fill_voices = [&impl, voice, list, stored_voice] {
    if (!impl.services.voices) return;
    list->voices = rules::offered_voices(
        impl.services.voices(), rules::locale_language(std::setlocale(LC_MESSAGES, nullptr)));
    std::vector<std::string> labels{kSystemVoice};
    guint selected = 0;
    const std::string current = stored_voice();
    for (const auto& v : list->voices) {
      // The label count is read before this voice is added, so it equals the row the voice is
      // about to get: the first voice finds one label there and becomes row 1.
      if (!current.empty() && v.id == current) selected = static_cast<guint>(labels.size());
      labels.push_back(rules::voice_title(v));
    }
    rows::replace_items(voice, labels, selected);
  };
  impl.on_shown.push_back(fill_voices);

  GtkWidget* speed = rows::action_row("Speed");
  GtkWidget* slower = gtk_button_new_from_icon_name("list-remove-symbolic");
  GtkWidget* faster = gtk_button_new_from_icon_name("list-add-symbolic");
  GtkWidget* label = gtk_label_new("");
  gtk_widget_add_css_class(label, "numeric");
  // The minimum width keeps the buttons from shifting as the speed text gets longer or shorter.
  gtk_widget_set_size_request(label, 40, -1);
  for (GtkWidget* b : {slower, faster}) {
    gtk_widget_set_valign(b, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(b, "flat");
  }
  gtk_widget_set_tooltip_text(slower, "Slower");
  gtk_widget_set_tooltip_text(faster, "Faster");
  adw_action_row_add_suffix(ADW_ACTION_ROW(speed), slower);
  adw_action_row_add_suffix(ADW_ACTION_ROW(speed), label);
  adw_action_row_add_suffix(ADW_ACTION_ROW(speed), faster);
  // Reads the rate back from the store, so it has to run after a change is saved. Each button is
  // disabled at its own end of the range.
  auto show_speed = [&d, label, slower, faster] {
    const double r = rules::rate(d);
    gtk_label_set_text(GTK_LABEL(label), rules::label(r).c_str());
    gtk_widget_set_sensitive(slower, r > rules::kSlowest);
    gtk_widget_set_sensitive(faster, r < rules::kFastest);
  };
  // One press of a speed button. The new rate is normalized first, then given to an active reader,
  // stored, shown and passed to the sample player, so all of them get the same number.
  auto step = [&d, &impl, play, stored_voice, show_speed](double by) {
    const double r = rules::normalized(rules::rate(d) + by);
    // Nothing is done when the rate would stay the same, but only if a rate is already stored.
    // With none stored, the press goes on and writes the rate explicitly.
    if (r == rules::rate(d) && d.number(key::read_aloud_rate)) return;
    if (impl.services.reader && impl.services.reader->is_active())
      impl.services.reader->set_rate(r);
    d.set_number(key::read_aloud_rate, r);
    show_speed();
    play(stored_voice(), r);
  };
  rows::on_clicked(slower, [step] { step(-rules::kStep); });
  rows::on_clicked(faster, [step] { step(rules::kStep); });
  rows::add(group, speed);
  impl.on_shown.push_back(show_speed);
  // Run once here as well, because the label starts out blank and the on_shown callbacks come
  // later.
  show_speed();

  // The third argument is what the switch shows while nothing is stored; building the row doesn't
  // write it.
  rows::add(group, rows::toggle(d, key::read_aloud_read_code, false, "Read code blocks"));
  rows::add(group, rows::toggle(d, key::read_aloud_skip_tables, false, "Skip tables"));
  rows::add(group, rows::toggle(d, key::read_aloud_highlight_words, true,
                                "Highlight words as they are spoken"));
  rows::add(group, rows::caption("Edit \u2192 Start Reading Aloud (Ctrl+Alt+R) reads from the "
                                 "selection or the section you are reading. Code is announced and "
                                 "skipped unless you choose to hear it; diagrams are read from "
                                 "their description."));
  adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(group));
  return page;
}

}  // namespace quarnel::app::gtk
