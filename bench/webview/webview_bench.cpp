// The preview web view against a bare web view, in one process and one run, alternating:
//   (1) from a new view to the first apply of a 100 KB rendered document in the page,
//       against a bare WebKitWebView loading that HTML as a static file;
//   (2) a 10 MiB image loaded by the preview page through "/fs", against the same image by
//       file:// in a bare page (a new link to the file each time, so no cache answers). Both
//       pages are idle and hold no document. Right after a first apply the page's process
//       is still at work on the document for a second or so, and a scheme answer reaches it
//       as pieces of at most 3.5 KiB (2,894 for this image) that wait behind that work,
//       while file:// arrives in a few large ones; that figure is printed too, for
//       information.
// Prints medians and the two ratios. Run on a display, for instance:
//   xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- quarnel-webview-bench [RUNS]

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>
#include <zlib.h>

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
#include "quarnel/app/executor.hpp"
#include "quarnel/app/page_value.hpp"
#include "quarnel/app/preview_coordinator.hpp"
#include "quarnel/app/preview_web_view.hpp"
#include "quarnel/app/real_core.hpp"
#include "preview_port.hpp"

namespace fs = std::filesystem;
using namespace quarnel::app;
using Steady = std::chrono::steady_clock;

namespace {

bool run_until(runtime::MainLoopExecutor& main, const std::function<bool()>& done,
               double secs = 120) {
  return main.run_until(done, quarnel::app::runtime::seconds(secs));
}

// Runs `body` as an async function in the page and gives its number result.
std::optional<double> eval_number(runtime::MainLoopExecutor& main, WebKitWebView* view,
                                  const std::string& body) {
  struct Result {
    bool finished = false;
    std::optional<double> value;
  };
  auto* result = new Result;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            res, &error);
        r->finished = true;
        if (error) {
          std::fprintf(stderr, "script failed: %s\n", error->message);
          g_error_free(error);
        }
        if (v && jsc_value_is_number(v)) r->value = jsc_value_to_double(v);
        if (v) g_object_unref(v);
      },
      result);
  run_until(main, [&] { return result->finished; });
  auto value = result->value;
  if (result->finished) delete result;  // else the late callback still needs it
  return value;
}

std::string file_uri(const fs::path& p) {
  gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

void put32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xff);
}

void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// An RGB PNG of just under 10 MiB: the rows stored uncompressed, so its size is its pixels.
std::string big_png() {
  const std::uint32_t w = 1800, h = 1920;
  std::string raw;
  raw.reserve(std::size_t(h) * (1 + w * 3));
  for (std::uint32_t y = 0; y < h; ++y) {
    raw += '\0';
    for (std::uint32_t x = 0; x < w; ++x) {
      raw += static_cast<char>(x * 7 + y);
      raw += static_cast<char>(y * 3);
      raw += static_cast<char>(x ^ y);
    }
  }
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 0);
  packed.resize(size);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put32(header, w);
  put32(header, h);
  header += std::string("\x08\x02\x00\x00\x00", 5);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double ms_since(Steady::time_point t) {
  return std::chrono::duration<double, std::milli>(Steady::now() - t).count();
}

