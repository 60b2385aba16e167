// Exports through the studio's own road, against what the same work costs without it, in one
// process and one run, alternating rounds:
//   (1) an HTML export of a 1 MB document with 20 charts, the cache empty: the charts found on
//       the pool, drawn by the hidden export page (a new one), then the runner's export;
//       against `quarnel export --format html` of the file plus the same 20 charts drawn by a
//       bare web view of the export page, one call after another;
//   (2) the same export again with the charts in the cache, against `quarnel export`;
//   (3) the runner's DOCX export against `pandoc -o out.docx`;
//   (4) printing a 50-page PDF the core made to a file, as File → Print… → "Print to File"
//       does, against `pdftocairo -pdf` of the same PDF;
//   (5) File → Export as Image → Visible Page…'s picture of a 100 KB document in a preview
//       window, PNG included, against a bare web view's snapshot of the same HTML in a window
//       of the same size, encoded as PNG.
// Prints medians and the three ratios. Run on a display, for instance:
//   xvfb-run -a dbus-run-session -- quarnel-export-app-bench QUARNEL [ROUNDS]

#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/diagram_renderer.hpp"
#include "quarnel/app/document_printer.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/export_runner.hpp"
#include "quarnel/app/page_image_capture.hpp"
#include "quarnel/app/scheme_request.hpp"
#include "quarnel/app/preview_scheme_handler.hpp"
#include "quarnel/app/preview_web_context.hpp"
#include "quarnel/app/preview_web_view.hpp"
#include "quarnel/app/real_core.hpp"
#include "preview_port.hpp"

namespace fs = std::filesystem;
using namespace quarnel::app;
using Steady = std::chrono::steady_clock;

