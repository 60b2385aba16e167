// The previewer's windows. The page is the core's standalone HTML export of the text, shown
// in a sealed web view: no script runs, nothing is fetched, and links leave for the browser.

#include "quick_preview.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "core_bindings.hpp"
#include "platform_gtk.hpp"
#include "quarnel/app/sealed_web_view.hpp"

namespace quarnel::app::studio {

namespace {

namespace b = quarnel::app::bindings;

// The launch benchmark's moments, on the monotonic clock its driver reads.
bool perf_exit = false;

// Flushed at once, because output to a pipe is buffered and the reader would otherwise see the
// mark late.
void print_mark(const char* name) {
  std::printf("%s-monotonic-us %lld\n", name, static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stdout);
}

// One heap object per window, handed as a raw pointer to the signal and view handlers. The
// window's destroy handler deletes it, so code that calls gtk_window_destroy must not use it
// afterwards.
struct PreviewWindow {
  GtkWindow* window = nullptr;
  std::string path;
  std::unique_ptr<webkit::SealedWebView> view;
  // Shared with the loader so that it outlives this struct. The destroy handler sets it to false,
  // and a late delivery reads it before following its preview pointer. Both happen on the main
  // thread, so a plain bool is enough.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// Documents are read and rendered on threads of their own while their windows come up; the
// program waits for them before it ends.
std::vector<std::thread>& loaders() {
  // Used on the main thread only: windows add to it, and run_quick_preview joins its threads after
  // the main loop. Finished threads stay listed until then.
  static std::vector<std::thread> threads;
  return threads;
}

// The text of the document, or the core's message of why it cannot be read.
struct Loaded {
  // Set only for a page that is not empty; show_loaded picks between page and message by it.
  std::optional<std::string> html;
  std::string title;
  std::string message;
};

// Runs on a loader thread, so it touches no widget and returns plain values. The title begins as
// the file name, or the whole path where there is no file name, as in "/docs/". If reading fails,
// that title stays: /docs/a.md gives a window titled a.md with the message in it.
Loaded load(const std::string& path) {
  Loaded out;
  const std::string name = std::filesystem::path(path).filename().string();
  out.title = name.empty() ? path : name;
  auto text = b::read_document_text(path);
  if (!text) {
    // The error is a variant: the core's own error type has user_message, and the other kinds go
    // through failure_message.
    const auto* error = std::get_if<b::QuarnelStudioError>(&text.error());
    out.message = error ? b::user_message(*error) : b::failure_message(text.error());
    // Also for whoever started the program from a terminal.
    g_printerr("quarnel-preview: %s: %s\n", path.c_str(), out.message.c_str());
    return out;
  }
  out.title = b::document_title(*text, out.title);
  // A failed export and an empty page end alike, with html unset and the fixed message.
  auto page = b::quick_look_html(*text, path);
  if (page && !page->empty())
    out.html = std::move(*page);
  else
    out.message = "The document could not be shown.";
  return out;
}

// The message is set as plain text, so characters such as < or & in it show as they are; only the
// fixed heading is parsed as markup. The caller's container takes over the returned box.
GtkWidget* message_view(const std::string& message) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_start(box, 24);
  gtk_widget_set_margin_end(box, 24);
  GtkWidget* heading = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(heading), "<big><b>The document cannot be shown</b></big>");
  GtkWidget* detail = gtk_label_new(message.c_str());
  gtk_label_set_wrap(GTK_LABEL(detail), TRUE);
  gtk_label_set_justify(GTK_LABEL(detail), GTK_JUSTIFY_CENTER);
  gtk_widget_add_css_class(detail, "dim-label");
  gtk_box_append(GTK_BOX(box), heading);
  gtk_box_append(GTK_BOX(box), detail);
  return box;
}

gboolean on_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
  auto* preview = static_cast<PreviewWindow*>(data);
  const bool ctrl = (state & GDK_CONTROL_MASK) != 0;
  // W is matched in both cases because Shift or Caps Lock changes the key value.
  if (keyval == GDK_KEY_space || keyval == GDK_KEY_Escape ||
      (ctrl && (keyval == GDK_KEY_w || keyval == GDK_KEY_W))) {
    gtk_window_destroy(preview->window);
    // TRUE stops the key here, so the page does not get it as well; the preview may already be
    // deleted at this point.
    return TRUE;
  }
  return FALSE;
}

