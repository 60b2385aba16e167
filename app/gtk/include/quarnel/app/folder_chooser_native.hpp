#pragma once
// The open panel on the desktop: the toolkit's native folder chooser, which goes through
// the file chooser portal where one runs.

#include <functional>

#include "quarnel/app/folder_chooser.hpp"

typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::gtk {

class NativeFolderChooser final : public model::FolderChooser {
 public:
  // The panel's parent: the active window when it is asked, or none.
  explicit NativeFolderChooser(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}
  void choose(const model::FolderPanel& panel,
              std::function<void(std::optional<files::Url>)> done) override;

 private:
  std::function<GtkWindow*()> parent_;
};

}  // namespace quarnel::app::gtk
