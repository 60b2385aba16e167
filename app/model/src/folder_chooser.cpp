/*
 * Asks the user for access to a folder and reports how it went. The panel's wording depends on the
 * reason for asking, the chooser shows it, and the answer goes through the access store to the
 * caller's callback.
 */
#include "quarnel/app/folder_chooser.hpp"

#include <memory>

#include "quarnel/app/folder_access.hpp"

namespace quarnel::app::model {

FolderPanel folder_access_panel(const files::Url& suggested, FolderAccessReason reason) {
  FolderPanel panel;
  panel.start = suggested;
  panel.prompt = "Grant Access";
  panel.can_create_folders = false;
  switch (reason) {
    case FolderAccessReason::sent_copies:
      panel.message =
          "Allow access to this folder so review notes made on your other devices can be saved beside the "
          "document. Choose a higher folder, such as the repository root, to cover more documents.";
      break;
    case FolderAccessReason::document:
      panel.message =
          "Allow access to this folder for images, review notes and export settings. Choose a higher "
          "folder, such as the repository root, to cover more documents. Files never leave your computer.";
      break;
  }
  return panel;
}

// The result arrives through done, from the chooser's callback. That callback keeps its own copy
// of suggested but holds access by reference.
void request_folder_access(const files::Url& suggested, FolderAccessReason reason,
                           FolderChooser& chooser, files::FolderAccess& access,
                           std::function<void(FolderAccessOutcome)> done) {
  // The access store outlives every panel: both belong to the application.
  chooser.choose(
      folder_access_panel(suggested, reason),
      [suggested, &access, done = std::move(done)](std::optional<files::Url> chosen) {
        using Kind = FolderAccessOutcome::Kind;
        if (!chosen) return done({Kind::cancelled, {}});
        if (auto granted = access.grant(*chosen); !granted)
          return done({Kind::failed, granted.error().message});
        // A successful grant isn't enough: the user may have picked an unrelated folder. The store
        // is asked again about the suggested folder, and a pick that leaves it uncovered is
        // reported as not_covering, though the grant itself is not undone here.
        done({access.folder_covering(suggested) ? Kind::granted : Kind::not_covering, {}});
      });
}

std::string not_covering_message(const files::Url& suggested) {
  return "Choose the folder that contains \u201C" + suggested.last_component() +
         "\u201D, or a folder above it.";
}

}  // namespace quarnel::app::model
