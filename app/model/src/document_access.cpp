#include "quarnel/app/document_access.hpp"

#include "quarnel/app/document_model.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/folder_chooser.hpp"
#include "quarnel/app/preview_behaviour.hpp"

namespace quarnel::app::model {

using Reason = files::FolderAccessReason;

DocumentAccess::DocumentAccess(Services services, std::shared_ptr<DocumentModel> model,
                               PreviewBehaviour& behaviour)
    : s_(services), model_(std::move(model)), behaviour_(behaviour) {
  update();
}

DocumentAccess::~DocumentAccess() { *alive_ = false; }

std::optional<FolderAccessNeed> DocumentAccess::compute() const {
  // Every observed value read here is tracked: a change of any of them asks again.
  const auto folder = model_->document_folder();
  if (!folder) return std::nullopt;
  const auto& document = model_->file_url().get();
  const bool notes = model_->needs_write_access().get();
  const auto& link = behaviour_.link_needs_access.get();
  const auto& step = waiting_step.get();
  bool images = false;
  std::optional<files::Url> image_folder;
  if (!notes && !link && !step) {
    // The granted list is read inside folder_covering, so a grant asks again too.
    images = files::DocumentAccessPrompt::images_need_access(
        model_->has_local_images().get(), images_dismissed_, model_->is_missing(), [&] {
          if (!s_.access.folder_covering(*folder, document)) return false;
          // The document's folder is covered, but an image may lie above or beside it.
          const auto& outside = model_->image_outside().get();
          if (!outside || s_.access.folder_covering(*outside, document)) return true;
          image_folder = outside->resolving_symlinks().deleting_last_component();
          return false;
        });
  }
  const auto reason =
      files::DocumentAccessPrompt::reason(notes, link.has_value(), step.has_value(), images);
  if (!reason) return std::nullopt;
  FolderAccessNeed need{*reason, *folder, grant_error_, {}};
  if (*reason == Reason::links) {
    // Named where the file really is: granting the folder a symbolic link sits in would
    // not reach it.
    need.folder = link->resolving_symlinks().deleting_last_component();
    need.tooltip = link->last_component();
  } else if (*reason == Reason::documents) {
    need.folder = step->deleting_last_component();
  } else if (*reason == Reason::images && image_folder) {
    need.folder = *image_folder;
  }
  return need;
}

void DocumentAccess::update() {
  scheduled_ = false;
  std::optional<FolderAccessNeed> next;
  std::weak_ptr<bool> alive = alive_;
  runtime::track_reads([&] { next = compute(); },
                       [this, alive] {
                         if (!alive.expired()) schedule_update();
                       });
  need_.set(std::move(next));
}

void DocumentAccess::schedule_update() {
  // Asked again on a later turn: a change often comes from a button of the bar itself,
  // which must not go away inside its own handler, and a burst of changes asks once.
  if (scheduled_) return;
  scheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  s_.main.post([this, alive] {
    if (!alive.expired()) update();
  });
}

void DocumentAccess::grant() {
  const auto need = need_.peek();
  if (!need) return;
  std::weak_ptr<bool> alive = alive_;
  request_folder_access(
      need->folder, FolderAccessReason::document, s_.chooser, s_.access,
      [this, alive, reason = need->reason, folder = need->folder](FolderAccessOutcome outcome) {
        // The folder stays granted with the content gone; only its follow-ups went with it.
        if (alive.expired()) return;
        using Kind = FolderAccessOutcome::Kind;
        switch (outcome.kind) {
          case Kind::granted:
            grant_error_.reset();
            model_->access_granted();
            if (reason == Reason::links) behaviour_.link_needs_access.set(std::nullopt);
            if (reason == Reason::documents) {
              waiting_step.set(std::nullopt);
              if (step_granted) step_granted();
            }
            break;
          case Kind::not_covering:
            // The folder chosen may still serve other files of the document.
            grant_error_ = not_covering_message(folder);
            model_->access_granted();
            break;
          case Kind::failed:
            grant_error_ = outcome.message;
            break;
          case Kind::cancelled:
            return;
        }
        schedule_update();
      });
}

void DocumentAccess::dismiss() {
  const auto need = need_.peek();
  if (!need) return;
  switch (need->reason) {
    case Reason::notes:
      model_->drop_unsaved_note();
      break;
    case Reason::links:
      behaviour_.link_needs_access.set(std::nullopt);
      break;
    case Reason::documents:
      waiting_step.set(std::nullopt);
      if (step_cancelled) step_cancelled();
      break;
    case Reason::images:
      images_dismissed_ = true;
      break;
  }
  schedule_update();
}

}  // namespace quarnel::app::model
