// The print operation itself, sent to a file instead of the dialog: the typeset pages come
// out at 1:1 with landscape pages on turned paper, and each failure gives one alert.

#include <gtest/gtest.h>

#include <adwaita.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <poppler.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/document_printer.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/stub_core.hpp"

#include "drawn_pdf.hpp"

namespace fs = std::filesystem;
using quarnel::app::gtk::test_pdf::pdf_of;
using namespace quarnel::app;
using namespace std::chrono_literals;

namespace {

// The caller owns the result, which is null while the file cannot be read. The first test polls
// with this during printing, so a half-written file is an ordinary outcome and its error is just
// freed.
PopplerDocument* open_file(const fs::path& p) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
  PopplerDocument* d = poppler_document_new_from_file(uri, nullptr, &error);
  g_free(uri);
  if (error) g_error_free(error);
  return d;
}

// Dark points where page `index` of `d` is drawn at 1:1.
long ink(PopplerDocument* d, int index) {
  PopplerPage* page = poppler_document_get_page(d, index);
  double w = 0, h = 0;
  poppler_page_get_size(page, &w, &h);
  // One pixel per point, so the count of dark pixels is also an area in square points.
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w), static_cast<int>(h));
  cairo_t* cr = cairo_create(image);
  // A new RGB24 image is all zero, which is black; without the white ground every pixel would
  // count as ink.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  poppler_page_render_for_printing(page, cr);
  cairo_destroy(cr);
  // Cairo may still hold back drawing; the pixels can be read directly after a flush.
  cairo_surface_flush(image);
  long dark = 0;
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < static_cast<int>(h); ++y)
    for (int x = 0; x < static_cast<int>(w); ++x)
      if ((reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xff) < 128) ++dark;
  cairo_surface_destroy(image);
  g_object_unref(page);
  return dark;
}

// The list model hands out a new reference for each item, which is dropped again in the loop. The
// returned pointers are therefore borrowed and hold only while GTK keeps the windows.
std::vector<GtkWindow*> alerts() {
  std::vector<GtkWindow*> out;
  GListModel* tops = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
    auto* w = GTK_WINDOW(g_list_model_get_item(tops, i));
    const char* title = gtk_window_get_title(w);
    if (title && std::string(title) == gtk::kCantPrintTitle &&
        gtk_widget_get_visible(GTK_WIDGET(w)))
      out.push_back(w);
    g_object_unref(w);
  }
  return out;
}

void close_alerts() {
  // Destroying a window changes GTK's list of toplevels, so the loop runs over the copy that
  // alerts() made.
  for (GtkWindow* w : alerts()) gtk_window_destroy(w);
}

class DocumentPrinterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must come before adw_init(), which starts GTK itself and would end the process without a
    // display; here that becomes a failed assertion.
    ASSERT_TRUE(gtk_init_check());
    adw_init();
  }
  void SetUp() override {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(runtime && *runtime);
    std::string pattern = (fs::path(runtime) / "qnv-print-XXXXXX").string();
    // mkdtemp() writes the real name over the X's, so pattern holds the created folder afterwards.
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    folder_ = pattern;
  }
  void TearDown() override {
    close_alerts();
    // The condition is false throughout, so this simply runs the main loop for 100 ms, letting
    // work left by the test finish before its folder goes.
    main_.run_until([] { return false; }, 100ms);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  gtk::PrintServices services() { return {core_, pool_, main_}; }

  // Members are destroyed in reverse order, so the core outlives the pool and the executor.
  core_api::FakeCore core_;
  runtime::BackgroundPool pool_{2};
  runtime::MainLoopExecutor main_;
  fs::path folder_;
};

}  // namespace

TEST_F(DocumentPrinterTest, PagesComeOutAtOneToOneAndLandscapeOnTurnedPaper) {
  core_.on_export_pdf = [](auto&&...) -> core_api::CoreResult<std::string> {
    return pdf_of({{300, 400}, {400, 300}});
  };
  const fs::path out = folder_ / "printed.pdf";
  int failures = 0;
  gtk::print_document(
      services(), "/docs/guide.md", "# Guide", nullptr, [&](const std::string&) { ++failures; },
      out.string());
  PopplerDocument* printed = nullptr;
  // The output can exist before it is complete, so existence is not enough: each round drops the
  // last attempt and opens the file again until both pages are there.
  ASSERT_TRUE(main_.run_until(
      [&] {
        if (!fs::exists(out)) return false;
        if (printed) g_object_unref(printed);
        printed = open_file(out);
        return printed && poppler_document_get_n_pages(printed) == 2;
      },
      30s));
  double w = 0, h = 0;
  PopplerPage* first = poppler_document_get_page(printed, 0);
  poppler_page_get_size(first, &w, &h);
  g_object_unref(first);
  EXPECT_LT(w, h);
  PopplerPage* second = poppler_document_get_page(printed, 1);
  poppler_page_get_size(second, &w, &h);
  g_object_unref(second);
  EXPECT_GT(w, h);
  // Each page's box, 20 points smaller than the page each way, unscaled.
  EXPECT_NEAR(ink(printed, 0), 280 * 380, 280 * 380 / 50);
  // The box is 380 × 280 = 106400 points and the tolerance a fiftieth of that, 2128. Shrinking the
  // page by 5% would already lose about 10400, so scaling to fit the paper's margins would fail
  // here.
  EXPECT_NEAR(ink(printed, 1), 380 * 280, 380 * 280 / 50);
  g_object_unref(printed);
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(alerts().empty());
  // The document's charts are asked for (to be drawn) before the PDF.
  EXPECT_EQ(core_.calls(), (std::vector<std::string>{"exportDiagramSources", "exportPdf"}));
}

