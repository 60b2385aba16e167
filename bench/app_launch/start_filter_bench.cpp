// A keystroke in the Start window's filter over 500 rows, against a bare GtkFilterListModel of
// the same rows under a list view: each text of a fixed sequence is put in the field, and the
// time runs until the window's next frame has been painted. The two windows take turns, a
// round each, on the X server the program is started under.
//
//     quarnel-start-filter-bench [ROUNDS]

#include <adwaita.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/start_window.hpp"
#include "quarnel/app/start_window_model.hpp"

namespace {

using namespace quarnel::app;

// Together the 500 rows that both windows hold.
constexpr int kFolders = 100;
constexpr int kDocuments = 400;

// Broad and narrow texts in turn, as a reader types, corrects and clears.
const std::vector<std::string> kTexts = {"p", "pr", "pro", "proj",    "project-1", "project-12",
                                         "",  "n",  "no",  "notes-3", "notes-33",  "notes-3",
                                         "",  "e",  "",    "readme",  "",          "x"};

std::string folder_path(int i) { return "/srv/work/project-" + std::to_string(i) + "/"; }
// The remainder spreads the documents evenly, four to a folder: document 250 becomes
// /srv/work/project-50/notes-250.md.
std::string document_path(int i) {
  return "/srv/work/project-" + std::to_string(i % kFolders) + "/notes-" + std::to_string(i) +
         ".md";
}

// One window under test. `times` grows over all its rounds, so the median is taken over every
// keystroke and not per round.
struct Timed {
  GtkWindow* window = nullptr;
  GtkEditable* field = nullptr;
  std::vector<double> times;  // ms
};

// Sets each text in turn, waiting for the painted frame after it, then calls `done`.
struct Runner {
  // Set by the bench before each round; `next` returns to 0 by itself when a round ends, which
  // lets the same Runner serve both windows.
  Timed* target = nullptr;
  std::size_t next = 0;
  gint64 started = 0;
  gulong handler = 0;
  std::function<void()> done;

  void step() {
    if (next == kTexts.size()) {
      next = 0;
      // `done` starts the next round, which assigns a new function to this same member. Calling a
      // copy keeps the running function alive while its original is replaced.
      auto finished = done;
      finished();
      return;
    }
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(target->window));
    // Connected before the text is set, so the frame that the change causes cannot be missed. The
    // id is kept in the member because the callback needs it to disconnect itself.
    handler =
        g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, gpointer self) {
                           auto* r = static_cast<Runner*>(self);
                           const gint64 now = g_get_monotonic_time();
                           // Microseconds to milliseconds: 16700 becomes 16.7.
                           r->target->times.push_back((now - r->started) / 1000.0);
                           // The signal comes with every frame. Without this, later frames would
                           // add times for a keystroke already measured.
                           g_signal_handler_disconnect(c, r->handler);
                           // Settle before the next keystroke, as a typist would.
                           g_timeout_add(
                               30,
                               +[](gpointer s) -> gboolean {
                                 static_cast<Runner*>(s)->step();
                                 return G_SOURCE_REMOVE;
                               },
                               r);
                         }),
                         this);
    // Taken just before the text is set, so the time includes the filtering that the change sets
    // off as well as layout and paint.
    started = g_get_monotonic_time();
    gtk_editable_set_text(target->field, kTexts[next++].c_str());
    // Asks for a redraw even when the new text alters nothing else on screen, so that a frame
    // follows and the run does not stall.
    gtk_widget_queue_draw(GTK_WIDGET(target->window));
  }
};

// Depth-first search through the widget tree, returning the first entry found or null when there
// is none. It gets at the Start window's field without that window having to expose it.
GtkWidget* find_entry(GtkWidget* widget) {
  if (GTK_IS_ENTRY(widget)) return widget;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = find_entry(c)) return found;
  return nullptr;
}

