#include "quarnel/app/preview_pane.hpp"

#include <webkit/webkit.h>

#include <algorithm>
#include <cctype>

#include "diagram_drag.hpp"
#include "preview_port.hpp"
#include "quarnel/app/document_printer.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/page_menu.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/read_aloud.hpp"
#include "quarnel/app/preview_web_view.hpp"
#include "diagram_renders.hpp"

namespace quarnel::app::gtk {

namespace {

// Every window's preview shares one web context, so the page's scheme is registered once.
webkit::PreviewWebContext& shared_context() {
  static webkit::PreviewWebContext* context =
      new webkit::PreviewWebContext();  // lives as long as the process
  return *context;
}

}  // namespace

webkit::PreviewWebContext& preview_web_context() { return shared_context(); }

namespace {

// One page item of the context menu: what it acts on, kept until the menu is gone.
struct MenuAction {
  std::weak_ptr<bool> alive;
  PreviewPane* pane;
  std::shared_ptr<model::PreviewController> controller;
  model::PreviewReader* reader;
  page_bridge::PageMenuItem item;
  page_bridge::PageMenuTarget target;
  std::function<void()> print;
  std::function<void()> reload;
};

// The web view gathers a menu's actions in one action group keyed by name, so items that
// shared a name all ran the last one added. Each item gets its own.
std::string action_name(page_bridge::PageMenuItem item) {
  return "page-item-" + std::to_string(static_cast<int>(item));
}

WebKitContextMenuItem* menu_item(MenuAction action) {
  const std::string label(title(action.item));
  GSimpleAction* g = g_simple_action_new(action_name(action.item).c_str(), nullptr);
  g_signal_connect_data(
      g, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
        auto* a = static_cast<MenuAction*>(data);
        if (a->alive.expired()) return;
        // The pane carries out printing and reloading itself; the controller the rest.
        if (a->item == page_bridge::PageMenuItem::print)
          a->print();
        else if (a->item == page_bridge::PageMenuItem::reload)
          a->reload();
        else
          a->controller->perform(a->item, a->target, *a->reader);
      }),
      new MenuAction(std::move(action)),
      +[](gpointer data, GClosure*) { delete static_cast<MenuAction*>(data); }, GConnectFlags(0));
  WebKitContextMenuItem* item =
      webkit_context_menu_item_new_from_gaction(G_ACTION(g), label.c_str(), nullptr);
  g_object_unref(g);
  return item;
}

}  // namespace

PreviewFiles PreviewFiles::of(core_api::CoreApi& core, files::FolderAccess* access) {
  PreviewFiles files;
  if (access)
    files.folders = [access](const std::optional<files::Url>& document) {
      return access->folders_for(document);
    };
  auto lower = [](std::string ext) {
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return std::tolower(ch); });
    return ext;
  };
  for (const auto& ext : core.image_extensions()) files.extensions.image.insert(lower(ext));
  for (const auto& ext : core.data_extensions()) files.extensions.data.insert(lower(ext));
  return files;
}

PreviewPane::PreviewPane(runtime::Executor& main, runtime::BackgroundPool& pool,
                         core_api::CoreApi& core,
                         std::shared_ptr<model::PreviewController> controller,
                         model::PreviewBehaviour& behaviour, model::PreviewReader& reader,
                         PreviewFiles files, webkit::WarmWebViews* warm)
    : main_(main),
      pool_(pool),
      core_(core),
      controller_(controller),
      reader_(reader),
      port_(std::make_unique<ControllerPort>(controller, behaviour)),
      environment_(std::make_unique<webkit::PreviewEnvironment>(shared_context(), main, pool)) {
  // Read at each request, so a document renamed or replaced in the pane is asked about as
  // it is now.
  environment_->extensions = std::move(files.extensions);
  environment_->core = &core;
  if (files.mirrors) environment_->mirrors = std::move(files.mirrors);
  std::weak_ptr<bool> alive = alive_;
  environment_->document_folder = [this, alive]() -> std::optional<files::Url> {
    if (alive.expired()) return std::nullopt;
    return document_folder();
  };
  if (files.folders)
    environment_->granted_folders = [this, alive, folders = std::move(files.folders)] {
      if (alive.expired()) return std::vector<files::Url>{};
      return folders(document());
    };
  port_->applied = [this] {
    if (applied) applied();
  };
  port_->drag_diagram = [this, alive](const page_bridge::PageValue& body) {
    if (!alive.expired()) drag_diagram(body);
  };
  port_->remote_images_blocked = [this](std::int64_t count) {
    if (remote_images_blocked) remote_images_blocked(count);
  };
  // Connected before the page counts as loaded: an adopted warm view is loaded already, and
  // the controller sends it its settings at once.
  web_ = std::make_unique<webkit::PreviewWebView>(
      *environment_, *port_, warm, webkit::MakeWebView{},
      [this](WebKitWebView* view, webkit::PreviewCoordinator&, bool) {
        port_->connect(view, [this] { web_->load_page(); });
      });
  web_->coordinator().open_externally = [this](const std::string& url) {
    if (open_link) open_link(url);
  };
  GtkWidget* view = web_->widget();
  gtk_widget_set_hexpand(view, TRUE);
  gtk_widget_set_vexpand(view, TRUE);
  wrapper_ = Glib::wrap(view);
  g_signal_connect(view, "context-menu", G_CALLBACK(&PreviewPane::on_context_menu), this);
}

