#pragma once
// The bar telling the reader that this document needs a newer version of the app (its review
// notes were written in a newer format). "Update" opens the project's release page when the
// build names one; without it the bar has no button but "Not Now".

#include <functional>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace quarnel::app::gtk {

// The release page the build was configured with; none when it set none.
std::optional<std::string> release_page();

class UpdateNeededBar : public Gtk::Box {
 public:
  UpdateNeededBar(const std::string& message, std::function<void()> dismiss,
                  std::optional<std::string> page,
                  std::function<void(const std::string&)> open_url);
  const Gtk::Label& message() const { return message_; }
  Gtk::Button* update_button() { return update_; }
  Gtk::Button& not_now_button() { return not_now_; }

 private:
  Gtk::Label message_;
  Gtk::Button not_now_{"Not Now"};
  Gtk::Button* update_ = nullptr;
};

}  // namespace quarnel::app::gtk