const char* kImageScript =
    "return await new Promise((done) => { const t = performance.now(); const img = new Image();"
    " img.onload = () => done(performance.now() - t); img.onerror = () => done(-1); img.src = src; });";

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  gtk_init();
  runtime::MainLoopExecutor main;
  runtime::BackgroundPool pool{4};
  webkit::PreviewWebContext context;
  core_bindings::RealCore core;

  char pattern[] = "/tmp/quarnel-webview-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path work = fs::canonical(pattern);

  std::string markdown = "# Bench document\n\n";
  for (int n = 1; markdown.size() < 100 * 1024; ++n)
    markdown +=
        "## Section " + std::to_string(n) + "\n\n" +
        "Quarnel reads documents as they are written, with *emphasis*, `code` and [links](#x). " +
        "Quarnel reads documents as they are written.\n\n- one item\n- another item\n\n";
  const fs::path doc = work / "bench.md";
  write(doc, markdown);
  auto rendered = core.render(markdown, doc.string());
  if (!rendered) {
    std::fprintf(stderr, "the core could not render the document\n");
    return 1;
  }
  const std::string html = rendered->html;
  const fs::path page = work / "bench.html";
  write(page, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + html +
                  "</body></html>");
  const fs::path empty = work / "empty.html";
  write(empty, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body></body></html>");
  const fs::path image = work / "image.png";
  write(image, big_png());

  webkit::PreviewEnvironment env(context, main, pool);
  env.extensions.image = {"png"};
  env.granted_folders = [work] {
    return std::vector<files::Url>{files::Url::directory(work.string())};
  };

  auto bare_load = [&](const std::string& uri) {
    auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
    bool finished = false;
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                       if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                     }),
                     &finished);
    webkit_web_view_load_uri(view, uri.c_str());
    run_until(main, [&] { return finished; });
    return view;
  };
  auto preview_apply = [&](bench::PreviewPort& port) {
    auto view = std::make_unique<webkit::PreviewWebView>(env, port);
    view->update(html, {}, std::nullopt, std::nullopt);
    run_until(main, [&] { return port.applied > 0; });
    return view;
  };

  // Both kinds of web process started once before anything is timed.
  {
    bench::PreviewPort warm;
    warm.path = doc.string();
    auto v = preview_apply(warm);
    g_object_unref(bare_load(file_uri(page)));
  }
  // The preview page that takes the images: loaded, no document.
  bench::PreviewPort image_port;
  image_port.path = doc.string();
  webkit::PreviewWebView image_view(env, image_port);
  run_until(main, [&] { return image_port.loaded; });

  // Loads the image at `src` in `view`'s page; nothing when it fails.
  auto time_image = [&](WebKitWebView* view, const std::string& src) -> std::optional<double> {
    auto ms = eval_number(
        main, view, "const src = " + page_bridge::PageValue(src).dump() + "; " + kImageScript);
    if (!ms || *ms < 0) return std::nullopt;
    return ms;
  };
  // A new name for the same bytes each time: nothing is answered from a cache.
  int copies = 0;
  auto image_copy = [&] {
    const fs::path copy = work / ("copy-" + std::to_string(copies++) + ".png");
    fs::create_hard_link(image, copy);
    return copy;
  };

  std::vector<double> applies, loads, by_fs, by_file, by_fs_after_apply;
  for (int i = 0; i < runs; ++i) {
    if (auto ms = time_image(image_view.web_view(), "qnv-preview://app/fs" + image_copy().string()))
      by_fs.push_back(*ms);
    auto* bare = bare_load(file_uri(empty));
    if (auto ms = time_image(bare, file_uri(image_copy()))) by_file.push_back(*ms);
    g_object_unref(bare);

    auto t = Steady::now();
    g_object_unref(bare_load(file_uri(page)));
    loads.push_back(ms_since(t));

    bench::PreviewPort port;
    port.path = doc.string();
    t = Steady::now();
    auto view = preview_apply(port);
    applies.push_back(ms_since(t));
    if (auto ms = time_image(view->web_view(), "qnv-preview://app/fs" + image_copy().string()))
      by_fs_after_apply.push_back(*ms);
  }
  fs::remove_all(work);

  const double apply = median(applies), load = median(loads), fs_ms = median(by_fs),
               file_ms = median(by_file);
  std::printf("document %zu bytes of HTML, image %d runs\n", html.size(), runs);
  std::printf("first apply %.1f ms, bare load %.1f ms (medians of %d)\n", apply, load, runs);
  std::printf("first apply / bare load = %.2f\n", load > 0 ? apply / load : 0.0);
  if (by_fs.size() != std::size_t(runs) || by_file.size() != std::size_t(runs) ||
      by_fs_after_apply.size() != std::size_t(runs)) {
    std::printf("image loads failed: %zu by /fs, %zu by /fs after an apply, %zu by file:// of %d\n",
                by_fs.size(), by_fs_after_apply.size(), by_file.size(), runs);
    return 1;
  }
  std::printf("image by /fs %.1f ms, by file:// %.1f ms (medians of %d)\n", fs_ms, file_ms, runs);
  std::printf("fs image / file image = %.2f\n", file_ms > 0 ? fs_ms / file_ms : 0.0);
  const double after = median(by_fs_after_apply);
  std::printf("for information: by /fs right after the first apply %.1f ms, %.2f of file://\n",
              after, file_ms > 0 ? after / file_ms : 0.0);
  return 0;
}