PreviewPane::~PreviewPane() {
  *alive_ = false;
  diagram_drag_.reset();
  g_signal_handlers_disconnect_by_data(web_->web_view(), this);
  web_.reset();
}

Gtk::Widget& PreviewPane::widget() { return *wrapper_; }

WebKitWebView* PreviewPane::web_view() const { return web_->web_view(); }

bool PreviewPane::adopted() const { return web_->adopted(); }

std::shared_ptr<webkit::WarmWebViews> PreviewPane::make_warm_views(
    runtime::Executor& main, runtime::BackgroundPool& pool, core_api::CoreApi& core,
    std::shared_ptr<page_bridge::RemoteMirrors> mirrors) {
  // The views hold their environment by reference: both live in one allocation.
  struct Held {
    Held(runtime::Executor& m, runtime::BackgroundPool& p) : environment(shared_context(), m, p) {}
    webkit::PreviewEnvironment environment;
    webkit::WarmWebViews views{environment};
  };
  auto held = std::make_shared<Held>(main, pool);
  held->environment.core = &core;
  if (mirrors) held->environment.mirrors = std::move(mirrors);
  return std::shared_ptr<webkit::WarmWebViews>(held, &held->views);
}

std::optional<files::Url> PreviewPane::document() const {
  const auto& path = controller_->document_path();
  if (!path || path->empty()) return std::nullopt;
  return files::Url::file(*path);
}

std::optional<files::Url> PreviewPane::document_folder() const {
  auto file = document();
  if (!file) return std::nullopt;
  return file->deleting_last_component();
}

void PreviewPane::show(const std::string& html, const std::vector<core_api::BlockChange>& changes,
                       const std::optional<webkit::UnreadRanges>& unread) {
  // Relative images and data files of the page resolve to the "/fs" files of its folder.
  const auto folder = document_folder();
  web_->update(html, changes, unread,
               folder ? std::optional<std::string>(page_bridge::base_url_for_folder(*folder))
                      : std::nullopt);
}

int PreviewPane::on_context_menu(WebKitWebView*, void* menu_ptr, void*, void* self) {
  auto* pane = static_cast<PreviewPane*>(self);
  auto* menu = static_cast<WebKitContextMenu*>(menu_ptr);
  // None of the web view's own items (navigation, downloads, the inspector) is offered:
  // only what the page reported under the pointer.
  webkit_context_menu_remove_all(menu);
  ++pane->context_menus_;
  pane->last_menu_.clear();
  // The window may be closed while waiting; then nothing of it may be touched. A target
  // that never came leaves the last click's in place: a menu made from it would act on
  // another block, so none is shown.
  if (!pane->await_context_target()) return TRUE;
  // Without a target from the page there is nothing of the page's to offer.
  if (!pane->controller_->context_target) return TRUE;
  const page_bridge::PageMenuTarget target = *pane->controller_->context_target;
  auto* read_aloud = dynamic_cast<readaloud::ReadAloud*>(&pane->reader_);
  const page_bridge::page_menu::Layout layout =
      page_bridge::page_menu::layout(target, read_aloud && read_aloud->is_active());
  auto item_for = [&](page_bridge::PageMenuItem item) {
    std::weak_ptr<bool> alive = pane->alive_;
    return menu_item(MenuAction{
        alive, pane, pane->controller_, &pane->reader_, item, target, [pane] { pane->print(); },
        [controller = pane->controller_] { controller->reload_from_disk(); }});
  };
  auto add = [&](page_bridge::PageMenuItem item) {
    webkit_context_menu_append(menu, item_for(item));
    pane->last_menu_.emplace_back(title(item));
  };
  auto separator = [&] {
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    pane->last_menu_.emplace_back("-");
  };
  for (page_bridge::PageMenuItem item : layout.top) add(item);
  if (!layout.top.empty()) separator();
  // The "Read Aloud" submenu, always there; its items are listed after the menu's own.
  WebKitContextMenu* reading = webkit_context_menu_new();
  for (page_bridge::PageMenuItem item : layout.read_aloud)
    webkit_context_menu_append(reading, item_for(item));
  webkit_context_menu_append(menu,
                             webkit_context_menu_item_new_with_submenu("Read Aloud", reading));
  pane->last_menu_.emplace_back("Read Aloud");
  for (page_bridge::PageMenuItem item : layout.bottom) add(item);
  return FALSE;
}

