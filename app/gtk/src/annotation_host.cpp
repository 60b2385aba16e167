/*
 * Puts the note-taking parts of a document window on screen: two alerts, a gitignore offer, an
 * update bar and the note popover. State lives in the controller and the document model; the host
 * subscribes to their observables and redraws from the current value. A pending request opens the
 * popover, its answer clears that request, and the clearing closes the popover before the note is
 * written. Callbacks that may outlive the host hold alive_ weakly and test it first.
 */
#include "quarnel/app/annotation_host.hpp"

#include <adwaita.h>
#include <gio/gio.h>
#include <glibmm/main.h>
#include <nlohmann/json.hpp>

#include "quarnel/app/annotation_popover_view.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/gitignore_offer_view.hpp"
#include "quarnel/app/note_groups.hpp"
#include "quarnel/app/notes_update_bar.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/review_notes_watch.hpp"

namespace quarnel::app::gtk {

TextAlert::TextAlert(GtkWindow* parent, std::string title,
                     const runtime::Observable<std::optional<std::string>>& text,
                     std::function<void()> clear)
    : parent_(parent), title_(std::move(title)), text_(text), clear_(std::move(clear)) {
  // Subscribed before the first show(), which covers a text that was already set when the alert
  // was made. The callback holds a bare this, so the observer has to go before the object does.
  observer_ = text_.subscribe([this] { show(); });
  show();
}

TextAlert::~TextAlert() {
  observer_.reset();
  if (GtkWidget* dialog = std::exchange(dialog_, nullptr)) {
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_window_destroy(GTK_WINDOW(dialog));
  }
}

void TextAlert::show() {
  const auto& text = text_.peek();
  // The old dialog goes even when there is no new text, so an alert has one dialog at most and an
  // emptied observable closes it. Its handler is disconnected first, so a late response can't
  // dismiss the text that replaced it.
  if (GtkWidget* old = std::exchange(dialog_, nullptr)) {
    g_signal_handlers_disconnect_by_data(old, this);
    gtk_window_destroy(GTK_WINDOW(old));
  }
  if (!text) return;
  dialog_ = adw_message_dialog_new(parent_, title_.c_str(), text->c_str());
  adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog_), "ok", "OK");
  // Closing the dialog without the button also emits a response, and the handler ignores which one
  // it is, so both ways end in dismiss().
  adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog_), "ok");
  g_signal_connect(dialog_, "response",
                   G_CALLBACK(+[](AdwMessageDialog*, const char*, gpointer self) {
                     static_cast<TextAlert*>(self)->dismiss();
                   }),
                   this);
  gtk_window_present(GTK_WINDOW(dialog_));
}

void TextAlert::dismiss() {
  if (GtkWidget* dialog = std::exchange(dialog_, nullptr)) {
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_window_destroy(GTK_WINDOW(dialog));
  }
  // Clearing notifies show(), which finds nothing left to show.
  if (clear_) clear_();
}

AnnotationHost::AnnotationHost(GtkWindow* window, Gtk::Widget& preview,
                               std::shared_ptr<model::PreviewController> controller,
                               model::PreviewBehaviour& behaviour,
                               std::shared_ptr<model::DocumentModel> model, Services services)
    : window_(window),
      preview_(preview),
      c_(std::move(controller)),
      b_(behaviour),
      model_(std::move(model)),
      s_(services) {
  gitignore_ = std::make_unique<GitignoreOfferView>(window_, model_);
  std::weak_ptr<model::DocumentModel> weak = model_;
  save_error_ = std::make_unique<TextAlert>(window_, "Couldn't save the note",
                                            model_->note_save_error(), [weak] {
                                              if (auto m = weak.lock()) m->clear_note_save_error();
                                            });
  notes_notice_ =
      std::make_unique<TextAlert>(window_, "Review notes", model_->notes_notice(), [weak] {
        if (auto m = weak.lock()) m->clear_notes_notice();
      });
  notes_watch_ = std::make_unique<model::ReviewNotesWatch>(model_);

  observers_.push_back(c_->pending_note.subscribe([this] { show_popover(); }));
  // The controller's update message has no signal of its own; it changes with a load or write of
  // the notes.
  observers_.push_back(c_->notes.subscribe([this] { refresh_update_bar(); }));
  observers_.push_back(model_->note_save_error().subscribe([this] { refresh_update_bar(); }));
  observers_.push_back(model_->notes_notice().subscribe([this] { refresh_update_bar(); }));
  refresh_update_bar();
}

