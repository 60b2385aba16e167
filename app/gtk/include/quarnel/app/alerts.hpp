#pragma once
// The application's modal alerts: a notice to acknowledge, the same notice awaited, a
// question with several buttons and a yes-or-no confirmation. Each has a message (the
// heading) and an informative text below it, and the toolkit's own look. Main thread only.
//
// The toolkit has no blocking run of a dialog, so the answers arrive through callbacks
// once the alert is dismissed; nothing is answered twice, and an alert whose callback
// owner has gone simply answers nobody.

#include <gtk/gtk.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace quarnel::app::gtk::alerts {

// One OK button. Over `window` the alert is attached to that window and the call returns at
// once; without one it is modal to the application's active window.
void inform(const std::string& message, const std::string& informative,
            GtkWindow* window = nullptr);

// The same notice; `done` runs once the alert is gone, however it was dismissed.
void show(const std::string& message, const std::string& informative, GtkWindow* window,
          std::function<void()> done);

// One button per title in order, the first the default; a position (from 0) in `disabled`
// is greyed out. `answer` gets the position of the button chosen. Escape chooses a button
// titled "Cancel" when there is one, else the first.
void ask(const std::string& message, const std::string& informative,
         const std::vector<std::string>& buttons, const std::set<int>& disabled,
         std::function<void(int)> answer, GtkWindow* window = nullptr);

// `ask` with [confirming, "Cancel"]: true exactly when the confirming button was chosen.
void confirm(const std::string& message, const std::string& informative,
             const std::string& confirming, std::function<void(bool)> answer,
             GtkWindow* window = nullptr);

// The position a dialog response of `ask` stands for; -1 for none of its buttons.
int position_of(const char* response, int buttons);

}  // namespace quarnel::app::gtk::alerts