namespace {

double ms_since(Steady::time_point t0) {
  return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

bool run_until(runtime::MainLoopExecutor& main, const std::function<bool()>& done,
               double secs = 300) {
  return main.run_until(done, runtime::seconds(secs));
}

// A program run to its end with its output thrown away; the wall time in ms, or none.
std::optional<double> timed_run(const std::vector<std::string>& argv) {
  const auto t0 = Steady::now();
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (FILE* null = std::fopen("/dev/null", "w")) {
      dup2(fileno(null), 1);
      dup2(fileno(null), 2);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return ms_since(t0);
}

// Chart sources that draw: each a small flowchart with names of its own, so no two share a
// cache entry.
std::string chart(int n) {
  std::string out = "```mermaid\nflowchart LR\n";
  for (int i = 0; i < 6; ++i)
    out += "  N" + std::to_string(n) + "x" + std::to_string(i) + "[Step " + std::to_string(i) +
           " of chart " + std::to_string(n) + "] --> N" + std::to_string(n) + "x" +
           std::to_string(i + 1) + "\n";
  return out + "```\n\n";
}

// About fifty A4 pages of plain sections.
std::string document_of_fifty_pages() {
  std::string md = "# Print bench\n\n";
  for (int section = 1; section <= 115; ++section) {
    md += "## Section " + std::to_string(section) + "\n\n";
    for (int i = 0; i < 5; ++i)
      md +=
          "Printing sends the typeset pages as they are, each drawn at its own size, with "
          "*emphasis*, `code` and **strong text** kept; this paragraph is one of many that "
          "fill the page from top to bottom, line after line, until the section ends.\n\n";
  }
  return md;
}

std::string document_of_a_megabyte() {
  std::string md = "# Export bench\n\n";
  const std::string paragraph =
      "Quarnel exports documents as they are written, with *emphasis*, `code`, "
      "[links](https://example.org/) and **strong text**, paragraph after paragraph.\n\n";
  int section = 0;
  const std::size_t target = 1024 * 1024;
  const std::size_t per_chart = target / 20;
  int charts = 0;
  while (md.size() < target) {
    md += "## Section " + std::to_string(++section) + "\n\n";
    for (int i = 0; i < 6; ++i) md += paragraph;
    md += "- one item\n- another item\n\n";
    if (charts < 20 && md.size() >= per_chart * static_cast<std::size_t>(charts))
      md += chart(charts++);
  }
  return md;
}

// The bare side: a web view of the export page made for this run, drawing each chart by the
// page's own function, one call after another.
double bare_renders(runtime::MainLoopExecutor& main, runtime::BackgroundPool& pool,
                    core_api::CoreApi& core, webkit::PreviewWebContext& context,
                    const std::vector<core_api::DiagramSource>& sources, int& drawn) {
  const auto t0 = Steady::now();
  webkit::PreviewHandlerConfig config;
  config.core = &core;
  auto handler = std::make_shared<webkit::PreviewSchemeHandler>(main, pool, std::move(config));
  WebKitWebView* view = webkit::preview_web_configuration::make(context, handler);
  g_object_ref_sink(view);
  bool loaded = false;
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer flag) {
                     if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                   }),
                   &loaded);
  const std::string url = std::string(page_bridge::preview_scheme::scheme) + "://" +
                          std::string(page_bridge::preview_scheme::host) + "/export.html";
  webkit_web_view_load_uri(view, url.c_str());
  run_until(main, [&] { return loaded; });
  auto call = [&](const char* body, GVariant* args) {
    bool finished = false;
    bool ok = false;
    struct Reply {
      bool* finished;
      bool* ok;
    } reply{&finished, &ok};
    webkit_web_view_call_async_javascript_function(
        view, body, -1, args, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto* r = static_cast<Reply*>(data);
          JSCValue* v = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), res, nullptr);
          *r->ok = v && jsc_value_is_object(v);
          if (v) g_object_unref(v);
          *r->finished = true;
        },
        &reply);
    run_until(main, [&] { return finished; });
    return ok;
  };
  call(
      "for (let i = 0; i < 200 && typeof window.qnvExport === 'undefined'; i++)"
      "  await new Promise((r) => setTimeout(r, 25));"
      "return {};",
      nullptr);
  drawn = 0;
  for (const auto& s : sources) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "source", g_variant_new_string(s.source.c_str()));
    g_variant_builder_add(&args, "{sv}", "kind", g_variant_new_string(s.kind.c_str()));
    if (call("return await qnvExport.render(source, kind);", g_variant_builder_end(&args))) ++drawn;
  }
  const double ms = ms_since(t0);
  g_object_unref(view);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quarnel-export-app-bench QUARNEL [ROUNDS]\n");
    return 2;
  }
  const std::string quarnel = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  gtk_init();
  runtime::MainLoopExecutor main;
  runtime::BackgroundPool pool{4};
  webkit::PreviewWebContext context;
  core_bindings::RealCore core;

  char pattern[] = "/tmp/quarnel-export-app-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path work = fs::canonical(pattern);
  const std::string markdown = document_of_a_megabyte();
  const fs::path doc = work / "bench.md";
  std::ofstream(doc, std::ios::binary) << markdown;

  auto sources = core.export_diagram_sources(markdown, doc.string());
  if (!sources || sources->size() != 20) {
    std::fprintf(stderr, "expected 20 charts, found %zu\n", sources ? sources->size() : 0);
    return 1;
  }
  exports::ExportServices services{core, pool, main};

  // The studio's road: charts found on the pool and drawn (or taken from the cache), then the
  // runner's export. Returns the export's size, 0 when it failed.
  auto studio_export = [&](webkit::DiagramRenderer& renderer, exports::ExportFormat format,
                           std::size_t& charts) {
    std::optional<core_api::CoreResult<std::string>> out;
    runtime::run_in_background(
        pool, runtime::Priority::user_initiated, main,
        [&core, &markdown, &doc] { return core.export_diagram_sources(markdown, doc.string()); },
        [&](core_api::CoreResult<std::vector<core_api::DiagramSource>> found) {
          auto export_with = [&, format](std::vector<core_api::RenderedDiagram> drawn) {
            charts = drawn.size();
            exports::ExportRequest request;
            request.format = format;
            request.document = doc.string();
            request.markdown = markdown;
            request.diagrams = std::move(drawn);
            exports::run(services, std::move(request),
                         [&](core_api::CoreResult<std::string> bytes) { out = std::move(bytes); });
          };
          if (!found || found->empty())
            export_with({});
          else
            renderer.render(std::move(*found), export_with);
        });
    run_until(main, [&] { return out.has_value(); });
    return out && *out ? (*out)->size() : 0;
  };

  // The PDF to print, made once by the command line.
  const fs::path print_doc = work / "print.md";
  std::ofstream(print_doc, std::ios::binary) << document_of_fifty_pages();
  const fs::path print_pdf = work / "print.pdf";
  if (!timed_run(
          {quarnel, "export", "--format", "pdf", print_doc.string(), "-o", print_pdf.string()}))
    return 1;
  std::string pdf_bytes;
  {
    std::ifstream in(print_pdf, std::ios::binary);
    pdf_bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto opened = gtk::PrintablePdf::open(pdf_bytes);
  const int pages = opened ? opened->pages() : 0;
  opened.reset();

  // The page pictured: a 100 KB document in a preview window, and its HTML in a bare web
  // view's window of the same size.
  std::string prose = "# Picture bench\n\n";
  for (int n = 1; prose.size() < 100 * 1024; ++n)
    prose += "## Section " + std::to_string(n) +
             "\n\nQuarnel shows documents as they are written, with *emphasis*, `code` and "
             "[links](#x).\n\n- one item\n- another item\n\n";
  auto rendered = core.render(prose, (work / "picture.md").string());
  if (!rendered) return 1;
  const fs::path bare_page = work / "picture.html";
  std::ofstream(bare_page, std::ios::binary)
      << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" << rendered->html
      << "</body></html>";
  webkit::PreviewEnvironment env(context, main, pool);
  bench::PreviewPort port;
  port.path = (work / "picture.md").string();
  webkit::PreviewWebView preview(env, port);
  auto window_of = [](GtkWidget* child, int scale = 1) {
    GtkWindow* w = GTK_WINDOW(gtk_window_new());
    gtk_window_set_decorated(w, FALSE);
    gtk_window_set_default_size(w, 900 * scale, 700 * scale);
    gtk_window_set_child(w, child);
    gtk_window_present(w);
    return w;
  };
  GtkWindow* preview_window = window_of(preview.widget());
  preview.update(rendered->html, {}, std::nullopt, std::nullopt);
  run_until(main,
            [&] { return port.applied > 0 && gtk_widget_get_height(preview.widget()) == 700; });
  // The bare views: one in a window of the preview's size, one twice as large at zoom 2, which
  // shows the same page at the picture's own size.
  auto bare_view = [&](int scale) {
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    webkit_web_view_set_zoom_level(view, scale);
    GtkWindow* w = window_of(GTK_WIDGET(view), scale);
    bool finished = false;
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                       if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                     }),
                     &finished);
    gchar* uri = g_filename_to_uri(bare_page.c_str(), nullptr, nullptr);
    webkit_web_view_load_uri(view, uri);
    g_free(uri);
    run_until(main,
              [&] { return finished && gtk_widget_get_height(GTK_WIDGET(view)) == 700 * scale; });
    g_signal_handlers_disconnect_by_data(view, &finished);
    return std::pair{view, w};
  };
  auto [plain, plain_window] = bare_view(1);
  auto [large, large_window] = bare_view(2);
  // Both windows drawn once before anything is timed.
  main.run_until([] { return false; }, runtime::seconds(1));
  std::size_t picture_bytes = 0, snapshot_bytes = 0;
  std::vector<double> captured;
  int picture_width = 0, picture_height = 0;
  auto picture = [&]() -> std::optional<double> {
    const auto t0 = Steady::now();
    std::optional<webkit::CaptureResult> result;
    auto capture = webkit::PageImageCapture::start(
        webkit::PageImageScope{}, preview.web_view(), preview.page(),
        [&](webkit::CaptureResult r) { result.emplace(std::move(r)); });
    run_until(main, [&] { return result.has_value(); });
    if (!result || !*result) return std::nullopt;
    captured.push_back(ms_since(t0));
    const auto png = (*result)->png_data();
    if (!png) return std::nullopt;
    picture_bytes = png->size();
    picture_width = (*result)->width();
    picture_height = (*result)->height();
    return ms_since(t0);
  };
  std::size_t large_bytes = 0;
  auto snapshot = [&](WebKitWebView* view, std::size_t& bytes) -> std::optional<double> {
    const auto t0 = Steady::now();
    GdkTexture* texture = nullptr;
    bool finished = false;
    struct Shot {
      GdkTexture** texture;
      bool* finished;
    } shot{&texture, &finished};
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto* s = static_cast<Shot*>(data);
          *s->texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
          *s->finished = true;
        },
        &shot);
    run_until(main, [&] { return finished; });
    if (!texture) return std::nullopt;
    GBytes* png = gdk_texture_save_to_png_bytes(texture);
    bytes = g_bytes_get_size(png);
    g_bytes_unref(png);
    g_object_unref(texture);
    return ms_since(t0);
  };

  std::vector<double> cold, warm, bare, cli, docx, pandoc, printed, cairo, pictures, snapshots,
      large_snapshots;
  int bare_drawn = 0;
  std::size_t charts_cold = 0, charts_warm = 0;
  for (int round = 0; round < rounds; ++round) {
    const fs::path cache = work / ("cache-" + std::to_string(round));
    fs::create_directories(cache);
    webkit::DiagramRenderer renderer({main, pool, core, context}, cache.string());
    auto t0 = Steady::now();
    if (!studio_export(renderer, exports::ExportFormat::html, charts_cold)) return 1;
    cold.push_back(ms_since(t0));
    t0 = Steady::now();
    if (!studio_export(renderer, exports::ExportFormat::html, charts_warm)) return 1;
    warm.push_back(ms_since(t0));
    bare.push_back(bare_renders(main, pool, core, context, *sources, bare_drawn));
    auto line = timed_run(
        {quarnel, "export", "--format", "html", doc.string(), "-o", (work / "out.html").string()});
    if (!line) return 1;
    cli.push_back(*line);
    std::size_t none = 0;
    t0 = Steady::now();
    if (!studio_export(renderer, exports::ExportFormat::docx, none)) return 1;
    docx.push_back(ms_since(t0));
    auto p = timed_run({"pandoc", doc.string(), "-o", (work / "out.docx").string()});
    if (!p) return 1;
    pandoc.push_back(*p);

    const fs::path to = work / "printed.pdf";
    bool over = false;
    bool failed = false;
    t0 = Steady::now();
    gtk::print_exported_pdf(
        pdf_bytes, "print", nullptr, [&](const std::string&) { failed = true; }, to.string(),
        [&] { over = true; });
    run_until(main, [&] { return over; });
    if (failed || !fs::exists(to)) return 1;
    printed.push_back(ms_since(t0));
    auto c = timed_run({"pdftocairo", "-pdf", print_pdf.string(), (work / "cairo.pdf").string()});
    if (!c) return 1;
    cairo.push_back(*c);

    auto pic = picture();
    auto snap = snapshot(plain, snapshot_bytes);
    auto large_snap = snapshot(large, large_bytes);
    if (!pic || !snap || !large_snap) return 1;
    pictures.push_back(*pic);
    snapshots.push_back(*snap);
    large_snapshots.push_back(*large_snap);
  }
  gtk_window_destroy(large_window);
  gtk_window_destroy(plain_window);
  gtk_window_destroy(preview_window);
  std::printf("charts drawn: studio %zu (warm %zu), bare page %d of 20\n", charts_cold, charts_warm,
              bare_drawn);
  std::printf(
      "medians of %d: studio html cold %.1f ms, warm %.1f ms; bare renders %.1f ms, "
      "quarnel export %.1f ms; studio docx %.1f ms, pandoc %.1f ms\n",
      rounds, median(cold), median(warm), median(bare), median(cli), median(docx), median(pandoc));
  std::printf("html with 20 charts / quarnel export plus bare renders = %.3f\n",
              median(cold) / (median(cli) + median(bare)));
  std::printf("html with the charts cached / quarnel export = %.3f\n", median(warm) / median(cli));
  std::printf("docx / pandoc = %.3f\n", median(docx) / median(pandoc));
  std::printf("printing %d pages to a file %.1f ms, pdftocairo -pdf %.1f ms\n", pages,
              median(printed), median(cairo));
  std::printf("print to file / pdftocairo = %.3f\n", median(printed) / median(cairo));
  std::printf("visible page %d x %d, %zu bytes of PNG, %.1f ms; bare snapshot %zu bytes, %.1f ms\n",
              picture_width, picture_height, picture_bytes, median(pictures), snapshot_bytes,
              median(snapshots));
  std::printf("for information: the picture taken in %.1f ms, the rest its PNG\n",
              median(captured));
  std::printf("bare snapshot at the picture's size %zu bytes, %.1f ms\n", large_bytes,
              median(large_snapshots));
  std::printf("visible page picture / bare snapshot and PNG at its size = %.3f\n",
              median(pictures) / median(large_snapshots));
  std::printf("for information: visible page picture / bare snapshot of the window = %.3f\n",
              median(pictures) / median(snapshots));
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return 0;
}
