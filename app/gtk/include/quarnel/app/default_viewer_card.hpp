#pragma once
// The one-line offer above the Welcome document to become the application the desktop opens
// Markdown files with. It shows nothing while this application already is that, or once the
// reader chose "Not Now", which holds for every later window and launch.

#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <nlohmann/json_fwd.hpp>

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::gtk {

class DefaultViewerCard : public Gtk::Box {
 public:
  static constexpr const char* kDismissedKey = "welcomeDefaultViewerCardDismissed";
  DefaultViewerCard(settings::DefaultsStore& defaults, std::string app_id, std::string app_name);

  // Shown, its texts, and where its buttons are drawn, for the test interface.
  nlohmann::json state() const;

 private:
  void make_default();
  void refresh();

  settings::DefaultsStore& defaults_;
  std::string app_id_;
  // Asked once, and again only after "Make Default": a change made elsewhere meanwhile
  // leaves the card as it is.
  bool is_default_ = false;
  std::optional<std::string> error_;
  Gtk::Label title_;
  Gtk::Label detail_;
  Gtk::Button not_now_{"Not Now"};
  Gtk::Button make_default_{"Make Default"};
};

}  // namespace quarnel::app::gtk
