/*
 * Puts two adapters between the web view and the preview controller. WebPageView lets the
 * controller zoom, follow the appearance, take pictures and run calls in the page; ControllerPort
 * passes what the page reports to the controller, to the behaviour or to the pane's callbacks.
 * attach() must supply the page bridge before connect(), which builds the WebPageView and hands it
 * to the controller. Snapshots arrive asynchronously and are cropped from a texture of the whole
 * visible area.
 */
#include "preview_port.hpp"

#include <adwaita.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quarnel::app::gtk {

// --- the web view as the controller sees it ---

WebPageView::WebPageView(WebKitWebView* view, page_bridge::PageBridge& page,
                         std::function<void()> load_index)
    : view_(view), page_(page), load_index_(std::move(load_index)) {}

WebPageView::~WebPageView() { *alive_ = false; }

// The zoom changes what snapshot() sees: its rectangle is in view points, not page lengths, so
// something 100 wide in the page spans 150 points at zoom 1.5, and the caller scales it.
void WebPageView::set_page_zoom(double zoom) { webkit_web_view_set_zoom_level(view_, zoom); }

// Calls `f` once before returning, so the page starts in the right appearance, then again at each
// change.
runtime::Subscription WebPageView::observe_appearance(std::function<void(bool)> f) {
  // The page follows the app's appearance, which the style manager decides.
  AdwStyleManager* style = adw_style_manager_get_default();
  // On the heap because the signal handler outlives this call. The closure's destroy notify
  // deletes it, so disconnecting the handler also frees it.
  auto* held = new std::function<void(bool)>(std::move(f));
  (*held)(adw_style_manager_get_dark(style) == TRUE);
  const gulong handler = g_signal_connect_data(
      style, "notify::dark", G_CALLBACK(+[](AdwStyleManager* s, GParamSpec*, gpointer data) {
        (*static_cast<std::function<void(bool)>*>(data))(adw_style_manager_get_dark(s) == TRUE);
      }),
      held, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      GConnectFlags(0));
  return runtime::Subscription([style, handler] { g_signal_handler_disconnect(style, handler); });
}

namespace {

// The part of a snapshot inside `rect` (view points), as PNG bytes.
std::optional<page_bridge::PreviewPageView::Snapshot> png_of(
    GdkTexture* texture, double view_width, const std::optional<page_bridge::PageRect>& rect) {
  const int tw = gdk_texture_get_width(texture), th = gdk_texture_get_height(texture);
  // Also keeps the scale below from dividing by zero when the view has no width yet.
  if (tw <= 0 || th <= 0 || view_width <= 0) return std::nullopt;
  // Texture pixels per view point: a texture 800 wide from a view 400 wide gives 2.
  const double scale = tw / view_width;
  int x = 0, y = 0, w = tw, h = th;
  if (rect) {
    // Converting NaN or infinity to int is undefined, and clamping afterwards would come too late.
    if (!std::isfinite(rect->x) || !std::isfinite(rect->y) || !std::isfinite(rect->width) ||
        !std::isfinite(rect->height))
      return std::nullopt;
    // The origin rounds down and the size up, so fractions don't shave the edges: at scale 2, x
    // 10.3 becomes pixel 20 and width 20.2 becomes 41 pixels. The size is clamped to what remains
    // beyond the origin, so the crop stays inside the texture.
    x = std::clamp(static_cast<int>(std::floor(rect->x * scale)), 0, tw);
    y = std::clamp(static_cast<int>(std::floor(rect->y * scale)), 0, th);
    w = std::clamp(static_cast<int>(std::ceil(rect->width * scale)), 0, tw - x);
    h = std::clamp(static_cast<int>(std::ceil(rect->height * scale)), 0, th - y);
    if (w == 0 || h == 0) return std::nullopt;
  }
  // Four bytes per pixel, the layout gdk_texture_download writes and GDK_MEMORY_DEFAULT names.
  const gsize stride = static_cast<gsize>(tw) * 4;
  std::vector<guchar> pixels(stride * static_cast<gsize>(th));
  gdk_texture_download(texture, pixels.data(), stride);
  // The crop keeps the full row stride and starts at its first pixel. Its last row counts only `w`
  // pixels; a whole stride there would read past the buffer when the crop touches the bottom with
  // x above 0. With stride 3200, w 41 and h 10 that is 3200 * 9 + 164 = 28964 bytes.
  GBytes* bytes =
      g_bytes_new(pixels.data() + static_cast<gsize>(y) * stride + static_cast<gsize>(x) * 4,
                  stride * static_cast<gsize>(h - 1) + static_cast<gsize>(w) * 4);
  GdkTexture* part = gdk_memory_texture_new(w, h, GDK_MEMORY_DEFAULT, bytes, stride);
  g_bytes_unref(bytes);
  GBytes* png = gdk_texture_save_to_png_bytes(part);
  g_object_unref(part);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(png, &size));
  // The size goes back to view points from the rounded pixels, so 41 pixels at scale 2 report
  // 20.5. The string copies the PNG before its bytes are released.
  page_bridge::PreviewPageView::Snapshot shot{std::string(data, size),
                                              page_bridge::PointSize{w / scale, h / scale}};
  g_bytes_unref(png);
  return shot;
}

}  // namespace

