#pragma once
// Asking the reader for a folder: the open panel as a seam (the desktop's folder chooser,
// a scripted one in tests), and the access panel that grants a folder around a document
// and says whether the suggested folder is covered now.

#include <functional>
#include <optional>
#include <string>

#include "quarnel/app/url.hpp"

namespace quarnel::app::files {
class FolderAccess;
}  // namespace quarnel::app::files

namespace quarnel::app::model {

// Folders only, one at a time.
struct FolderPanel {
  std::optional<files::Url> start;
  std::string prompt;  // the accepting button
  std::string message;
  bool can_create_folders = true;
  friend bool operator==(const FolderPanel&, const FolderPanel&) = default;
};

class FolderChooser {
 public:
  virtual ~FolderChooser() = default;
  // `done` gets the chosen folder, or none when the panel was dismissed; it runs once.
  virtual void choose(const FolderPanel& panel,
                      std::function<void(std::optional<files::Url>)> done) = 0;
};

enum class FolderAccessReason { document, sent_copies };

struct FolderAccessOutcome {
  enum class Kind { granted, not_covering, failed, cancelled };
  Kind kind = Kind::cancelled;
  std::string message;  // the grant's error, for `failed`
  friend bool operator==(const FolderAccessOutcome&, const FolderAccessOutcome&) = default;
};

FolderPanel folder_access_panel(const files::Url& suggested, FolderAccessReason reason);
// Grants the folder the reader picks; the outcome tells whether `suggested` is covered.
// A granted folder that does not cover it stays granted.
void request_folder_access(const files::Url& suggested, FolderAccessReason reason,
                           FolderChooser& chooser, files::FolderAccess& access,
                           std::function<void(FolderAccessOutcome)> done);
std::string not_covering_message(const files::Url& suggested);

}  // namespace quarnel::app::model
