/*
 * Captures a page, or one section of it, into a single tall bitmap by moving it through the
 * viewport strip by strip, and turns the result into PNG bytes for an export. State carries the
 * run: begin asks the page for its region, plan_and_run sizes the bitmap, then next_tile, shoot
 * and draw follow one another through callbacks until the tiles run out and finish reports. The
 * callbacks share ownership of State, while the caller owns the PageImageCapture; dropping that
 * clears owner and silences the result. make_image wraps one run and maps its result to an
 * outcome.
 */
#include "quarnel/app/page_image_capture.hpp"

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cmath>

#include "png_writer.hpp"

namespace quarnel::app::webkit {

// --- page image ---

PageImage::PageImage(cairo_surface_t* surface, bool is_capped)
    : surface_(surface), capped_(is_capped) {}
PageImage::~PageImage() {
  if (surface_) cairo_surface_destroy(surface_);
}
// Nulls the source's surface so that just one of the two destroys it; a moved-from image then
// reports zero size and yields no PNG.
PageImage::PageImage(PageImage&& o) noexcept
    : surface_(std::exchange(o.surface_, nullptr)), capped_(o.capped_) {}
int PageImage::width() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }
int PageImage::height() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }

std::optional<std::string> PageImage::notice() const {
  if (!capped_) return std::nullopt;
  return std::string(page_image::capped_message);
}

std::optional<std::string> PageImage::png_data() const { return png_of(surface_); }

// Returns cairo's ARGB32 word, with alpha in the top byte and premultiplied colours. A position
// outside the image gives 0, the same value as a fully transparent pixel.
std::uint32_t PageImage::pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  cairo_surface_flush(surface_);
  // Rows are found by stride because cairo may pad them beyond width × 4 bytes; the cast keeps the
  // offset of a low row in a large image from overflowing int.
  const unsigned char* row =
      cairo_image_surface_get_data(surface_) +
      static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

// --- capture ---

struct PageImageCapture::State : std::enable_shared_from_this<State> {
  PageImageCapture* owner = nullptr;  // cleared when the capture object goes
  // Borrowed; view_alive() tells whether it still points to a live widget.
  WebKitWebView* view = nullptr;
  GWeakRef view_ref;
  page_bridge::PageBridge* page = nullptr;
  // Emptied before it is called, so the caller gets at most one result.
  std::function<void(CaptureResult)> done;
  CaptureHooks hooks;
  SnapshotRegion region;
  PageImagePlan plan;
  // Read once when planning. The tile geometry depends on it, so next_tile() gives up if the
  // view's zoom has changed since.
  double zoom = 1;
  // Owned here until the last tile is drawn and PageImage takes it over; if the run ends earlier,
  // the destructor frees it.
  cairo_surface_t* bitmap = nullptr;
  std::size_t next = 0;
  bool released = false;

  ~State() {
    if (bitmap) cairo_surface_destroy(bitmap);
    // Clearing needs a weak reference that was initialised, which start() does before anything
    // else can fail.
    g_weak_ref_clear(&view_ref);
  }

  // g_weak_ref_get returns a strong reference, which is dropped at once: the answer holds for the
  // moment of the call, so it is asked again after each wait for the page.
  bool view_alive() {
    GObject* v = static_cast<GObject*>(g_weak_ref_get(&view_ref));
    if (!v) return false;
    g_object_unref(v);
    return true;
  }

  // Ends the run: releases the page's snapshot state by token, then reports. end_snapshot goes out
  // before done runs, so a new capture started inside done sends its begin_snapshot after it. Once
  // owner is null, neither the page nor the caller is contacted.
  void finish(CaptureResult result) {
    if (!released && owner) {
      released = true;
      page_bridge::send(page_bridge::PageCall(page_bridge::PageMethod::end_snapshot,
                                              {{"token", page_bridge::PageValue(region.token)}}),
                        page);
    }
    auto d = std::move(done);
    done = nullptr;
    if (d && owner) d(std::move(result));
  }
  void fail(PageImageError e, std::string message = {}) {
    finish(std::unexpected(CaptureError{e, std::move(message)}));
  }

  void begin(const PageImageScope& scope) {
    const page_bridge::PageValue section =
        scope.section ? page_bridge::PageValue(*scope.section) : page_bridge::PageValue(nullptr);
    // Keeps State alive until the page answers, even if the capture object is dropped meanwhile.
    auto self = shared_from_this();
    app::page_bridge::send(
        page_bridge::PageCall(page_bridge::PageMethod::begin_snapshot, {{"section", section}}),
        *page, [self, scope](page_bridge::PageResult r) {
          if (!self->owner) return;
          // Failures in this callback call the moved-out function directly instead of going
          // through finish(), because no region token is known yet that end_snapshot could carry.
          // On success the function is put back for the tile steps.
          auto d = std::move(self->done);
          self->done = nullptr;
          if (!r)
            return d(
                std::unexpected(CaptureError{PageImageError::snapshot_failed, r.error().message}));
          const page_bridge::PageValue answer = *r ? **r : page_bridge::PageValue(nullptr);
          if (answer.is_object() && answer.contains("busy") && answer["busy"] == true)
            return d(std::unexpected(CaptureError{PageImageError::busy, {}}));
          auto region = SnapshotRegion::from(answer);
          // An answer without usable numbers means that the section is gone if one was asked for,
          // and otherwise that the page has nothing to show.
          if (!region)
            return d(std::unexpected(CaptureError{
                scope.section ? PageImageError::section_missing : PageImageError::empty, {}}));
          self->done = std::move(d);
          self->region = *region;
          self->plan_and_run();
        });
  }