void open_in_studio(GtkButton*, gpointer data) {
  auto* preview = static_cast<PreviewWindow*>(data);
  std::error_code ec;
  // Made absolute so that the name does not depend on the working directory: a.md opened from
  // /home/docs becomes /home/docs/a.md. If that fails, the path goes as it was given.
  std::string file = std::filesystem::absolute(preview->path, ec).string();
  if (ec) file = preview->path;
  const char* argv[] = {"quarnel-studio", file.c_str(), nullptr};
  GError* error = nullptr;
  // The arguments are passed as an array without a shell, so spaces in the path need no quoting.
  // If the start fails, the function returns early and the preview stays open.
  if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                     nullptr, nullptr, &error)) {
    g_printerr("quarnel-preview: cannot start Quarnel Studio: %s\n",
               error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return;
  }
  // The document is in the application now.
  gtk_window_destroy(preview->window);
}

// The document's page, or why there is none, put in its window on the main thread.
void show_loaded(PreviewWindow* preview, Loaded loaded) {
  gtk_window_set_title(preview->window, loaded.title.c_str());
  if (loaded.html)
    preview->view->show_html(std::move(*loaded.html));
  else
    gtk_window_set_child(preview->window, message_view(loaded.message));
}

}  // namespace

// Call it on the main thread. The window comes up at once with the file name as its title, and the
// page follows when the loader's result arrives through the main loop.
void open_quick_preview(GtkApplication* app, const std::string& path) {
  // Owned by the window from here on: the destroy handler below deletes it.
  auto* preview = new PreviewWindow{};
  preview->path = path;

  GtkWidget* window = gtk_application_window_new(app);
  preview->window = GTK_WINDOW(window);
  const std::string name = std::filesystem::path(path).filename().string();
  gtk_window_set_title(preview->window, name.empty() ? path.c_str() : name.c_str());
  gtk_window_set_default_size(preview->window, 760, 880);

  GtkWidget* header = gtk_header_bar_new();
  GtkWidget* open = gtk_button_new_with_label("Open in Quarnel Studio");
  g_signal_connect(open, "clicked", G_CALLBACK(open_in_studio), preview);
  gtk_header_bar_pack_end(GTK_HEADER_BAR(header), open);
  gtk_window_set_titlebar(preview->window, header);

  GtkWindow* parent = preview->window;
  preview->view = std::make_unique<webkit::SealedWebView>(webkit::SealedWebView::Handlers{
      .web_link = [parent](const std::string& uri) { open_external_uri(parent, uri); },
      .failed =
          [preview](const std::string& message) {
            gtk_window_set_child(preview->window, message_view(message));
          },
      .loaded =
          [app] {
            // Does nothing in a normal run. In a benchmark run the first page to load ends the
            // whole application, even with other windows open.
            if (!perf_exit) return;
            print_mark("painted");
            g_application_quit(G_APPLICATION(app));
          },
  });
  gtk_window_set_child(preview->window, preview->view->widget());

  // Before the page sees them: Space would scroll it.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), preview);
  gtk_widget_add_controller(window, keys);

  if (perf_exit)
    g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget*, gpointer) { print_mark("mapped"); }),
                     nullptr);
  // The one place where a PreviewWindow is freed. The flag goes down first, and the loader's own
  // share of it keeps the bool alive after the delete.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* gone = static_cast<PreviewWindow*>(data);
                     *gone->alive = false;
                     delete gone;
                   }),
                   preview);
  gtk_window_present(preview->window);

  struct Delivery {
    // May point to a deleted window by the time of delivery, so it is followed only after alive
    // has been checked.
    PreviewWindow* preview;
    std::shared_ptr<bool> alive;
    Loaded loaded;
  };
  // The thread gets copies of the path and the flag, and passes the preview pointer on without
  // following it.
  loaders().emplace_back([preview, alive = preview->alive, path] {
    auto* delivery = new Delivery{preview, alive, load(path)};
    // An idle callback may be queued from another thread but runs in the main loop, where GTK may
    // be called. The destroy handler runs there too, so the window cannot go away between the
    // check of alive and its use.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          // Takes ownership before the check, so the result is freed even when its window has
          // closed.
          std::unique_ptr<Delivery> d(static_cast<Delivery*>(data));
          if (*d->alive) show_loaded(d->preview, std::move(d->loaded));
          return G_SOURCE_REMOVE;
        },
        delivery, nullptr);
  });
}

