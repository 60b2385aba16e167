#pragma once
// The folder-access bar of one document's content: whether it asks and why (a note that
// could not be saved, then a link, then a step to the next document, then the document's
// local images), the folder it names, the last grant's failure, and granting through the
// access panel. Lives with its content; the next document's content starts over.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quarnel/app/document_access_prompt.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::files {
class FolderAccess;
}  // namespace quarnel::app::files

namespace quarnel::app::model {

class DocumentModel;
class FolderChooser;
class PreviewBehaviour;

struct FolderAccessNeed {
  files::FolderAccessReason reason = files::FolderAccessReason::images;
  // Named by the bar and offered by the panel: the document's folder, for a link the folder
  // its file really lies in (a symbolic link resolved), for a step the next document's.
  files::Url folder = files::Url::directory("/");
  std::optional<std::string> error;  // the last grant that did not end in access
  std::string tooltip;               // the linked file's name, for a link
  friend bool operator==(const FolderAccessNeed&, const FolderAccessNeed&) = default;
};

class DocumentAccess {
 public:
  struct Services {
    runtime::Executor& main;
    FolderChooser& chooser;
    files::FolderAccess& access;
  };
  DocumentAccess(Services services, std::shared_ptr<DocumentModel> model,
                 PreviewBehaviour& behaviour);
  ~DocumentAccess();
  DocumentAccess(const DocumentAccess&) = delete;
  DocumentAccess& operator=(const DocumentAccess&) = delete;

  const runtime::Observable<std::optional<FolderAccessNeed>>& need() const { return need_; }
  // "Grant Access…": the panel over the named folder; its answer updates the bar.
  void grant();
  // "Not Now", by reason: the unsaved note is dropped, the link or the step forgotten, the
  // images bar hidden for the life of this content.
  void dismiss();

  // A step to the neighbouring document `waiting_step` that waits for access; whoever
  // steps sets it and hears whether access came.
  runtime::Observable<std::optional<files::Url>> waiting_step;
  std::function<void()> step_granted;
  std::function<void()> step_cancelled;

 private:
  void update();
  void schedule_update();
  std::optional<FolderAccessNeed> compute() const;

  Services s_;
  std::shared_ptr<DocumentModel> model_;
  PreviewBehaviour& behaviour_;
  runtime::Observable<std::optional<FolderAccessNeed>> need_;
  bool images_dismissed_ = false;
  bool scheduled_ = false;
  std::optional<std::string> grant_error_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::model
