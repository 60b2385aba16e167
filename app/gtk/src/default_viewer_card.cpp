/*
 * Shows a row that offers to open Markdown files with this app, with one button to accept and one
 * to turn the offer down. Two facts decide whether it shows: the stored dismissal, and
 * is_default_, which is looked up when the card is built and again after a successful change. Both
 * buttons end in refresh(), which alone sets the visibility and the detail line.
 */
#include "quarnel/app/default_viewer_card.hpp"

#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <nlohmann/json.hpp>

#include "quarnel/app/default_viewer.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "surface_bounds.hpp"

namespace quarnel::app::gtk {

namespace {
constexpr const char* kExplanation =
    "Double-clicking a .md file in Files will open it here. You can change this later in "
    "Settings.";
}  // namespace

DefaultViewerCard::DefaultViewerCard(settings::DefaultsStore& defaults, std::string app_id,
                                     std::string app_name)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), defaults_(defaults), app_id_(std::move(app_id)) {
  is_default_ = settings::default_viewer::is_this_app(settings::default_viewer::current(), app_id_);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
  row->set_margin_start(14);
  row->set_margin_end(14);
  row->set_margin_top(10);
  row->set_margin_bottom(10);
  auto* symbol = Gtk::make_managed<Gtk::Image>();
  symbol->set_from_icon_name("text-x-generic-symbolic");
  symbol->add_css_class("dim-label");
  symbol->set_valign(Gtk::Align::CENTER);
  row->append(*symbol);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  texts->set_hexpand(true);
  texts->set_valign(Gtk::Align::CENTER);
  title_.set_text("Open Markdown files in " + (app_name.empty() ? "This app" : app_name) + "?");
  title_.set_xalign(0);
  title_.add_css_class("heading");
  detail_.set_xalign(0);
  detail_.set_wrap(true);
  detail_.add_css_class("caption");
  texts->append(title_);
  texts->append(detail_);
  row->append(*texts);
  for (Gtk::Button* b : {&not_now_, &make_default_}) {
    b->set_valign(Gtk::Align::CENTER);
    row->append(*b);
  }
  make_default_.add_css_class("suggested-action");
  append(*row);
  append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
  add_css_class("toolbar");
  not_now_.signal_clicked().connect([this] {
    // Kept in the defaults and not in the card, so a card built later from the same defaults stays
    // hidden too.
    defaults_.set_bool(kDismissedKey, true);
    refresh();
  });
  make_default_.signal_clicked().connect([this] { make_default(); });
  refresh();
}

void DefaultViewerCard::make_default() {
  // After a failure is_default_ keeps its value, so the card stays up with the error in place of
  // the explanation and the button can be pressed again.
  if (auto made = settings::default_viewer::make_default(app_id_); !made) {
    error_ = made.error();
  } else {
    error_.reset();
    // Looked up again instead of set to true, so the card goes away only when the lookup names
    // this app.
    is_default_ =
        settings::default_viewer::is_this_app(settings::default_viewer::current(), app_id_);
  }
  refresh();
}

void DefaultViewerCard::refresh() {
  set_visible(!defaults_.bool_for_key(kDismissedKey, false) && !is_default_);
  detail_.set_text(error_ ? *error_ : kExplanation);
  // Both branches remove the other's class, since refresh() runs many times on the same label and
  // a style left from an earlier call would stay beside the new one.
  if (error_) {
    detail_.remove_css_class("dim-label");
    detail_.add_css_class("error");
  } else {
    detail_.remove_css_class("error");
    detail_.add_css_class("dim-label");
  }
}

nlohmann::json DefaultViewerCard::state() const {
  return {{"shown", get_visible()},
          {"title", title_.get_text().raw()},
          {"detail", detail_.get_text().raw()},
          {"notNow", surface_bounds(not_now_)},
          {"makeDefault", surface_bounds(make_default_)}};
}

}  // namespace quarnel::app::gtk
