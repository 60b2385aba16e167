/*
 * Shows where a remote document comes from, how fresh it is, and buttons to refresh it, choose the
 * reading account and mark it as a favourite. RemoteSourceBar is only a view: show() takes a
 * complete Model with texts, flags and callbacks and redraws from it. RemoteSourceBarHost finds
 * the mirror for the current place, builds that Model from the services it was given, and does so
 * again whenever the place is set or the sources' revision changes. User actions travel back
 * through the Model's callbacks, which check that the host still exists before using it.
 */
#include "quarnel/app/remote_source_bar.hpp"

#include <chrono>

#include <gtkmm/checkbutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <nlohmann/json.hpp>

namespace quarnel::app::gtk {

namespace {

void label_for_access(Gtk::Widget& w, const std::string& label) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(w.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
}

}  // namespace

// Lays out the fixed parts once; texts, icons and visibility come later from show(). The click
// handlers look up the callback in model_ at each click, so they need no reconnecting when a new
// Model arrives, and an empty callback makes the click do nothing.
RemoteSourceBar::RemoteSourceBar() : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
  add_css_class("quarnel-remote-source-bar");
  row_.add_css_class("toolbar");
  row_.add_css_class("quarnel-notice-bar");
  row_.set_margin_start(14);
  row_.set_margin_end(14);
  row_.set_margin_top(6);
  row_.set_margin_bottom(6);
  // The icon repeats what the status line says in words, so screen readers are told to skip it.
  gtk_accessible_update_state(GTK_ACCESSIBLE(symbol_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                              -1);
  row_.append(symbol_);
  source_.set_xalign(0);
  source_.set_selectable(true);
  // Cutting the middle keeps both ends of a long source readable.
  source_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  source_.set_lines(1);
  source_.add_css_class("heading");
  for (Gtk::Label* l : {&status_, &capped_}) {
    l->set_xalign(0);
    l->set_wrap(true);
    l->add_css_class("caption");
    l->add_css_class("dim-label");
  }
  lines_.append(source_);
  lines_.append(status_);
  lines_.append(capped_);
  lines_.set_hexpand(true);
  lines_.set_margin_end(8);
  lines_.set_valign(Gtk::Align::CENTER);
  row_.append(lines_);
  gtk_accessible_update_state(GTK_ACCESSIBLE(spinner_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                              -1);
  row_.append(spinner_);
  refresh_.set_icon_name("view-refresh-symbolic");
  refresh_.set_valign(Gtk::Align::CENTER);
  refresh_.signal_clicked().connect([this] {
    if (model_.refresh) model_.refresh();
  });
  row_.append(refresh_);
  read_as_.set_icon_name("avatar-default-symbolic");
  read_as_.set_always_show_arrow(false);
  read_as_.set_valign(Gtk::Align::CENTER);
  row_.append(read_as_);
  star_.add_css_class("flat");
  star_.set_valign(Gtk::Align::CENTER);
  star_.signal_clicked().connect([this] {
    if (model_.toggle_favorite) model_.toggle_favorite();
  });
  row_.append(star_);
  append(row_);
  append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
}

// Replaces the stored Model and redraws the whole bar from it. It may be called any number of
// times; each call builds a new account menu when there is more than one account.
void RemoteSourceBar::show(Model model) {
  // Has to be worked out before model_ is overwritten on the next line. shown_once_ keeps the
  // first display from counting as a change, so opening a document announces nothing.
  const bool changed = shown_once_ && !(model.status == model_.status);
  model_ = std::move(model);
  const auto now = std::chrono::system_clock::now();
  const auto status = remote::SourceText::status(model_.status, now);
  symbol_.set_from_icon_name(remote::SourceText::icon(model_.status));
  if (model_.status.kind == remote::SourceStatus::Kind::error)
    symbol_.add_css_class("warning");
  else
    symbol_.remove_css_class("warning");
  source_.set_text(model_.source);
  status_.set_text(status.value_or(""));
  status_.set_visible(status.has_value());
  capped_.set_text(model_.capped.value_or(""));
  capped_.set_visible(model_.capped.has_value());
  const bool busy = model_.status.is_refreshing();
  spinner_.set_visible(busy);
  spinner_.set_spinning(busy);
  // Blocks a second refresh while one is running; the account menu is disabled for the same time.
  refresh_.set_sensitive(!busy);
  const std::string refresh_label = remote::SourceText::refresh_label(model_.host);
  refresh_.set_tooltip_text(refresh_label + " (Ctrl+R)");
  label_for_access(refresh_, refresh_label);

  // With no account or just one there is nothing to choose, so the button is hidden and the menu
  // is not built.
  read_as_.set_visible(model_.accounts.size() > 1);
  read_as_.set_sensitive(!busy);
  if (model_.accounts.size() > 1) {
    const std::string label = remote::SourceText::read_as_label(model_.current);
    read_as_.set_tooltip_text(label);
    label_for_access(read_as_, label);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    auto* heading = Gtk::make_managed<Gtk::Label>("Read as");
    heading->add_css_class("heading");
    heading->set_xalign(0);
    box->append(*heading);
    // The first check button leads the group and the later ones join it, which makes them
    // exclusive. With accounts A, B and C, A sees a null group and becomes it, then B and C are
    // attached to A.
    Gtk::CheckButton* group = nullptr;
    for (const auto& account : model_.accounts) {
      auto* toggle = Gtk::make_managed<Gtk::CheckButton>(remote::SourceText::account_name(account));
      if (group)
        toggle->set_group(*group);
      else
        group = toggle;
      // Set before the handler is connected, so marking the current account does not count as the
      // user choosing it.
      toggle->set_active(model_.current && *model_.current == account);
      toggle->signal_toggled().connect([this, toggle, account] {
        // One choice makes two buttons emit toggled, the one switched off and the one switched on.
        // Only the active one passes, and only if its account is not already the current one.
        if (toggle->get_active() && model_.choose &&
            !(model_.current && *model_.current == account))
          model_.choose(account);
      });
      box->append(*toggle);
    }
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    popover->set_child(*box);
    read_as_.set_popover(*popover);
  }

  star_.set_visible(model_.shows_star);
  star_.set_icon_name(model_.is_favorite ? "starred-symbolic" : "non-starred-symbolic");
  if (model_.is_favorite) {
    star_.add_css_class("accent");
    star_.remove_css_class("dim-label");
  } else {
    star_.remove_css_class("accent");
    star_.add_css_class("dim-label");
  }
  const std::string star_label = remote::SourceText::favorite_label(model_.is_favorite);
  star_.set_tooltip_text(star_label);
  label_for_access(star_, star_label);

  // This toolkit has no announcement call: the status line is a live description instead,
  // which screen readers read when it changes.
  if (changed && status) {
    announced_ = status;
    gtk_accessible_update_property(GTK_ACCESSIBLE(lines_.gobj()),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, status->c_str(), -1);
  }
  shown_once_ = true;
}

// Returns the bar's state as JSON text, partly from model_ and partly from the widgets. Status and
// capped come out as empty strings while their labels are hidden.
std::string RemoteSourceBar::state_json() const {
  nlohmann::json out{{"visible", get_visible()},
                     {"source", model_.source},
                     {"status", status_.get_visible() ? status_.get_text().raw() : ""},
                     {"capped", capped_.get_visible() ? capped_.get_text().raw() : ""},
                     {"icon", remote::SourceText::icon(model_.status)},
                     {"refreshing", model_.status.is_refreshing()},
                     {"refresh_enabled", refresh_.get_sensitive()},
                     {"read_as", read_as_.get_visible()},
                     {"favorite", model_.is_favorite},
                     {"star", star_.get_visible()}};
  nlohmann::json accounts = nlohmann::json::array();
  for (const auto& a : model_.accounts) accounts.push_back(remote::SourceText::account_name(a));
  out["accounts"] = accounts;
  // Where the buttons are in the window, for a pointer to press them.
  auto bounds = [this](const Gtk::Widget& w) -> nlohmann::json {
    graphene_rect_t r;
    auto* root = GTK_WIDGET(gtk_widget_get_root(const_cast<GtkWidget*>(w.gobj())));
    // A bar that is not in a window, or a widget whose bounds cannot be computed, yields JSON null
    // in place of a rectangle.
    if (!root || !gtk_widget_compute_bounds(const_cast<GtkWidget*>(w.gobj()), root, &r))
      return nullptr;
    return {
        {"x", r.origin.x}, {"y", r.origin.y}, {"width", r.size.width}, {"height", r.size.height}};
  };
  out["refresh_bounds"] = bounds(refresh_);
  out["star_bounds"] = bounds(star_);
  return out.dump();
}

// The bar stays hidden until a place with a mirror is set. Without a sources service nothing is
// watched, and rebuild() then finds no mirror.
RemoteSourceBarHost::RemoteSourceBarHost(RemoteSourceServices services) : s_(std::move(services)) {
  bar_.set_visible(false);
  if (s_.sources)
    watching_ = s_.sources->revision().subscribe([this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.expired()) rebuild();
    });
}

RemoteSourceBarHost::~RemoteSourceBarHost() { *alive_ = false; }

void RemoteSourceBarHost::set_place(const std::optional<files::Url>& place) {
  place_ = place;
  rebuild();
}

// Does nothing when the current place has no mirror.
void RemoteSourceBarHost::refresh() {
  if (s_.sources && mirror_) s_.sources->refresh(*mirror_);
}

// Looks the mirror up afresh and gives the bar a new Model made from it. A place without a mirror
// hides the bar and stops there, so the bar keeps its last Model unseen.
void RemoteSourceBarHost::rebuild() {
  mirror_ = s_.sources ? s_.sources->mirror_for(place_) : std::nullopt;
  bar_.set_visible(mirror_.has_value());
  if (!mirror_) return;
  const mirrors::RemoteMirror& m = *mirror_;
  RemoteSourceBar::Model model;
  model.host = m.link.host;
  model.source = remote::SourceText::source(m);
  model.status = s_.sources->status_of(m);
  model.capped = remote::SourceText::capped(m);
  const files::Url open = m.open_url();
  // The star depends on the toggle service alone; whether it is filled also needs is_favorite, and
  // without that service it shows as not a favourite.
  model.shows_star = static_cast<bool>(s_.toggle_favorite);
  model.is_favorite = s_.is_favorite && s_.is_favorite(open);
  if (s_.read_as) {
    auto choice = s_.read_as(m.link);
    model.accounts = std::move(choice.accounts);
    model.current = std::move(choice.current);
  }
  // The callbacks are stored in the bar and capture this, so each carries a weak reference that
  // expires together with the host's alive_.
  std::weak_ptr<bool> alive = alive_;
  model.refresh = [this, alive] {
    if (!alive.expired()) refresh();
  };
  // The address and the folder flag are copied now, so the star acts on the document this Model
  // describes even if mirror_ has since changed.
  model.toggle_favorite = [this, alive, open, is_folder = !m.is_file()] {
    if (!alive.expired() && s_.toggle_favorite) s_.toggle_favorite(open, is_folder);
  };
  model.choose = [this, alive, mirror = m](const forge::ForgeAccount& account) {
    if (alive.expired()) return;
    // The account is handed over before the refresh is asked for, so that the refresh comes after
    // the choice. The captured copy of the mirror keeps both calls on the same source.
    if (s_.read) s_.read(mirror.link, account);
    if (s_.sources) s_.sources->refresh(mirror);
  };
  bar_.show(std::move(model));
}

}  // namespace quarnel::app::gtk
