/*
 * Builds a one-row notice with an icon, a wrapped message, a Not Now button and, when the caller
 * passes a page address, an Update button. release_page turns the build-time definition into the
 * optional address that the constructor accepts. Both buttons act through the caller's callbacks,
 * so the bar neither hides itself nor opens a browser.
 */
#include "quarnel/app/notes_update_bar.hpp"

#include <gtkmm/image.h>

#include "notes_symbols.hpp"

#ifndef QUARNEL_RELEASE_PAGE
#define QUARNEL_RELEASE_PAGE ""
#endif

namespace quarnel::app::gtk {

std::optional<std::string> release_page() {
  const std::string page = QUARNEL_RELEASE_PAGE;
  if (page.empty()) return std::nullopt;
  return page;
}

// An engaged page is used as it stands, with no check for an empty string; release_page already
// maps that case to nullopt.
UpdateNeededBar::UpdateNeededBar(const std::string& message, std::function<void()> dismiss,
                                 std::optional<std::string> page,
                                 std::function<void(const std::string&)> open_url)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10) {
  add_css_class("quarnel-notice-bar");
  set_margin_start(14);
  set_margin_end(14);
  set_margin_top(10);
  set_margin_bottom(10);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(review_icon("arrow.down.app"));
  icon->add_css_class("dim-label");
  icon->set_valign(Gtk::Align::CENTER);
  append(*icon);
  // Shown verbatim and wrapped: it is the core's message, never read as markup.
  message_.set_text(valid_text(message));
  message_.set_wrap(true);
  message_.set_xalign(0);
  message_.set_hexpand(true);
  message_.set_valign(Gtk::Align::CENTER);
  message_.set_margin_end(12);
  append(message_);
  not_now_.set_valign(Gtk::Align::CENTER);
  // The handler owns the callback, because the constructor's parameter is gone by the time of a
  // click. An empty function makes the click do nothing.
  not_now_.signal_clicked().connect([dismiss = std::move(dismiss)] {
    if (dismiss) dismiss();
  });
  append(not_now_);
  if (page) {
    update_ = Gtk::make_managed<Gtk::Button>("Update");
    update_->set_valign(Gtk::Align::CENTER);
    set_accessible(update_->gobj(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                   std::string("Opens the release page of Quarnel Studio"));
    // The bar stays: pressing "Update" changes no state.
    update_->signal_clicked().connect([page = *page, open_url = std::move(open_url)] {
      if (open_url) open_url(page);
    });
    append(*update_);
  }
}

}  // namespace quarnel::app::gtk