// `done` gets nullopt when the web view gives no texture or the crop is empty, and isn't called at
// all once this object is gone.
void WebPageView::snapshot(std::optional<page_bridge::PageRect> rect,
                           std::function<void(std::optional<Snapshot>)> done) {
  struct Call {
    std::weak_ptr<bool> alive;
    std::optional<page_bridge::PageRect> rect;
    std::function<void(std::optional<Snapshot>)> done;
  };
  auto* call = new Call{alive_, rect, std::move(done)};
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> c(static_cast<Call*>(data));
        GError* error = nullptr;
        GdkTexture* texture =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) g_error_free(error);
        // Expired means the WebPageView was destroyed while waiting; the texture is still ours to
        // release.
        if (c->alive.expired()) {
          if (texture) g_object_unref(texture);
          return;
        }
        std::optional<Snapshot> shot;
        if (texture) {
          shot = png_of(texture, gtk_widget_get_width(GTK_WIDGET(source)), c->rect);
          g_object_unref(texture);
        }
        c->done(std::move(shot));
      },
      call);
}

// --- the controller as the coordinator sees it ---

ControllerPort::ControllerPort(std::shared_ptr<model::PreviewController> controller,
                               model::PreviewBehaviour& behaviour)
    : controller_(std::move(controller)), behaviour_(behaviour) {}

void ControllerPort::connect(WebKitWebView* view, std::function<void()> load_index) {
  // Without a bridge no view is made, and snapshot() keeps answering nullopt.
  if (!page_) return;
  view_ = std::make_shared<WebPageView>(view, *page_, std::move(load_index));
  controller_->attach(view_);
}

void ControllerPort::did_apply() {
  // Set first, so the behaviour and the `applied` callback already find content.
  controller_->has_content = true;
  behaviour_.did_apply();
  if (applied) applied();
}

void ControllerPort::set_unread(std::optional<webkit::PageUnreadSummary> summary) {
  if (!summary) {
    controller_->unread.set(std::nullopt);
    return;
  }
  // Count, time and current come from the page, the commits from the controller. `since` is in
  // seconds and is cut to whole milliseconds: 12.3456 becomes 12345.
  docfiles::UnreadSummary u;
  u.count = summary->count;
  u.since = docfiles::UnreadSummary::Time(
      std::chrono::milliseconds(static_cast<std::int64_t>(summary->since * 1000)));
  u.current = summary->current;
  u.commits = controller_->unread_commits();
  controller_->unread.set(std::move(u));
}

std::int64_t ControllerPort::unread_commits() const {
  const auto& commits = controller_->unread_commits();
  return commits ? commits->total : 0;
}

webkit::CrashAction ControllerPort::content_process_ended(runtime::Duration now) {
  // The guard only compares moments, so the main executor's clock serves.
  const auto at =
      files::CrashGuard::Time(std::chrono::duration_cast<std::chrono::nanoseconds>(now));
  switch (controller_->content_process_ended(at)) {
    case files::CrashGuard::Action::reload:
      return webkit::CrashAction::reload;
    case files::CrashGuard::Action::reload_without_diagrams:
      return webkit::CrashAction::reload_without_diagrams;
    case files::CrashGuard::Action::stop:
      return webkit::CrashAction::stop;
  }
  // Reached only by a value outside the cases above.
  return webkit::CrashAction::stop;
}

// A flag that is missing or not a boolean reads as false, so such a message clears the state
// instead of keeping the old one.
void ControllerPort::platform_message(const page_bridge::page_message::Platform& message) {
  auto flag = [&](const char* member) {
    return message.body.is_object() && message.body.contains(member) &&
           message.body[member].is_boolean() && message.body[member].get<bool>();
  };
  if (message.type == "sideways")
    pointer_over_sideways = flag("value");
  else if (message.type == "diagramZoom")
    diagram_zoom_open = flag("open");
  else if (message.type == "dragDiagram" && drag_diagram)
    drag_diagram(message.body);
}

void ControllerPort::snapshot(
    page_bridge::PageRect rect,
    std::function<void(std::optional<page_bridge::PreviewPageView::Snapshot>)> done) {
  if (!view_) return done(std::nullopt);
  view_->snapshot(rect, std::move(done));
}

void ControllerPort::receive(const page_bridge::PageMessage& message) {
  namespace pm = page_bridge::page_message;
  // The behaviour comes first; a message it takes goes no further, and a context target taken
  // there isn't counted below.
  if (behaviour_.receive(message)) return;
  model::PreviewController& c = *controller_;
  if (const auto* target = std::get_if<pm::ContextTarget>(&message)) {
    c.context_target = page_bridge::PageMenuTarget::from(target->body, c.zoom.peek());
    // The pane waits for this count to move before building its menu, so a repeat of the same
    // target must count too. The target is stored before the count goes up.
    ++context_targets;
  } else if (const auto* section = std::get_if<pm::Section>(&message))
    c.current_section.set(section->id);
  else if (const auto* follow = std::get_if<pm::ReadingFollow>(&message))
    c.is_following_reading.set(follow->following);
  else if (const auto* annotate = std::get_if<pm::Annotate>(&message))
    c.receive_annotate(annotate->body);
  else if (const auto* copy = std::get_if<pm::Copy>(&message))
    c.copy(copy->text, "Copied");
  else if (const auto* image = std::get_if<pm::CopyImage>(&message))
    c.copy_image(image->rect);
  else if (const auto* part = std::get_if<pm::CopySection>(&message))
    c.copy_section(part->id, part->rich);
  else if (const auto* blocked = std::get_if<pm::RemoteImages>(&message)) {
    if (remote_images_blocked) remote_images_blocked(blocked->blocked);
  } else if (const auto* own = std::get_if<pm::Platform>(&message))
    platform_message(*own);
}

}  // namespace quarnel::app::gtk
