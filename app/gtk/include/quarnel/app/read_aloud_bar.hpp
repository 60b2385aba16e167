#pragma once
// The control bar over the bottom of a document's page while that document is read aloud:
// the section being read, "Start Here" and "Back to Reading" above the buttons that step by
// section and paragraph, pause and resume, change the speed and stop. It keeps no state of
// its own: it shows the read-aloud controller and the preview controller, and hides itself
// whenever another document, or none, is being read.

#include <functional>
#include <memory>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <nlohmann/json_fwd.hpp>

#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/read_aloud.hpp"

typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::gtk {

class ReadAloudBar {
 public:
  ReadAloudBar(readaloud::ReadAloud& reader, model::PreviewController& controller,
               model::PreviewBehaviour& behaviour);
  ~ReadAloudBar();
  ReadAloudBar(const ReadAloudBar&) = delete;
  ReadAloudBar& operator=(const ReadAloudBar&) = delete;

  Gtk::Widget& widget() { return root_; }
  // What it shows, for the test interface.
  nlohmann::json state() const;

 private:
  void refresh();
  Gtk::Button& add_button(Gtk::Box& row, const char* icon, const char* label,
                          std::function<void()> action);

  readaloud::ReadAloud& reader_;
  model::PreviewController& controller_;
  model::PreviewBehaviour& behaviour_;
  Gtk::Box root_{Gtk::Orientation::VERTICAL, 6};
  Gtk::Box context_{Gtk::Orientation::HORIZONTAL, 12};
  Gtk::Box controls_{Gtk::Orientation::HORIZONTAL, 14};
  Gtk::Box speed_{Gtk::Orientation::HORIZONTAL, 4};
  Gtk::Label section_;
  Gtk::Button start_here_{"Start Here"};
  Gtk::Button back_to_reading_{"Back to Reading"};
  Gtk::Button* play_pause_ = nullptr;
  Gtk::Button* slower_ = nullptr;
  Gtk::Button* faster_ = nullptr;
  Gtk::Label rate_;
  std::vector<runtime::Subscription> observers_;
};

// The window's "read-aloud" action: starts reading the document at the selection or the
// current section, or stops it.
void add_read_aloud_action(GtkWindow* window, std::function<void()> toggle);

}  // namespace quarnel::app::gtk
