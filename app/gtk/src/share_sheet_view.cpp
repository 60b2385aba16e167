/*
 * Shows the review text for a chosen audience and scope, and offers to copy, save or e-mail it.
 * Control runs in a circle: a button changes the model, the model's observers call `show_state`,
 * and that sets every widget from the model again, with `syncing_` stopping the buttons from
 * answering their own update. Closing is left to the owner: Done, Escape and the window's close
 * request all go to the `done` hook. Hooks for save and e-mail, when set, replace the built-in
 * dialogs.
 */
#include "quarnel/app/share_sheet_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <glib/gstdio.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/popover.h>

#include "notes_symbols.hpp"
#include "quarnel/app/compose_email.hpp"
#include "quarnel/app/share_markup.hpp"

namespace quarnel::app::gtk {

namespace {

// Escaping covers reserved characters and non-ASCII bytes as well, so an ampersand in the text
// cannot end the body field: "a & b" becomes "a%20%26%20b".
void open_mailto(GtkWindow* parent, const std::string& body) {
  gchar* escaped = g_uri_escape_string(body.c_str(), nullptr, FALSE);
  const std::string uri = std::string("mailto:?body=") + (escaped ? escaped : "");
  g_free(escaped);
  gtk_show_uri(parent, uri.c_str(), GDK_CURRENT_TIME);
}

}  // namespace

ShareSheetView::ShareSheetView(model::ShareReviewModel::Services services,
                               page_bridge::Pasteboard& pasteboard, Hooks hooks)
    : hooks_(std::move(hooks)) {
  // Callbacks the caller supplied are kept; the pasteboard fills just the empty ones. This has to
  // happen before the services are moved into the model. The lambdas hold the pasteboard by
  // reference, so it must outlive the model.
  if (!services.copy_rich)
    services.copy_rich = [&pasteboard](const std::string& html, const std::string& plain) {
      pasteboard.set_html(html, plain);
    };
  if (!services.copy_plain)
    services.copy_plain = [&pasteboard](const std::string& plain) { pasteboard.set_string(plain); };
  model_ = std::make_unique<model::ShareReviewModel>(std::move(services));

  set_title(model::kShareTitle);
  set_modal(true);
  set_default_size(620, 560);
  box_.set_margin(20);
  title_.set_xalign(0);
  title_.add_css_class("title-3");
  box_.append(title_);

  audience_.add_css_class("linked");
  audience_.set_homogeneous(true);
  set_accessible(audience_.gobj(), GTK_ACCESSIBLE_PROPERTY_LABEL, std::string("For"));
  // Grouping makes the three buttons exclusive, so activating one releases the others.
  message_.set_group(agent_);
  report_.set_group(agent_);
  for (auto [button, audience] : {std::pair{&agent_, core_api::ShareAudience::agent},
                                  std::pair{&message_, core_api::ShareAudience::message},
                                  std::pair{&report_, core_api::ShareAudience::report}}) {
    audience_.append(*button);
    button->signal_toggled().connect([this, button, audience] {
      // A switch of audience toggles two buttons, the one released and the one pressed. Testing
      // `get_active` lets the pressed one alone reach the model.
      if (!syncing_ && button->get_active()) model_->set_audience(audience);
    });
  }
  box_.append(audience_);

  scope_.add_css_class("linked");
  scope_.set_halign(Gtk::Align::START);
  set_accessible(scope_.gobj(), GTK_ACCESSIBLE_PROPERTY_LABEL, std::string("Include"));
  all_notes_.set_group(open_notes_);
  for (auto [button, all] : {std::pair{&open_notes_, false}, std::pair{&all_notes_, true}}) {
    scope_.append(*button);
    button->signal_toggled().connect([this, button, all] {
      if (!syncing_ && button->get_active()) model_->set_include_all(all);
    });
  }
  box_.append(scope_);

  preview_.set_xalign(0);
  preview_.set_yalign(0);
  preview_.set_wrap(true);
  preview_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  preview_.set_selectable(true);
  preview_.set_margin(10);
  scroller_.set_child(preview_);
  scroller_.set_min_content_height(220);
  scroller_.set_vexpand(true);
  scroller_.add_css_class("card");
  box_.append(scroller_);

  auto* menu = Gtk::make_managed<Gtk::Popover>();
  auto* items = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  auto item = [&](const char* title, std::function<void()> act) {
    auto* button = Gtk::make_managed<Gtk::Button>(title);
    button->add_css_class("flat");
    // `menu` and `act` are captured by value because the click comes long after this constructor's
    // locals are gone. The popover is closed before the action runs, so it is not left open over
    // whatever the action shows.
    button->signal_clicked().connect([menu, act = std::move(act)] {
      menu->popdown();
      if (act) act();
    });
    items->append(*button);
  };
  item("Copy Short Request", [this] {
    if (hooks_.copy_short_request) hooks_.copy_short_request();
  });
  item("Reveal Notes File", [this] {
    if (hooks_.reveal_notes_file) hooks_.reveal_notes_file();
  });
  // This item exists only with its hook, so the lambda needs no test of its own. `more_items`
  // repeats the condition and must change with it.
  if (hooks_.set_up_agent) item("Set Up an Agent\u2026", [this] { hooks_.set_up_agent(); });
  menu->set_child(*items);
  more_.set_label("More");
  more_.set_popover(*menu);
  actions_.append(more_);
  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_hexpand(true);
  actions_.append(*space);
  copied_.add_css_class("dim-label");
  actions_.append(copied_);
  save_.signal_clicked().connect([this] { press_save(); });
  actions_.append(save_);
  email_.set_tooltip_text("Starts an e-mail with the text");
  email_.signal_clicked().connect([this] { press_email(); });
  actions_.append(email_);
  copy_.add_css_class("suggested-action");
  copy_.signal_clicked().connect([this] { model_->copy(); });
  actions_.append(copy_);
  box_.append(actions_);

  auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
  bottom->set_halign(Gtk::Align::END);
  done_.signal_clicked().connect([this] {
    if (hooks_.done) hooks_.done();
  });
  bottom->append(done_);
  box_.append(*bottom);
  set_child(box_);
  // Enter in the sheet presses Copy unless the focused widget takes the key itself.
  set_default_widget(copy_);

  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType) {
        if (keyval != GDK_KEY_Escape) return false;
        // The hook may lead to this sheet's destruction, so it waits until key handling has
        // finished. The idle call holds a copy of the hook and does not touch `this`.
        if (hooks_.done) Glib::signal_idle().connect_once([done = hooks_.done] { done(); });
        return true;
      },
      false);
  add_controller(keys);
  signal_close_request().connect(
      [this] {
        if (hooks_.done) Glib::signal_idle().connect_once([done = hooks_.done] { done(); });
        // Returning true stops GTK from destroying the window itself; the object belongs to its
        // owner, who removes it through `done`.
        return true;
      },
      false);

  observers_.push_back(model_->text().subscribe([this] { show_state(); }));
  observers_.push_back(model_->audience().subscribe([this] { show_state(); }));
  observers_.push_back(model_->include_all().subscribe([this] { show_state(); }));
  observers_.push_back(model_->copied().subscribe([this] { show_state(); }));
  // Gives the widgets their first state, after the signals are connected and with `syncing_`
  // guarding them.
  show_state();
}