TEST_F(DocumentPrinterTest, EachFailureGivesOneAlertAndItsMessage) {
  struct Case {
    const char* name;
    core_api::CoreResult<std::string> answer;
    std::string message;
  };
  // A refusal by the core keeps its own message; bytes that do not open as a PDF, foreign or
  // truncated, share a fixed one.
  const Case cases[] = {
      {"refused",
       std::unexpected(
           core_api::CoreError{core_api::CoreErrorKind::export_refused, "Commit first."}),
       "Commit first."},
      {"no PDF", std::string("<html>not a pdf</html>"), "The exported PDF could not be read."},
      {"cut short", pdf_of({{300, 400}}).substr(0, 200), "The exported PDF could not be read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core_.on_export_pdf = [&c](auto&&...) { return c.answer; };
    std::vector<std::string> failures;
    gtk::print_document(
        services(), "/docs/guide.md", "# Guide", nullptr,
        [&](const std::string& m) { failures.push_back(m); }, (folder_ / "never.pdf").string());
    ASSERT_TRUE(main_.run_until([&] { return !failures.empty(); }, 30s));
    // Runs on after the first message, so that a second message or alert would have time to appear
    // and break the counts of one.
    main_.run_until([] { return false; }, 200ms);
    EXPECT_EQ(failures, std::vector<std::string>{c.message});
    EXPECT_EQ(alerts().size(), 1u);
    EXPECT_FALSE(fs::exists(folder_ / "never.pdf"));
    // Otherwise the next case would count this alert as well.
    close_alerts();
  }
}

TEST_F(DocumentPrinterTest, AWindowClosedWhileExportingPrintsNothing) {
  // An error rather than a PDF, because a failure is what would raise an alert if the closed
  // window were ignored.
  core_.on_export_pdf = [](auto&&...) -> core_api::CoreResult<std::string> {
    return std::unexpected(core_api::CoreError{core_api::CoreErrorKind::export_error, "late"});
  };
  GtkWidget* window = gtk_window_new();
  int failures = 0;
  gtk::print_document(services(), "/docs/guide.md", "# Guide", GTK_WINDOW(window),
                      [&](const std::string&) { ++failures; });
  // The main loop has not run since the print began, so whatever it delivers finds the window
  // gone.
  gtk_window_destroy(GTK_WINDOW(window));
  // The two calls are the chart sources and the PDF. Waiting for both shows the export did run;
  // the further 500 ms leave time for its late error to be handled.
  ASSERT_TRUE(main_.run_until([&] { return core_.calls().size() == 2; }, 30s));
  main_.run_until([] { return false; }, 500ms);
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(alerts().empty());
}

TEST_F(DocumentPrinterTest, ThePrintStartsFromTheSavedChoices) {
  std::optional<std::string> preset;
  std::vector<core_api::SettingOverride> overrides;
  core_.on_export_pdf =
      [&](const std::string&, const std::string&, const std::optional<std::string>& p,
          const std::vector<core_api::SettingOverride>& o,
          const std::vector<core_api::RenderedDiagram>&, const std::optional<core_api::PdfNotes>&) {
        preset = p;
        overrides = o;
        return core_api::CoreResult<std::string>(pdf_of({{300, 400}}));
      };
  const fs::path out = folder_ / "saved.pdf";
  gtk::print_document(services(), "/docs/guide.md", "# Guide", nullptr, nullptr, out.string(),
                      {"client", {{"dirty", "mark"}, {"paper", "a4"}}});
  // Existence is tested first because file_size() throws for a missing file. The printed file is
  // made from the PDF the handler returns, so preset and overrides are filled by then.
  ASSERT_TRUE(main_.run_until([&] { return fs::exists(out) && fs::file_size(out) > 0; }, 30s));
  EXPECT_EQ(preset, "client");
  EXPECT_EQ(overrides,
            (std::vector<core_api::SettingOverride>{{"dirty", "mark"}, {"paper", "a4"}}));
}
