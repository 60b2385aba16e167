#include "quarnel/app/zoom_badge.hpp"

#include <cmath>

#include <glibmm/main.h>

namespace quarnel::app::gtk {

std::string zoom_label(double zoom) {
  // The product can fall a hair below the whole number (1.15 * 100), so round, never cut.
  return std::to_string(std::lround(zoom * 100.0)) + "%";
}

ZoomBadge::ZoomBadge() {
  add_css_class("quarnel-zoom-badge");
  add_css_class("osd");
  add_css_class("title-3");
  add_css_class("numeric");
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::START);
  set_margin_top(24);
  // Clicks go through to the preview below.
  set_can_target(false);
  set_can_focus(false);
  set_opacity(0.0);
}

ZoomBadge::~ZoomBadge() { hide_.disconnect(); }

void ZoomBadge::zoom_changed(double zoom) {
  set_text(zoom_label(zoom));
  set_shown(true);
  ++shows_;
  hide_.disconnect();
  hide_ = Glib::signal_timeout().connect(
      [this] {
        set_shown(false);
        return false;
      },
      1500);
}

void ZoomBadge::set_shown(bool shown) {
  shown_ = shown;
  if (shown)
    add_css_class("shown");
  else
    remove_css_class("shown");
  set_opacity(shown ? 1.0 : 0.0);
}

}  // namespace quarnel::app::gtk
