#include "quarnel/app/review_notes_watch.hpp"

#include "quarnel/app/document_model.hpp"

namespace quarnel::app::model {

ReviewNotesWatch::ReviewNotesWatch(std::shared_ptr<DocumentModel> model) : model_(model) {
  if (!model) return;
  // The sidecar present now was read with the document; only what changes later reloads.
  file_ = model->notes_file().subscribe([this] {
    attach();
    reload();
  });
  attach();
}

void ReviewNotesWatch::attach() {
  revision_.reset();
  missing_.reset();
  auto model = model_.lock();
  if (!model) return;
  const auto& file = model->notes_file().peek();
  if (!file) return;
  revision_ = file->revision().subscribe([this] { reload(); });
  missing_ = file->is_missing().subscribe([this] { reload(); });
}

void ReviewNotesWatch::reload() {
  // A newer load supersedes an older one in the model, so a burst of changes shows the last.
  if (auto model = model_.lock()) model->load_notes();
}

}  // namespace quarnel::app::model
