#pragma once
// One tall picture of a part of the preview page: the page names the region and scrolls
// each strip into view, the web view photographs its viewport, and the strips are drawn
// into one bitmap allocated once at its final size. The page is held in its snapshot mode
// from the region's answer until the capture ends, however it ends.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quarnel/app/page_bridge.hpp"
#include "quarnel/app/page_image_export.hpp"
#include "quarnel/app/page_image_plan.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _GdkTexture GdkTexture;

namespace quarnel::app::webkit {

class PageImage {
 public:
  PageImage(cairo_surface_t* surface, bool is_capped);  // takes the surface
  ~PageImage();
  PageImage(PageImage&& o) noexcept;
  PageImage& operator=(PageImage&&) = delete;
  PageImage(const PageImage&) = delete;

  int width() const;
  int height() const;
  bool is_capped() const { return capped_; }
  std::optional<std::string> notice() const;
  // The picture as PNG bytes; nothing when it cannot be encoded.
  std::optional<std::string> png_data() const;
  // 0xAARRGGBB of one pixel, for tests.
  std::uint32_t pixel(int x, int y) const;

 private:
  cairo_surface_t* surface_;
  bool capped_;
};

struct CaptureError {
  PageImageError kind = PageImageError::snapshot_failed;
  std::string message;  // a page call's own failure; empty otherwise
};

using CaptureResult = std::expected<PageImage, CaptureError>;

struct CaptureHooks {
  // Photographs the visible viewport; the texture is the caller's (nullptr: failed).
  std::function<void(WebKitWebView*, std::function<void(GdkTexture*)>)> tile_snapshot;
  // Whether the view's window is still open; default: mapped in a visible window.
  std::function<bool(WebKitWebView*)> window_is_open;
};

class PageImageCapture {
 public:
  ~PageImageCapture();
  PageImageCapture(const PageImageCapture&) = delete;
  PageImageCapture& operator=(const PageImageCapture&) = delete;

  // Starts at once; `done` runs once on the main loop unless the capture is destroyed
  // first. The page must outlive the returned object.
  static std::shared_ptr<PageImageCapture> start(const PageImageScope& scope, WebKitWebView* view,
                                                 page_bridge::PageBridge& page,
                                                 std::function<void(CaptureResult)> done,
                                                 CaptureHooks hooks = {});
  // A cancelled capture ends as cancelled at the next tile and releases the page.
  void cancel() { cancelled_ = true; }
  static bool is_open(WebKitWebView* view);

  struct State;

 private:
  PageImageCapture() = default;
  bool cancelled_ = false;
  friend struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quarnel::app::webkit

namespace quarnel::app::webkit {

// What a page call's failure or a capture failure means for the window.
PageImageOutcome image_outcome_after(const CaptureError& error);

// The controller's image export: one at a time, named after the document and section.
class PageImageExport {
 public:
  bool is_exporting() const { return exporting_; }
  // Told when `is_exporting` changes (the controller refuses zoom changes meanwhile).
  std::function<void(bool)> exporting_changed;

  struct Request {
    PageImageScope scope;
    WebKitWebView* view = nullptr;  // none: nothing to capture
    page_bridge::PageBridge* page = nullptr;
    std::optional<std::string> document_path;
    std::vector<core_api::OutlineEntry> outline;
    CaptureHooks hooks;
  };
  // Never fails: every ending is an outcome, given once on the main loop.
  void make_image(Request request, std::function<void(PageImageOutcome)> done);

 private:
  void set_exporting(bool value);
  bool exporting_ = false;
  std::shared_ptr<PageImageCapture> running_;
};

}  // namespace quarnel::app::webkit