bool PreviewPane::await_context_target() {
  // The page reports what lies under the pointer from its own contextmenu event, and that
  // message can reach us just after the web view asks for the menu. Wait a moment for it,
  // handling events meanwhile, so that the menu is made for this click, not the last one.
  const std::uint64_t seen = menu_targets_seen_;
  const gint64 deadline = g_get_monotonic_time() + kContextTargetWaitUs;
  std::weak_ptr<bool> alive = alive_;
  while (port_->context_targets == seen && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    if (alive.expired()) return false;
    if (port_->context_targets == seen) g_usleep(2000);
  }
  if (port_->context_targets == seen) return false;
  menu_targets_seen_ = port_->context_targets;
  return true;
}

void PreviewPane::print() {
  // What is printed is the document as the preview shows it now; a window without a file
  // has nothing to print.
  auto request = controller_->print_request();
  if (!request) return;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(web_->web_view()));
  // A failure is offered as a report in the window it came from, if that is still open.
  std::weak_ptr<model::PreviewController> controller = controller_;
  auto on_failure = [controller](const std::string& message) {
    if (auto live = controller.lock()) live->print_failed(message);
  };
  print_document({core_, pool_, main_}, std::move(request->document), std::move(request->markdown),
                 root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr, std::move(on_failure),
                 std::nullopt, print_choices ? print_choices() : exports::SavedChoices{});
}

void PreviewPane::drag_diagram(const nlohmann::json& body) {
  auto request = diagram_drag_request(body);
  if (!request) return;
  if (!diagram_drag_) diagram_drag_ = std::make_unique<DiagramDrag>();
  GtkWidget* view = GTK_WIDGET(web_->web_view());
  if (!gtk_widget_get_native(view)) return;
  if (!request->png) {
    diagram_drag_->begin(view, diagram_file_name(false), request->svg);
    return;
  }
  // The picture is the diagram's part of the page as the view shows it, at the zoom; a
  // snapshot that does not come within 5 seconds starts no drag.
  const double zoom = controller_->zoom.peek();
  const page_bridge::PageRect rect{request->rect.x * zoom, request->rect.y * zoom,
                                   request->rect.width * zoom, request->rect.height * zoom};
  const gint64 asked = g_get_monotonic_time();
  std::weak_ptr<bool> alive = alive_;
  port_->snapshot(
      rect, [this, alive, asked](std::optional<page_bridge::PreviewPageView::Snapshot> shot) {
        if (alive.expired() || !shot || shot->png.empty()) return;
        if (g_get_monotonic_time() - asked > 5'000'000) return;
        diagram_drag_->begin(GTK_WIDGET(web_->web_view()), diagram_file_name(true), shot->png);
      });
}

void PreviewPane::run_script(const std::string& script,
                             std::function<void(bool, std::string)> done) {
  struct Call {
    std::weak_ptr<bool> alive;
    std::function<void(bool, std::string)> done;
  };
  auto* call = new Call{alive_, std::move(done)};
  // The script is a function body: it may return a value or a promise.
  webkit_web_view_call_async_javascript_function(
      web_->web_view(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
      nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> c(static_cast<Call*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        auto alive = c->alive.lock();
        if (!alive || !*alive) {
          if (value) g_object_unref(value);
          if (error) g_error_free(error);
          return;
        }
        if (!value) {
          std::string message = error ? error->message : "the script failed";
          if (error) g_error_free(error);
          c->done(false, message);
          return;
        }
        char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
        std::string text = json ? json : "null";
        g_free(json);
        g_object_unref(value);
        c->done(true, text);
      },
      call);
}

bool PreviewPane::page_takes_sideways() const {
  return port_->diagram_zoom_open || port_->pointer_over_sideways;
}

std::array<double, 4> PreviewPane::view_spot() const {
  GtkWidget* view = GTK_WIDGET(web_->web_view());
  GtkNative* native = gtk_widget_get_native(view);
  graphene_rect_t bounds;
  if (!native || !gtk_widget_compute_bounds(view, GTK_WIDGET(native), &bounds)) return {};
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(native, &dx, &dy);
  return {bounds.origin.x + dx, bounds.origin.y + dy, bounds.size.width, bounds.size.height};
}

void PreviewPane::terminate_web_process() {
  webkit_web_view_terminate_web_process(web_->web_view());
}

bool PreviewPane::receive_message(const std::string& json) {
  return web_->coordinator().receive_message(json);
}

}  // namespace quarnel::app::gtk
