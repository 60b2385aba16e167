#pragma once
// The capsule over the top of a preview that shows the zoom for a moment after it changes.

#include <string>

#include <gtkmm/label.h>
#include <sigc++/connection.h>

namespace quarnel::app::gtk {

// 1.0 gives "100%", 0.67 "67%", 1.15 "115%" (rounded to nearest, halves away from zero).
std::string zoom_label(double zoom);

class ZoomBadge : public Gtk::Label {
 public:
  ZoomBadge();
  ~ZoomBadge() override;

  // One effective zoom change: shows the new value, hides 1.5 s after the last change.
  void zoom_changed(double zoom);
  bool shown() const { return shown_; }
  // How often it has appeared: a probe that polls can miss the 1.5 s it stays up.
  unsigned shows() const { return shows_; }

 private:
  void set_shown(bool shown);
  bool shown_ = false;
  unsigned shows_ = 0;
  sigc::connection hide_;
};

}  // namespace quarnel::app::gtk