// The bare list: two labels a row, as the Start window shows them, filtered by substring.
GtkWindow* bare_window(GtkApplication* app, GtkEditable** field) {
  GtkStringList* strings = gtk_string_list_new(nullptr);
  for (int i = 0; i < kFolders; ++i)
    gtk_string_list_append(strings, ("project-" + std::to_string(i)).c_str());
  for (int i = 0; i < kDocuments; ++i)
    gtk_string_list_append(strings, ("notes-" + std::to_string(i) + ".md").c_str());
  GtkExpression* expression =
      gtk_property_expression_new(GTK_TYPE_STRING_OBJECT, nullptr, "string");
  GtkStringFilter* filter = gtk_string_filter_new(expression);
  // Substring matching sets how many rows a text leaves: "project-1" keeps 11 (project-1 and
  // project-10 to project-19), "notes-3" keeps 111, and "x" none.
  gtk_string_filter_set_match_mode(filter, GTK_STRING_FILTER_MATCH_MODE_SUBSTRING);
  gtk_string_filter_set_ignore_case(filter, TRUE);
  // The list model takes over the reference passed to it. The extra one keeps the filter valid for
  // the entry's "changed" handler, which uses the plain pointer.
  GtkFilterListModel* filtered =
      gtk_filter_list_model_new(G_LIST_MODEL(strings), GTK_FILTER(g_object_ref(filter)));
  GtkSingleSelection* selection = gtk_single_selection_new(G_LIST_MODEL(filtered));
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  // Setup builds a row's widgets and bind fills in their texts, so rows can be reused as the list
  // changes. Bind finds the labels by position, so the order of the appends here must match it.
  g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item) {
                     GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
                     gtk_box_append(GTK_BOX(box),
                                    gtk_image_new_from_icon_name("text-x-generic-symbolic"));
                     GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
                     gtk_box_append(GTK_BOX(lines), gtk_label_new(""));
                     GtkWidget* detail = gtk_label_new("");
                     gtk_widget_add_css_class(detail, "caption");
                     gtk_box_append(GTK_BOX(lines), detail);
                     gtk_box_append(GTK_BOX(box), lines);
                     gtk_list_item_set_child(item, box);
                   }),
                   nullptr);
  g_signal_connect(
      factory, "bind", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item) {
        const char* text =
            gtk_string_object_get_string(GTK_STRING_OBJECT(gtk_list_item_get_item(item)));
        // The column of labels is the last child of the row, after the icon; within it the first
        // label is the name and the last the detail.
        GtkWidget* lines = gtk_widget_get_last_child(gtk_list_item_get_child(item));
        gtk_label_set_text(GTK_LABEL(gtk_widget_get_first_child(lines)), text);
        const std::string detail = std::string("~/work/") + text;
        gtk_label_set_text(GTK_LABEL(gtk_widget_get_last_child(lines)), detail.c_str());
      }),
      nullptr);
  GtkWidget* list = gtk_list_view_new(GTK_SELECTION_MODEL(selection), factory);
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list);
  gtk_widget_set_vexpand(scroller, TRUE);
  GtkWidget* entry = gtk_entry_new();
  g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEditable* e, gpointer f) {
                     gtk_string_filter_set_search(GTK_STRING_FILTER(f), gtk_editable_get_text(e));
                   }),
                   filter);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_size_request(column, 560, 520);
  gtk_box_append(GTK_BOX(column), entry);
  gtk_box_append(GTK_BOX(column), scroller);
  GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(root), adw_header_bar_new());
  gtk_box_append(GTK_BOX(root), column);
  GtkWidget* window = adw_application_window_new(app);
  // With the size request above, this keeps the window from being resized, so its area stays alike
  // from one keystroke to the next.
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  adw_application_window_set_content(ADW_APPLICATION_WINDOW(window), root);
  *field = GTK_EDITABLE(entry);
  return GTK_WINDOW(window);
}

