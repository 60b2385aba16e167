/*
 * Puts up modal libadwaita message dialogs and reports the reader's choice as a button position.
 * `inform` goes through `show` and `confirm` through `ask`; those two build the dialog with
 * `make`, hook the answer up with `on_response` and then present it. Response ids are button
 * positions written in decimal, so `position_of` can turn the string the signal carries back into
 * an index. Nothing here waits for the reader: the calls return once the dialog is presented, and
 * the callbacks run later from the main loop.
 */
#include "quarnel/app/alerts.hpp"

#include <adwaita.h>

#include <charconv>
#include <memory>
#include <string_view>
#include <utility>

namespace quarnel::app::gtk::alerts {

namespace {

// The window an alert without one of its own is modal to.
GtkWindow* active_window() {
  GApplication* app = g_application_get_default();
  if (!app || !GTK_IS_APPLICATION(app)) return nullptr;
  return gtk_application_get_active_window(GTK_APPLICATION(app));
}

AdwMessageDialog* make(const std::string& message, const std::string& informative,
                       GtkWindow* window) {
  GtkWidget* dialog = adw_message_dialog_new(window ? window : active_window(), message.c_str(),
                                             informative.empty() ? nullptr : informative.c_str());
  // Named as it says, for the desktop's window lists.
  gtk_window_set_title(GTK_WINDOW(dialog), message.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Joined to the application so that it keeps running while the alert is up.
  if (GApplication* app = g_application_get_default(); app && GTK_IS_APPLICATION(app))
    gtk_window_set_application(GTK_WINDOW(dialog), GTK_APPLICATION(app));
  return ADW_MESSAGE_DIALOG(dialog);
}

std::string id_of(int position) { return std::to_string(position); }

// Runs `on` with the dialog's response once; the callback lives as long as the dialog.
void on_response(AdwMessageDialog* dialog, std::function<void(const char*)> on) {
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
        auto* f = static_cast<std::function<void(const char*)>*>(data);
        // The callback is moved out before it runs, so a second response finds an empty function
        // and does nothing. A null response arrives as "", which `position_of` turns into -1.
        if (*f) std::exchange(*f, {})(response ? response : "");
      }),
      new std::function<void(const char*)>(std::move(on)),
      +[](gpointer data, GClosure*) {
        delete static_cast<std::function<void(const char*)>*>(data);
      },
      GConnectFlags(0));
}

}  // namespace

// The whole text must be a number within range. With two buttons "1" gives 1, while "2" is out of
// range, "1x" leaves a character unread and "close" has no digits, so these three give -1.
int position_of(const char* response, int buttons) {
  if (!response) return -1;
  const std::string_view text(response);
  int position = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), position);
  if (ec != std::errc{} || end != text.data() + text.size()) return -1;
  return position >= 0 && position < buttons ? position : -1;
}

void inform(const std::string& message, const std::string& informative, GtkWindow* window) {
  show(message, informative, window, {});
}

void show(const std::string& message, const std::string& informative, GtkWindow* window,
          std::function<void()> done) {
  AdwMessageDialog* dialog = make(message, informative, window);
  adw_message_dialog_add_response(dialog, "0", "OK");
  adw_message_dialog_set_default_response(dialog, "0");
  adw_message_dialog_set_close_response(dialog, "0");
  on_response(dialog, [done = std::move(done)](const char*) {
    if (done) done();
  });
  gtk_window_present(GTK_WINDOW(dialog));
}

void ask(const std::string& message, const std::string& informative,
         const std::vector<std::string>& buttons, const std::set<int>& disabled,
         std::function<void(int)> answer, GtkWindow* window) {
  AdwMessageDialog* dialog = make(message, informative, window);
  const int count = static_cast<int>(buttons.size());
  int close = -1;
  for (int i = 0; i < count; ++i) {
    const std::string id = id_of(i);
    adw_message_dialog_add_response(dialog, id.c_str(), buttons[i].c_str());
    const bool enabled = !disabled.contains(i);
    adw_message_dialog_set_response_enabled(dialog, id.c_str(), enabled);
    // The first enabled button labelled exactly "Cancel" becomes the close response: {"Delete",
    // "Cancel"} gives 1. If that button is disabled, `close` stays -1 and position 0 is used
    // below.
    if (close < 0 && enabled && buttons[i] == "Cancel") close = i;
  }
  // `count` stays 0 here, so `position_of` rejects even "0" and `answer` is not called for this
  // OK.
  if (count == 0) adw_message_dialog_add_response(dialog, "0", "OK");  // one way out
  adw_message_dialog_set_default_response(dialog, "0");
  // Escape must answer with one of the buttons: the alert's own "close" is none of them.
  adw_message_dialog_set_close_response(dialog, id_of(close < 0 ? 0 : close).c_str());
  on_response(dialog, [answer = std::move(answer), count](const char* response) {
    const int position = position_of(response, count);
    if (answer && position >= 0) answer(position);
  });
  gtk_window_present(GTK_WINDOW(dialog));
}

void confirm(const std::string& message, const std::string& informative,
             const std::string& confirming, std::function<void(bool)> answer, GtkWindow* window) {
  // The confirming button is position 0, which `ask` also makes the default, so Enter confirms.
  // Escape takes "Cancel" at position 1 and answers false.
  ask(
      message, informative, {confirming, "Cancel"}, {},
      [answer = std::move(answer)](int position) {
        if (answer) answer(position == 0);
      },
      window);
}

}  // namespace quarnel::app::gtk::alerts
