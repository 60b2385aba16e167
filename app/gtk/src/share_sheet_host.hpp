#pragma once
// Opens the share sheet for the document a window shows, keeps it while it is up and brings it
// back to the front when asked again. Document windows and folder windows share it; the
// display's clipboard it copies to is shared with the issues tab's "Copy".

#include <memory>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/platform_services.hpp"

typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::model {
class PreviewBehaviour;
class PreviewController;
}  // namespace quarnel::app::model

namespace quarnel::app::gtk {

class ShareSheetView;

// Plain text, or HTML with its plain alternative in one content provider.
page_bridge::Pasteboard& display_pasteboard();

class ShareSheetHost {
 public:
  struct Services {
    core_api::CoreApi& core;
    runtime::Executor& main;
    settings::DefaultsStore& defaults;
  };
  explicit ShareSheetHost(Services services);
  ~ShareSheetHost();
  ShareSheetHost(const ShareSheetHost&) = delete;
  ShareSheetHost& operator=(const ShareSheetHost&) = delete;

  // The behaviour must outlive the sheet: its owner closes the sheet before it goes.
  void open(GtkWindow* parent, const model::PreviewController& controller,
            model::PreviewBehaviour& behaviour);
  void close();
  ShareSheetView* sheet() { return sheet_.get(); }

 private:
  Services s_;
  std::unique_ptr<ShareSheetView> sheet_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