ShareSheetView::~ShareSheetView() = default;

std::size_t ShareSheetView::more_items() const { return hooks_.set_up_agent ? 3 : 2; }

// Can be called at any time and any number of times, since it derives everything from the model
// and keeps nothing between calls.
void ShareSheetView::show_state() {
  const auto audience = model_->audience().peek();
  // Setting a button active emits "toggled" before the call returns; without the flag those
  // handlers would write half-updated choices back to the model.
  syncing_ = true;
  agent_.set_active(audience == core_api::ShareAudience::agent);
  message_.set_active(audience == core_api::ShareAudience::message);
  report_.set_active(audience == core_api::ShareAudience::report);
  open_notes_.set_active(!model_->include_all().peek());
  all_notes_.set_active(model_->include_all().peek());
  syncing_ = false;
  // The agent's text does not depend on the scope; the scope is kept while hidden.
  scope_.set_visible(audience != core_api::ShareAudience::agent);
  // The agent's text is shown literally, Markdown signs included. The other two audiences get it
  // rendered, and a label needs well-formed markup for that, hence the conversion.
  const std::string& text = model_->text().peek();
  if (audience == core_api::ShareAudience::agent)
    preview_.set_text(valid_text(text));
  else
    preview_.set_markup(inline_markdown_markup(text));
  copy_.set_sensitive(!text.empty());
  email_.set_sensitive(!text.empty());
  copied_.set_visible(model_->copied().peek());
}

void ShareSheetView::press_save() {
  const std::string name = model_->suggested_file_name();
  // Copied, not referenced: the dialog answers later, and the file should hold the text as it was
  // when Save was pressed even if the model has changed since.
  const std::string text = model_->text().peek();
  if (hooks_.save) {
    hooks_.save(name, text);
    return;
  }
  auto chooser = Gtk::FileChooserNative::create("Save as File", *this,
                                                Gtk::FileChooser::Action::SAVE, "Save", "Cancel");
  chooser->set_current_name(name);
  // The handler's copy of `chooser` holds a reference, which keeps the dialog alive after this
  // method returns.
  chooser->signal_response().connect([chooser, text](int response) {
    // The outcome is not reported: a cancelled or failed save leaves the sheet as it was.
    if (response == GTK_RESPONSE_ACCEPT)
      if (auto file = chooser->get_file()) write_review_file(file->get_path(), text);
    chooser->hide();
  });
  chooser->show();
}

void ShareSheetView::press_email() {
  const std::string& text = model_->text().peek();
  // The button is insensitive for empty text, but the method can also be called directly.
  if (text.empty()) return;
  if (hooks_.email)
    hooks_.email(text);
  else
    compose_email(this, text);
}

// The consistent flag makes GLib replace the file as a whole, so a failed write leaves an existing
// file with its old content. The mode applies to a newly created file. The result tells success,
// and the error's details are dropped.
bool ShareSheetView::write_review_file(const std::string& path, const std::string& text) {
  GError* error = nullptr;
  const bool ok =
      g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                               G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error);
  if (error) g_error_free(error);
  return ok;
}

void ShareSheetView::compose_email(Gtk::Window* parent, const std::string& body) {
  // The `gtk::` prefix is needed: inside this method the plain name means the static member
  // itself. The callback carries its own copy of the body, so it can run after this call has
  // returned.
  gtk::compose_email(parent ? parent->gobj() : nullptr, "", "", body,
                     [body](GtkWindow* window) { open_mailto(window, body); });
}

}  // namespace quarnel::app::gtk
