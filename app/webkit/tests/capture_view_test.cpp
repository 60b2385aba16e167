/*
 * Captures a real web view in a real window and checks the pixels, the calls made to the page and
 * the outcomes. The fixture shows three coloured bands, so a strip drawn into the wrong rows turns
 * up as a wrong colour. Captures finish on the main loop, which run_until turns until a result is
 * in or time runs out. The later tests go through PageImageExport, which adds the file name and
 * lets one export run at a time.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "quarnel/app/page_image_capture.hpp"
#include "web_view_fixture.hpp"

namespace quarnel::app::webkit::testing {
namespace {

// Three bands of 1,000 CSS pixels each: red, green, blue, in a window 700 points high.
class Capture : public ::testing::Test {
 protected:
  // Waits for the content and for a view exactly 700 high, because the strip counts the tests
  // expect depend on that height.
  void SetUp() override {
    view = std::make_unique<PreviewWebView>(env, controller);
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_default_size(window, 900, 700);
    gtk_window_set_child(window, view->widget());
    gtk_window_present(window);
    view->update(bands(3), {}, std::nullopt, std::nullopt);
    const bool ready = run_until(
        [&] { return controller.applied > 0 && gtk_widget_get_height(view->widget()) == 700; });
    ASSERT_TRUE(ready) << "applied " << controller.applied << ", height "
                       << gtk_widget_get_height(view->widget()) << ", loads "
                       << controller.did_load;
  }
  void TearDown() override {
    if (window) gtk_window_destroy(window);
  }
  static std::string bands(int n) {
    const char* colours[] = {"#ff0000", "#00ff00", "#0000ff"};
    std::string html = "<div id='bands' style='width:800px'>";
    for (int i = 0; i < n; ++i)
      html += std::string("<div style='width:800px;height:1000px;background:") + colours[i % 3] +
              "'></div>";
    return html + "</div>";
  }
  // Turns the asynchronous capture into a plain call, for at most 120 seconds; running out of time
  // is returned as a failed snapshot. The capture is held in c, declared after result, so it is
  // destroyed before the variable its callback writes to.
  CaptureResult capture(const PageImageScope& scope, CaptureHooks hooks = {}) {
    std::optional<CaptureResult> result;
    auto c = PageImageCapture::start(
        scope, view->web_view(), view->page(),
        [&](CaptureResult r) { result.emplace(std::move(r)); }, std::move(hooks));
    run_until([&] { return result.has_value(); }, 120);
    if (!result) return std::unexpected(CaptureError{PageImageError::snapshot_failed, "timed out"});
    return std::move(*result);
  }
  std::vector<std::string> calls() { return stand_in_call_names(view->web_view()); }
  // Drops the alpha byte so that colours compare as plain RGB.
  static std::uint32_t rgb(std::uint32_t argb) { return argb & 0xffffff; }

  // The view is built from env and controller, so they are declared before it and destroyed after
  // it.
  PreviewEnvironment env = environment(stand_in_root());
  FakeController controller;
  std::unique_ptr<PreviewWebView> view;
  GtkWindow* window = nullptr;
};

// At two pixels per CSS pixel the bands change at rows 2,000 and 4,000, and the samples lie 100
// rows either side of the first change. Row 2,100 falls inside the second strip, rows 1,400 to
// 2,800, and row 5,990 in the short last one.
TEST_F(Capture, capture_bands_fill_the_right_rows_at_two_pixels_per_css_pixel) {
  auto image = capture({"bands"});
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width(), 1600);
  EXPECT_EQ(image->height(), 6000);
  EXPECT_FALSE(image->is_capped());
  EXPECT_EQ(rgb(image->pixel(800, 100)), 0xff0000u);
  EXPECT_EQ(rgb(image->pixel(800, 1900)), 0xff0000u);
  EXPECT_EQ(rgb(image->pixel(800, 2100)), 0x00ff00u);
  EXPECT_EQ(rgb(image->pixel(800, 4100)), 0x0000ffu);
  EXPECT_EQ(rgb(image->pixel(800, 5990)), 0x0000ffu);
  auto snapshots = eval(view->web_view(), "return qnvStandIn.snapshots;");
  EXPECT_EQ(*snapshots, 5);  // 3,000 CSS pixels in strips of 700
  EXPECT_EQ(calls().back(), "endSnapshot");
  const auto png = image->png_data();
  ASSERT_TRUE(png);
  // A PNG file starts with one byte that is not text, followed by these three letters.
  EXPECT_EQ(png->substr(1, 3), "PNG");
}

TEST_F(Capture, capture_at_zoom_one_and_a_half) {
  webkit_web_view_set_zoom_level(view->web_view(), 1.5);
  // The condition never holds, so this just turns the main loop for 0.3 seconds to let the new
  // zoom take effect.
  run_until([] { return false; }, 0.3);
  auto image = capture({"bands"});
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width(), 2400);
  EXPECT_EQ(image->height(), 9000);
  // The first band ends at 1,000 × 1.5 × 2 = 3,000 rows, so row 3,100 must be green.
  EXPECT_EQ(rgb(image->pixel(1200, 3100)), 0x00ff00u);
}

TEST_F(Capture, capture_a_tall_region_stops_at_16384_pixels) {
  // 10,000 CSS pixels would make 20,000 rows, which is over the limit.
  eval(view->web_view(), "document.getElementById('bands').style.height = '10000px'; return true;");
  auto image = capture({"bands"});
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->height(), 16'384);
  EXPECT_TRUE(image->is_capped());
  EXPECT_EQ(image->notice(), std::string(page_image::capped_message));
}

// Hides the window once the second snapshot has been requested. No third may follow, the result
// must be a cancellation, and the page must still be told that the snapshot is over.
TEST_F(Capture, capture_closing_the_window_cancels_and_releases_the_page) {
  CaptureHooks hooks;
  int shots = 0;
  hooks.tile_snapshot = [&](WebKitWebView* v, std::function<void(GdkTexture*)> take) {
    ++shots;
    webkit_web_view_get_snapshot(
        v, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* s, GAsyncResult* r, gpointer d) {
          auto* t = static_cast<std::function<void(GdkTexture*)>*>(d);
          (*t)(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(s), r, nullptr));
          delete t;
        },
        new std::function<void(GdkTexture*)>(std::move(take)));
    if (shots == 2) gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
  };
  auto result = capture({"bands"}, hooks);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, PageImageError::cancelled);
  EXPECT_EQ(shots, 2);
  EXPECT_EQ(calls().back(), "endSnapshot");
}

TEST_F(Capture, capture_a_missing_section_or_a_busy_page) {
  auto missing = capture({"nowhere"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, PageImageError::section_missing);
  eval(view->web_view(), "qnvStandIn.replies.beginSnapshot = {busy: true}; return true;");
  auto busy = capture({});
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().kind, PageImageError::busy);
  // Neither capture got as far as a started snapshot, so neither may end one.
  for (const auto& name : calls()) EXPECT_NE(name, "endSnapshot");
}

}  // namespace
}  // namespace quarnel::app::webkit::testing

namespace quarnel::app::webkit::testing {
namespace {

// The second request is made while the first is under way. It is answered before make_image
// returns, as handled, and leaves the running export alone.
TEST_F(Capture, capture_export_names_the_image_and_keeps_to_one_at_a_time) {
  PageImageExport exporter;
  std::vector<bool> changes;
  exporter.exporting_changed = [&](bool v) { changes.push_back(v); };
  PageImageExport::Request request{{"bands"},
                                   view->web_view(),
                                   &view->page(),
                                   "/home/a/Guide.md",
                                   {{2, "Install: Linux", "bands", 1}},
                                   {}};
  std::optional<PageImageOutcome> first, second;
  exporter.make_image(request, [&](PageImageOutcome o) { first = std::move(o); });
  EXPECT_TRUE(exporter.is_exporting());
  exporter.make_image(request, [&](PageImageOutcome o) { second = std::move(o); });
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind, PageImageOutcome::Kind::handled);
  ASSERT_TRUE(run_until([&] { return first.has_value(); }, 120));
  EXPECT_EQ(first->kind, PageImageOutcome::Kind::image);
  EXPECT_EQ(first->name, "Guide \u2013 Install - Linux.png");
  EXPECT_FALSE(first->notice);
  EXPECT_EQ(first->png.substr(1, 3), "PNG");
  // One pair of changes for two requests: the rejected one must not report a start or an end.
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(Capture, capture_export_closing_the_window_during_the_last_tile_shows_nothing) {
  PageImageExport exporter;
  CaptureHooks hooks;
  int shots = 0;
  hooks.tile_snapshot = [&](WebKitWebView* v, std::function<void(GdkTexture*)> take) {
    // The fifth strip is the last of the 3,000 CSS pixels. Hiding the window before asking for it
    // tests that an export with no strips left to request still ends without an image.
    if (++shots == 5) gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
    webkit_web_view_get_snapshot(
        v, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* s, GAsyncResult* r, gpointer d) {
          auto* t = static_cast<std::function<void(GdkTexture*)>*>(d);
          (*t)(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(s), r, nullptr));
          delete t;
        },
        new std::function<void(GdkTexture*)>(std::move(take)));
  };
  std::optional<PageImageOutcome> outcome;
  exporter.make_image({{"bands"}, view->web_view(), &view->page(), std::nullopt, {}, hooks},
                      [&](PageImageOutcome o) { outcome = std::move(o); });
  ASSERT_TRUE(run_until([&] { return outcome.has_value(); }, 120));
  EXPECT_EQ(outcome->kind, PageImageOutcome::Kind::handled);
  EXPECT_FALSE(exporter.is_exporting());
  std::optional<PageImageOutcome> none;
  // With no view and no page the refusal comes at once, without the main loop turning.
  exporter.make_image({{}, nullptr, nullptr, std::nullopt, {}, {}},
                      [&](PageImageOutcome o) { none = std::move(o); });
  ASSERT_TRUE(none);
  EXPECT_EQ(none->kind, PageImageOutcome::Kind::refused);
  EXPECT_EQ(none->message, "There is nothing to capture.");
}

}  // namespace
}  // namespace quarnel::app::webkit::testing