  void plan_and_run() {
    if (!view_alive()) return fail(PageImageError::cancelled);
    zoom = webkit_web_view_get_zoom_level(view);
    const double viewport = gtk_widget_get_height(GTK_WIDGET(view));
    auto made = PageImagePlan::make(region, zoom, viewport);
    if (!made) return fail(made.error());
    plan = std::move(*made);
    bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(plan.pixel_width),
                                        static_cast<int>(plan.pixel_height));
    // On failure cairo returns an error surface rather than null, so the status has to be asked;
    // the destructor frees that surface too.
    if (cairo_surface_status(bitmap) != CAIRO_STATUS_SUCCESS) return fail(PageImageError::empty);
    next_tile();
  }

  bool window_open() {
    if (hooks.window_is_open) return hooks.window_is_open(view);
    return PageImageCapture::is_open(view);
  }

  // Runs before each tile and once more after the last, so a view closed, hidden or zoomed during
  // the final snapshot still cancels instead of delivering a mixed picture.
  void next_tile() {
    if (!owner || owner->cancelled_ || !view_alive() || !window_open() ||
        webkit_web_view_get_zoom_level(view) != zoom)
      return fail(PageImageError::cancelled);
    if (next >= plan.tiles.size()) {
      cairo_surface_flush(bitmap);
      // Ownership passes to PageImage here; leaving bitmap null keeps the destructor from freeing
      // the surface a second time.
      auto* image = std::exchange(bitmap, nullptr);
      return finish(PageImage(image, plan.is_capped));
    }
    const PageImagePlan::Tile tile = plan.tiles[next];
    auto self = shared_from_this();
    app::page_bridge::send(page_bridge::PageCall(page_bridge::PageMethod::snapshot_show,
                                                 {{"token", page_bridge::PageValue(region.token)},
                                                  {"y", page_bridge::PageValue(tile.page_y)}}),
                           *page, [self, tile](page_bridge::PageResult r) {
                             if (!self->owner) return self->fail(PageImageError::cancelled);
                             if (!r)
                               return self->fail(PageImageError::snapshot_failed,
                                                 r.error().message);
                             // The snapshot is taken only if the page answers exactly true; an
                             // empty or different answer cancels the run.
                             if (!*r || **r != true) return self->fail(PageImageError::cancelled);
                             self->shoot(tile);
                           });
  }

  void shoot(const PageImagePlan::Tile& tile) {
    if (!view_alive()) return fail(PageImageError::cancelled);
    auto self = shared_from_this();
    // Takes ownership of the texture and releases it after drawing, so a tile_snapshot hook must
    // hand over a reference of its own. Null means that the snapshot failed.
    auto take = [self, tile](GdkTexture* texture) {
      if (!texture) return self->fail(PageImageError::snapshot_failed);
      self->draw(texture, tile);
      g_object_unref(texture);
      ++self->next;
      self->next_tile();
    };
    if (hooks.tile_snapshot) return hooks.tile_snapshot(view, take);
    // WebKit's C callback carries a single pointer, so the function travels in a heap object that
    // the callback takes back into a unique_ptr.
    struct Pending {
      std::function<void(GdkTexture*)> take;
    };
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> p(static_cast<Pending*>(data));
          GdkTexture* t =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          p->take(t);
        },
        new Pending{take});
  }

  // The strip lies at the top of the viewport: from x = zoom × left, zoom × width wide and
  // zoom × the strip's height tall, in view points; the texture may hold more pixels per point.
  void draw(GdkTexture* texture, const PageImagePlan::Tile& tile) {
    const int tw = gdk_texture_get_width(texture), th = gdk_texture_get_height(texture);
    // At least 1, so that a view without a width cannot cause a division by zero.
    const double points = std::max(1, gtk_widget_get_width(GTK_WIDGET(view)));
    // Texture pixels per view point: a 1600 pixel texture of an 800 point view gives 2. With zoom
    // 1.5, left 10, width 400 and a strip 300 high, sx is 30, sw 1200 and sh 900.
    const double per_point = tw / points;
    cairo_surface_t* shot = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
    if (cairo_surface_status(shot) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(shot);
      return;
    }
    // cairo requires a flush before its pixels are written directly and mark_dirty afterwards, or
    // it may paint from stale contents.
    cairo_surface_flush(shot);
    gdk_texture_download(texture, cairo_image_surface_get_data(shot),
                         cairo_image_surface_get_stride(shot));
    cairo_surface_mark_dirty(shot);
    const double sx = zoom * region.left * per_point;
    const double sw = zoom * region.width * per_point;
    const double sh = zoom * tile.height * per_point;
    cairo_t* cr = cairo_create(bitmap);
    // The clip is set before the transform, so it is in bitmap pixels; it confines the paint to
    // this tile's rows and leaves its neighbours untouched.
    cairo_rectangle(cr, 0, static_cast<double>(tile.dest_y), static_cast<double>(plan.pixel_width),
                    static_cast<double>(tile.dest_height));
    cairo_clip(cr);
    cairo_translate(cr, 0, static_cast<double>(tile.dest_y));
    // Stretches the strip to exactly the planned pixels, which absorbs the rounding of width and
    // rows. The source offset below is in texture pixels and moves the region's left edge to x =
    // 0.
    cairo_scale(cr, plan.pixel_width / sw, tile.dest_height / sh);
    cairo_set_source_surface(cr, shot, -sx, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // SOURCE replaces the destination, alpha included, instead of blending over it.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(shot);
  }
};

