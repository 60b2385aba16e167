#pragma once
// The preview of a document window: the app's preview page in its web view, wired to the
// document's preview controller and behaviour through the page's coordinator. Each
// rendering goes to the page's apply, which marks the changed blocks; the page's context
// menu holds the page's own items only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/widget.h>
#include <nlohmann/json_fwd.hpp>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/export_choices.hpp"
#include "quarnel/app/page_image_capture.hpp"
#include "quarnel/app/scheme_request.hpp"
#include "quarnel/app/url.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace quarnel::app::files {
class FolderAccess;
}  // namespace quarnel::app::files

namespace quarnel::app::gtk {
class DiagramDrag;
}  // namespace quarnel::app::gtk

namespace quarnel::app::model {
class PreviewBehaviour;
class PreviewController;
class PreviewReader;
}  // namespace quarnel::app::model

namespace quarnel::app::webkit {
class PreviewWebView;
class WarmWebViews;
struct PreviewEnvironment;
struct UnreadRanges;
}  // namespace quarnel::app::webkit

namespace quarnel::app::gtk {

class ControllerPort;

// Which local files the page may load: the folders that cover files on behalf of the
// document shown, and the core's image and data extensions. Without folders it loads none.
struct PreviewFiles {
  std::function<std::vector<files::Url>(const std::optional<files::Url>& document)> folders;
  page_bridge::PreviewExtensions extensions;
  std::shared_ptr<page_bridge::RemoteMirrors> mirrors = {};  // none: no copies

  // The granted folders of `access` (none without it) and the extensions `core` names.
  static PreviewFiles of(core_api::CoreApi& core, files::FolderAccess* access);
};

class PreviewPane {
 public:
  // `behaviour` and `reader` must outlive the pane; so must the folders `files` reads.
  // `core` prints the document as its PDF export.
  PreviewPane(runtime::Executor& main, runtime::BackgroundPool& pool, core_api::CoreApi& core,
              std::shared_ptr<model::PreviewController> controller,
              model::PreviewBehaviour& behaviour, model::PreviewReader& reader,
              PreviewFiles files = {}, webkit::WarmWebViews* warm = nullptr);
  ~PreviewPane();
  PreviewPane(const PreviewPane&) = delete;
  PreviewPane& operator=(const PreviewPane&) = delete;

  Gtk::Widget& widget();
  WebKitWebView* web_view() const;
  // Whether the web view was a window's warm view, its page loaded before the document.
  bool adopted() const;

  // A folder window's warm web views over the process's shared web context: the next
  // document's page loads before it is picked. Nothing loads until `prepare`.
  static std::shared_ptr<webkit::WarmWebViews> make_warm_views(
      runtime::Executor& main, runtime::BackgroundPool& pool, core_api::CoreApi& core,
      std::shared_ptr<page_bridge::RemoteMirrors> mirrors);

  // A new rendering; the page marks the blocks in `changes`.
  void show(const std::string& html, const std::vector<core_api::BlockChange>& changes,
            const std::optional<webkit::UnreadRanges>& unread);

  // Called after each rendering the page has taken.
  std::function<void()> applied;
  // The number of remote images the page blocked, whenever it reports one.
  std::function<void(std::int64_t)> remote_images_blocked;
  // A web or mail link the page asked to open.
  std::function<void(const std::string& url)> open_link;

  // Runs a function body in the page (it may return a promise) and hands its JSON result,
  // or the error text, back.
  void run_script(const std::string& script, std::function<void(bool ok, std::string json)> done);
  void terminate_web_process();
  // A message as the page's main frame would post it, decoded and handled the same way;
  // false when it does not decode. For the test interface.
  bool receive_message(const std::string& json);

  // A sideways swipe belongs to the page while it shows a diagram enlarged or the
  // pointer is over something that scrolls sideways.
  bool page_takes_sideways() const;

  // Where the web view is drawn, {x, y, width, height} in the coordinates of its window's
  // surface; all 0 while it is not in a window. For tests that click into the page.
  std::array<double, 4> view_spot() const;

  // What the last context menu held, item titles in order ("-" for a separator).
  const std::vector<std::string>& last_context_menu() const { return last_menu_; }
  int context_menus() const { return context_menus_; }

  // Prints the document as its typeset PDF; a pane without a file prints nothing.
  void print();
  // Saves the visible page, or the current section, as a PNG the reader places.
  void export_image(bool section);
  bool is_exporting_image() const { return image_export_.is_exporting(); }
  // The saved export choices the print starts from; none prints with the defaults.
  std::function<exports::SavedChoices()> print_choices;

 private:
  static int on_context_menu(WebKitWebView*, void* menu, void* hit, void* self);
  // The page asked to drag a diagram out as a file (its "dragDiagram" message).
  void drag_diagram(const nlohmann::json& body);
  // False when the pane went away meanwhile or the page sent no target in time.
  bool await_context_target();
  // The page's message normally comes within milliseconds; a second covers a page busy
  // applying a long render, after which the menu is made without the page's items.
  static constexpr std::int64_t kContextTargetWaitUs = 1'000'000;
  // The file shown and its folder, as the controller knows them now (a rename moves them).
  std::optional<files::Url> document() const;
  std::optional<files::Url> document_folder() const;

  runtime::Executor& main_;
  runtime::BackgroundPool& pool_;
  core_api::CoreApi& core_;
  std::shared_ptr<model::PreviewController> controller_;
  model::PreviewReader& reader_;
  std::unique_ptr<ControllerPort> port_;
  std::unique_ptr<webkit::PreviewEnvironment> environment_;
  std::unique_ptr<webkit::PreviewWebView> web_;
  Gtk::Widget* wrapper_ = nullptr;
  std::vector<std::string> last_menu_;
  std::unique_ptr<DiagramDrag> diagram_drag_;
  webkit::PageImageExport image_export_;
  // A picture's save dialog is up: a request that raced past the capture (two activations
  // close together on a busy machine) must not open a second dialog over the first.
  std::shared_ptr<bool> image_dialog_open_ = std::make_shared<bool>(false);
  int context_menus_ = 0;
  std::uint64_t menu_targets_seen_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