AnnotationHost::~AnnotationHost() {
  *alive_ = false;
  // Observers go before the objects they would redraw; otherwise a change during teardown could
  // reopen a popover or refresh the bar of a half-destroyed host.
  observers_.clear();
  notes_watch_.reset();
  close_popover();
  notes_notice_.reset();
  save_error_.reset();
  gitignore_.reset();
}

void AnnotationHost::refresh_update_bar() {
  std::optional<std::string> wanted;
  if (c_->update_needed() && !c_->update_needed_dismissed()) wanted = c_->update_needed();
  // Several observables can report the same load, so an unchanged message leaves the bar alone. A
  // dismissed message counts as none: wanted is then empty, differs from update_shown_, and the
  // bar is removed.
  if (wanted == update_shown_) return;
  update_shown_ = wanted;
  while (auto* child = update_slot_.get_first_child()) update_slot_.remove(*child);
  if (!wanted) return;
  std::weak_ptr<bool> alive = alive_;
  auto* bar = Gtk::make_managed<UpdateNeededBar>(
      *wanted,
      [this, alive] {
        if (alive.expired()) return;
        c_->set_update_needed_dismissed(true);
        // This runs inside the bar's own click handler, and refreshing removes that bar, so it
        // waits until the main loop is idle.
        Glib::signal_idle().connect_once([this, alive] {
          if (!alive.expired()) refresh_update_bar();
        });
      },
      release_page(),
      [window = window_](const std::string& page) {
        gtk_show_uri(window, page.c_str(), GDK_CURRENT_TIME);
      });
  update_slot_.append(*bar);
}

void AnnotationHost::show_popover() {
  const auto& request = c_->pending_note.peek();
  if (!request) {
    close_popover();
    return;
  }
  // A repeated notice of the same request keeps the open popover, and with it whatever has been
  // typed.
  if (popover_ && popover_->model().request() == *request) return;
  close_popover();
  std::weak_ptr<bool> alive = alive_;
  core_api::CoreApi* core = &s_.core;
  auto* popover = new AnnotationPopoverView(
      *request, [core](core_api::NoteAction action) { return core->note_action_rule(action); },
      [this, alive](core_api::NoteAction action, const std::string& note) {
        if (alive.expired()) return;
        // A copy, because the next step empties the observable and save_note() still needs the
        // request.
        const auto pending = c_->pending_note.peek();
        // The window clears the request, which takes the popover away, then writes the note.
        c_->pending_note.set(std::nullopt);
        if (pending)
          model_->save_note(*pending, action, note, [this, alive](bool) {
            if (!alive.expired()) refresh_update_bar();
          });
      },
      [this, alive] {
        if (!alive.expired()) c_->pending_note.set(std::nullopt);
      });
  popover_ = popover;
  popover->set_parent(preview_);
  const model::NoteRect& r = request->rect;
  // Casts drop the fraction, and a size below one becomes 1 so there is something to point at: x
  // 12.7 and width 0.4 give 12 and 1.
  Gdk::Rectangle at(static_cast<int>(r.x), static_cast<int>(r.y),
                    std::max(1, static_cast<int>(r.width)),
                    std::max(1, static_cast<int>(r.height)));
  popover->set_pointing_to(at);
  popover->set_position(Gtk::PositionType::BOTTOM);
  popover->popup();
}

void AnnotationHost::close_popover() {
  if (!popover_) return;
  // popover_ is emptied before popdown(), so a nested call returns at once. The idle callback
  // captures just the popover, not the host, and can therefore run after the host has gone.
  AnnotationPopoverView* popover = std::exchange(popover_, nullptr);
  // Unparented later: the popover may be the one whose key handler is running now.
  popover->silence();
  popover->popdown();
  Glib::signal_idle().connect_once([popover] {
    popover->unparent();
    delete popover;
  });
}

nlohmann::json AnnotationHost::state() const {
  nlohmann::json groups = nlohmann::json::array();
  for (const auto& g : model::note_groups(c_->notes.peek())) {
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& n : g.notes) ids.push_back(n.id);
    groups.push_back({{"title", g.title}, {"notes", ids}});
  }
  nlohmann::json alerts = nlohmann::json::array();
  for (const TextAlert* alert : {save_error_.get(), notes_notice_.get()})
    if (alert->shown()) alerts.push_back(alert->title());
  return nlohmann::json{
      {"popover", popover_ != nullptr},   {"noteGroups", groups},
      {"gitignore", gitignore_->shown()}, {"alerts", alerts},
      {"updateBar", update_bar_shown()},
  };
}

std::string AnnotationHost::state_json() const {
  // Invalid UTF-8 in a title or id is replaced; the default handler would make dump() throw.
  return state().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quarnel::app::gtk
