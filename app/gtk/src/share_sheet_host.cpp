/*
 * Owns at most one share sheet and connects it to the window's behaviour object, the core's
 * renderer and the clipboard. `open` raises a sheet that already exists, or builds one from
 * services and hooks that capture the behaviour by pointer. The sheet leaves through its `done`
 * hook, which hides it and destroys it later from the main loop, or through `close`, which
 * destroys it at once.
 */
#include "share_sheet_host.hpp"

#include <gio/gio.h>
#include <glibmm/main.h>

#include "local_date.hpp"
#include "quarnel/app/display_clipboard.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/share_sheet_view.hpp"

namespace quarnel::app::gtk {

namespace {

class DisplayPasteboard final : public page_bridge::Pasteboard {
 public:
  void set_string(const std::string& text) override { clipboard_set_text(text); }
  void set_html(const std::string& html, const std::string& plain) override {
    clipboard_set_html(html, plain);
  }
  void set_image(const std::string&, page_bridge::PointSize) override {}
};

// "/a/notes.md" gives "notes.md", a path without a slash is returned whole, and no path gives an
// empty name.
std::string file_name_of(const std::optional<std::string>& path) {
  if (!path) return {};
  const auto slash = path->rfind('/');
  return slash == std::string::npos ? *path : path->substr(slash + 1);
}

}  // namespace

page_bridge::Pasteboard& display_pasteboard() {
  // A static object, so the reference the sheet's copy callbacks keep stays valid after the host
  // is gone.
  static DisplayPasteboard board;
  return board;
}

ShareSheetHost::ShareSheetHost(Services services) : s_(services) {}

ShareSheetHost::~ShareSheetHost() {
  *alive_ = false;
  sheet_.reset();
}

void ShareSheetHost::open(GtkWindow* parent, const model::PreviewController& controller,
                          model::PreviewBehaviour& behaviour) {
  if (sheet_) {
    sheet_->present();
    return;
  }
  core_api::CoreApi* core = &s_.core;
  model::PreviewBehaviour* b = &behaviour;
  // The values are matched by position, so their order must follow the struct's. The file name is
  // taken now, and the controller is not kept.
  model::ShareReviewModel::Services services{
      s_.main,
      s_.defaults,
      file_name_of(controller.document_path()),
      [b](core_api::ShareAudience audience, bool all,
          std::function<void(std::optional<std::string>)> answer) {
        answer(b->share_review_text(audience, all, local_date_today()));
      },
      {},
      {},
      [core](const std::string& markdown) -> std::optional<std::string> {
        auto rendered = core->render(markdown, std::nullopt);
        if (!rendered) return std::nullopt;
        return rendered->html;
      }};
  // Weak on purpose: a shared pointer in the hooks would keep the flag alive, and `expired` could
  // not tell that the host is gone.
  std::weak_ptr<bool> alive = alive_;
  ShareSheetView::Hooks hooks;
  hooks.copy_short_request = [b] { b->send_to_claude(); };
  // Selects the sidecar itself in the file manager, or the document while it has none.
  hooks.reveal_notes_file = [b] { b->reveal_notes_file(); };
  hooks.done = [this, alive] {
    // The sheet queues this hook on Escape and on a close request, so it can run after `close` has
    // already removed the sheet.
    if (alive.expired() || !sheet_) return;
    sheet_->hide();
    // Destroyed after the click that closed it has returned.
    Glib::signal_idle().connect_once([this, alive] {
      if (!alive.expired()) sheet_.reset();
    });
  };
  sheet_ =
      std::make_unique<ShareSheetView>(std::move(services), display_pasteboard(), std::move(hooks));
  if (parent) sheet_->set_transient_for(*Glib::wrap(parent, false));
  sheet_->present();
}

// Destroys the sheet immediately, so it must not be called from one of the sheet's own signal
// handlers.
void ShareSheetHost::close() {
  if (!sheet_) return;
  sheet_->hide();
  sheet_.reset();
}

}  // namespace quarnel::app::gtk