// The caller must keep the returned pointer for as long as it wants a result, and the page bridge
// must outlive the run, since its address is stored. State has to be in a shared_ptr before
// begin(), which calls shared_from_this().
std::shared_ptr<PageImageCapture> PageImageCapture::start(const PageImageScope& scope,
                                                          WebKitWebView* view,
                                                          page_bridge::PageBridge& page,
                                                          std::function<void(CaptureResult)> done,
                                                          CaptureHooks hooks) {
  auto capture = std::shared_ptr<PageImageCapture>(new PageImageCapture);
  auto state = std::make_shared<State>();
  state->owner = capture.get();
  state->view = view;
  g_weak_ref_init(&state->view_ref, view);
  state->page = &page;
  state->done = std::move(done);
  state->hooks = std::move(hooks);
  capture->state_ = state;
  state->begin(scope);
  return capture;
}

// Pending callbacks may still hold State; the null owner tells them to stop.
PageImageCapture::~PageImageCapture() {
  if (state_) state_->owner = nullptr;
}

bool PageImageCapture::is_open(WebKitWebView* view) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  if (!root || !GTK_IS_WINDOW(root)) return false;
  return gtk_widget_get_visible(GTK_WIDGET(root));
}

}  // namespace quarnel::app::webkit

namespace quarnel::app::webkit {

// Keeps the specific text of a failed snapshot; other errors, and failures without text, get the
// standard wording for their kind.
PageImageOutcome image_outcome_after(const CaptureError& error) {
  if (!error.message.empty() && error.kind == PageImageError::snapshot_failed)
    return {PageImageOutcome::Kind::failed, {}, {}, std::nullopt, error.message};
  return image_outcome_after(error.kind);
}

void PageImageExport::set_exporting(bool value) {
  if (exporting_ == value) return;
  exporting_ = value;
  if (exporting_changed) exporting_changed(value);
}

void PageImageExport::make_image(Request request, std::function<void(PageImageOutcome)> done) {
  if (exporting_) return done({});  // the running export goes on; nothing to show
  if (!request.view || !request.page) return done(image_outcome_after(PageImageError::empty));
  set_exporting(true);
  // GLib tracks a weak reference by its address, so it sits on the heap where moving or copying
  // the callback cannot shift it. The callback clears and deletes it.
  GWeakRef* view_ref = new GWeakRef;
  g_weak_ref_init(view_ref, request.view);
  auto name = image_file_name(request.scope, request.document_path, request.outline);
  auto hooks = request.hooks;
  running_ = PageImageCapture::start(
      request.scope, request.view, *request.page,
      [this, view_ref, name = std::move(name), hooks,
       done = std::move(done)](CaptureResult result) {
        // Cleared before done runs, so done may start another export.
        set_exporting(false);
        auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(view_ref));
        g_weak_ref_clear(view_ref);
        delete view_ref;
        // A window closed by now yields the default outcome, and the picture is dropped before any
        // encoding work.
        const bool open = view && (hooks.window_is_open ? hooks.window_is_open(view)
                                                        : PageImageCapture::is_open(view));
        if (view) g_object_unref(view);
        if (!result) return done(image_outcome_after(result.error()));
        if (!open) return done({});
        auto png = result->png_data();
        if (!png) return done(image_outcome_after(PageImageError::snapshot_failed));
        done({PageImageOutcome::Kind::image, std::move(*png), name, result->notice(), {}});
      },
      request.hooks);
}

}  // namespace quarnel::app::webkit
