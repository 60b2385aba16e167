#pragma once
// Reloads a document's review notes when its sidecar changes on disk, comes or goes: an agent
// or another program that answers a note is seen without reopening the document. It follows
// the model's current sidecar, which `follow` replaces when the document moves.

#include <memory>

#include "quarnel/app/signal.hpp"

namespace quarnel::app::model {

class DocumentModel;

class ReviewNotesWatch {
 public:
  explicit ReviewNotesWatch(std::shared_ptr<DocumentModel> model);
  ReviewNotesWatch(const ReviewNotesWatch&) = delete;
  ReviewNotesWatch& operator=(const ReviewNotesWatch&) = delete;

 private:
  void attach();
  void reload();

  std::weak_ptr<DocumentModel> model_;
  runtime::Subscription file_;
  runtime::Subscription revision_;
  runtime::Subscription missing_;
};

}  // namespace quarnel::app::model