// Takes a copy, so sorting leaves the caller's times in order. An even count averages the middle
// two: for 90 values, those at indices 44 and 45. An empty list gives 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Bench {
  int rounds = 5;
  int round = 0;
  std::unique_ptr<runtime::MainLoopExecutor> main;
  std::filesystem::path root;
  std::unique_ptr<settings::DefaultsStore> defaults;
  std::unique_ptr<gtk::StartWindow> start;
  Timed ours, bare;
  Runner runner;
  GtkApplication* app = nullptr;

  void activate() {
    main = std::make_unique<runtime::MainLoopExecutor>();
    // A folder named after the process id keeps concurrent runs apart and lets finish remove
    // everything at once.
    root = std::filesystem::temp_directory_path() /
           ("quarnel-filter-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    defaults = std::make_unique<settings::DefaultsStore>(root / "defaults.json", *main);
    shell::StartWindowModel::Sources sources;
    sources.recent_folders = [] {
      std::vector<files::Url> out;
      for (int i = 0; i < kFolders; ++i) out.push_back(files::Url::directory(folder_path(i)));
      return out;
    };
    sources.documents = [] {
      std::vector<files::Url> out;
      for (int i = 0; i < kDocuments; ++i) out.push_back(files::Url::file(document_path(i)));
      return out;
    };
    // The paths are invented, so each is reported as existing without a look at the disk.
    sources.exists = [](const files::Url&) -> std::optional<bool> { return true; };
    sources.remove_folder = [](const files::Url&) {};
    auto model = std::make_unique<shell::StartWindowModel>(
        std::move(sources), shell::StartWindowModel::Actions{}, *defaults);
    start = std::make_unique<gtk::StartWindow>(app, std::move(model), [] {});
    start->present();
    ours.window = start->gtk_window();
    ours.field = GTK_EDITABLE(find_entry(GTK_WIDGET(ours.window)));
    GtkEditable* field = nullptr;
    bare.window = bare_window(app, &field);
    bare.field = field;
    gtk_window_present(bare.window);
    // Keeps the application running until finish releases it, independent of which windows are
    // open.
    g_application_hold(G_APPLICATION(app));
    // Both windows on screen and settled before the first keystroke.
    g_timeout_add(
        500,
        +[](gpointer self) -> gboolean {
          static_cast<Bench*>(self)->next_round();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void next_round() {
    // Each window gets `rounds` turns: with 5 that is 10 turns, even ones for the Start window and
    // odd ones for the bare list. Alternating spreads any drift in the machine's load over both.
    if (round == 2 * rounds) return finish();
    runner.target = round % 2 == 0 ? &ours : &bare;
    ++round;
    runner.done = [this] { next_round(); };
    runner.step();
  }

  void finish() {
    const double a = median(ours.times), b = median(bare.times);
    std::printf(
        "filter keystroke over %d rows, median of %zu: start window %.2f ms, bare filter "
        "list model %.2f ms\n",
        kFolders + kDocuments, ours.times.size(), a, b);
    // Above 1 the Start window is the slower of the two. A zero median for the bare list prints
    // 0.00 instead of dividing by it.
    std::printf("start window filter keystroke / bare filter list model: %.2fx\n",
                b > 0 ? a / b : 0.0);
    std::fflush(stdout);
    // The window goes before the defaults store, because its model was built on a reference to
    // that store.
    start.reset();
    gtk_window_destroy(bare.window);
    defaults.reset();
    std::error_code ec;
    // The error code overload reports a failure through `ec` instead of throwing, so a leftover
    // folder does not keep the release below from running.
    std::filesystem::remove_all(root, ec);
    g_application_release(G_APPLICATION(app));
  }
};

}  // namespace

int main(int argc, char** argv) {
  Bench bench;
  // atoi gives 0 for text that is not a number, and the lower bound turns that, or a negative
  // count, into one round.
  if (argc > 1) bench.rounds = std::max(1, std::atoi(argv[1]));
  adw_init();
  bench.app = GTK_APPLICATION(
      adw_application_new("studio.quarnel.StartFilterBench", G_APPLICATION_NON_UNIQUE));
  g_signal_connect(bench.app, "activate", G_CALLBACK(+[](GtkApplication*, gpointer self) {
                     static_cast<Bench*>(self)->activate();
                   }),
                   &bench);
  // Only the program name is passed on. GApplication would otherwise take the rounds argument for
  // a file to open.
  char* args[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(bench.app), 1, args);
  g_object_unref(bench.app);
  return status;
}
