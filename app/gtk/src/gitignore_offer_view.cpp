/*
 * Mirrors two observable values of the model as dialogs: a root to offer a gitignore entry for,
 * and an error message. A change in either value opens or closes its dialog, and the user's
 * response goes through respond(), which takes the dialog down before telling the model. The
 * handlers hold a raw pointer to the view, so the view must end its subscriptions and dialogs
 * before it goes.
 */
#include "quarnel/app/gitignore_offer_view.hpp"

#include <adwaita.h>

#include "quarnel/app/document_model.hpp"
#include "quarnel/app/gitignore_offer.hpp"

namespace quarnel::app::gtk {

GitignoreOfferView::GitignoreOfferView(GtkWindow* parent,
                                       std::shared_ptr<model::DocumentModel> model)
    : parent_(parent), model_(std::move(model)) {
  observers_.push_back(model_->gitignore_root().subscribe([this] { show_offer(); }));
  observers_.push_back(model_->gitignore_error().subscribe([this] { show_error(); }));
  // Values the model already held before the subscriptions are shown by these direct calls.
  show_offer();
  show_error();
}

GitignoreOfferView::~GitignoreOfferView() {
  // Subscriptions end first, so that no change in the model can open a dialog while the view is
  // being torn down.
  observers_.clear();
  close(offer_);
  close(error_);
}

// The offer wins when both dialogs are open, and an empty string means neither is.
std::string GitignoreOfferView::shown() const {
  if (offer_) return "offer";
  if (error_) return "error";
  return {};
}

void GitignoreOfferView::close(GtkWidget*& dialog) {
  if (!dialog) return;
  // The member is cleared before the window is destroyed, so code reached from the destruction
  // sees no dialog and cannot destroy it twice.
  GtkWidget* d = std::exchange(dialog, nullptr);
  gtk_window_destroy(GTK_WINDOW(d));
}

void GitignoreOfferView::show_offer() {
  const auto& root = model_->gitignore_root().peek();
  if (!root) {
    close(offer_);
    return;
  }
  // An offer already open stays as it is and root_ keeps the value it was opened for, so "add"
  // applies to that root even if the model has since moved to another.
  if (offer_) return;
  root_ = *root;
  offer_ =
      adw_message_dialog_new(parent_, model::kGitignoreOfferTitle, model::kGitignoreOfferMessage);
  adw_message_dialog_add_responses(ADW_MESSAGE_DIALOG(offer_), "not-now", model::kGitignoreNotNow,
                                   "add", model::kGitignoreAdd, nullptr);
  adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(offer_), "add",
                                             ADW_RESPONSE_SUGGESTED);
  adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(offer_), "add");
  // Dismissing the dialog with Escape or by closing it counts as "not-now", so the model gets an
  // answer then too.
  adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(offer_), "not-now");
  g_signal_connect(
      offer_, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer self) {
        static_cast<GitignoreOfferView*>(self)->respond(response ? response : "not-now");
      }),
      this);
  gtk_window_present(GTK_WINDOW(offer_));
}

void GitignoreOfferView::show_error() {
  const auto& message = model_->gitignore_error().peek();
  if (!message) {
    close(error_);
    return;
  }
  // Unlike the offer, an open alert is replaced, so that the newest message is the one shown.
  close(error_);
  error_ = adw_message_dialog_new(parent_, model::kGitignoreErrorTitle, message->c_str());
  adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(error_), "ok", "OK");
  adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(error_), "ok");
  g_signal_connect(error_, "response",
                   G_CALLBACK(+[](AdwMessageDialog*, const char*, gpointer self) {
                     static_cast<GitignoreOfferView*>(self)->respond("ok");
                   }),
                   this);
  gtk_window_present(GTK_WINDOW(error_));
}

void GitignoreOfferView::respond(const std::string& response) {
  // Both dialogs answer here, and "ok" comes from the alert alone. With both open, "ok" skips this
  // branch and clears the error, leaving the offer standing.
  if (offer_ && response != "ok") {
    // The dialog goes first: the model's answer may show the failure alert at once.
    GtkWidget* dialog = std::exchange(offer_, nullptr);
    // Disconnected before destruction, so this dialog cannot send a second response to the view.
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_window_destroy(GTK_WINDOW(dialog));
    if (response == "add")
      model_->accept_gitignore_offer(root_);
    else
      model_->dismiss_gitignore_offer();
    return;
  }
  if (error_) {
    // error_ is already null when the model clears its message, so the show_error() this may
    // trigger finds nothing left to close.
    GtkWidget* dialog = std::exchange(error_, nullptr);
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_window_destroy(GTK_WINDOW(dialog));
    model_->clear_gitignore_error();
  }
}

}  // namespace quarnel::app::gtk