void choose_and_preview(GtkApplication* app) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      "Preview a Document", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Preview", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
  GtkFileFilter* documents = gtk_file_filter_new();
  gtk_file_filter_set_name(documents, "Markdown and AsciiDoc");
  for (const char* type : {"text/markdown", "text/x-markdown", "text/asciidoc"})
    gtk_file_filter_add_mime_type(documents, type);
  for (const char* pattern : {"*.md", "*.markdown", "*.adoc", "*.asciidoc"})
    gtk_file_filter_add_pattern(documents, pattern);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), documents);
  g_object_unref(documents);
  // No window is open yet, and without this hold the application would end while the chooser is
  // up. The response handler releases it last, after the preview windows exist; on cancel, that
  // release lets the program finish.
  g_application_hold(G_APPLICATION(app));
  g_signal_connect(chooser, "response",
                   G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                     auto* application = static_cast<GtkApplication*>(data);
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
                       for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                         // The list model returns a new reference for each item, which is dropped
                         // at the end of the loop body.
                         GFile* file = G_FILE(g_list_model_get_item(files, i));
                         // A chosen file without a local path gives null and gets no window.
                         if (char* path = g_file_get_path(file)) {
                           open_quick_preview(application, path);
                           g_free(path);
                         }
                         g_object_unref(file);
                       }
                       g_object_unref(files);
                     }
                     // Drops the reference from gtk_file_chooser_native_new; no parent window owns
                     // the chooser.
                     g_object_unref(dialog);
                     g_application_release(G_APPLICATION(application));
                   }),
                   app);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

int run_quick_preview(int argc, char** argv) {
  // Taken out before GApplication reads the rest.
  int kept = 1;
  // Compacts argv in place: for the program name, the flag and a.md, kept ends as 2 and argv[1] is
  // a.md. Since kept never passes i, no argument is overwritten before it is read.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--perf-exit-after-first-paint")
      perf_exit = true;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  // kept is at most the old argc, so this slot exists, and the shortened array stays
  // null-terminated.
  argv[argc] = nullptr;
  // HANDLES_OPEN sends file arguments to "open", while a start without them goes to "activate".
  // NON_UNIQUE lets each process show its own windows instead of handing its files to one already
  // running.
  GtkApplication* app = gtk_application_new(
      kPreviewAppId,
      static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_NON_UNIQUE));
  g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication* a, gpointer) {
                     choose_and_preview(GTK_APPLICATION(a));
                   }),
                   nullptr);
  g_signal_connect(
      app, "open",
      G_CALLBACK(+[](GApplication* a, GFile** files, int count, const char*, gpointer) {
        for (int i = 0; i < count; ++i) {
          char* path = g_file_get_path(files[i]);
          // A file without a local path goes on under its URI. Both strings are owned here, so one
          // g_free covers either.
          char* shown = path ? path : g_file_get_uri(files[i]);
          open_quick_preview(GTK_APPLICATION(a), shown);
          g_free(shown);
        }
      }),
      nullptr);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  // A std::thread destroyed while still joinable terminates the program. A document still loading
  // therefore delays the exit until it is done.
  for (auto& t : loaders()) t.join();
  g_object_unref(app);
  return status;
}

}  // namespace quarnel::app::studio
