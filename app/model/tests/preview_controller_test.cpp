#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/fake_page.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/stub_core.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
namespace fs = std::filesystem;
namespace key = quarnel::app::settings::defaults::key;
using M = page_bridge::PageMethod;
using Names = std::vector<std::string>;

namespace {

// Themes live in a plain map that tests fill directly. Filling it notifies nobody, so a test that
// wants the controller to look again emits changed itself or writes a live setting.
class FakeThemes final : public ThemeCatalog {
 public:
  std::map<std::string, core_api::ThemeSummary> themes;
  std::optional<core_api::ThemeSummary> summary(const std::string& id) const override {
    auto it = themes.find(id);
    if (it == themes.end()) return std::nullopt;
    return it->second;
  }
  bool contains(const std::string& id) const override { return themes.contains(id); }
  std::optional<std::string> css(const std::string& id) const override {
    if (!themes.contains(id)) return std::nullopt;
    // The text is built from the id, so an assertion can tell whose css was sent: "sepia" gives
    // "body{--sepia:1}".
    return "body{--" + id + ":1}";
  }
};

// Reports no system accent, so the accent colours the controller sends do not depend on the
// machine running the tests. Its change signals are emitted by hand.
class FakeDesktop final : public PreviewDesktop {
 public:
  settings::NoSystemAccent accent;
  const settings::SystemAppearance& appearance() const override { return accent; }
};

// Logs clipboard writes and editor openings as prefixed strings in one list, so both content and
// order can be compared. The other services do nothing and leave no entry. A test installs it by
// pointer and must install nullptr before this object goes out of scope.
class RecordingPlatform final : public page_bridge::PlatformServices {
 public:
  std::vector<std::string> log;
  void register_document(const files::Url&, page_bridge::PreviewHandle&) override {}
  void unregister_document(page_bridge::PreviewHandle&) override {}
  void show(const files::DocumentPlace&, const files::DocumentPlace*) override {}
  void bring_to_front(page_bridge::PreviewHandle&) override {}
  void fail() override {}
  std::set<std::string> installed_font_family_names() override { return {}; }
  bool can_load_font_family(const std::string&) override { return false; }
  std::vector<page_bridge::InstalledFontFamily> installed_font_families() override { return {}; }
  void set_string(const std::string& t) override { log.push_back("string:" + t); }
  void set_html(const std::string& h, const std::string& p) override {
    log.push_back("html:" + h + "|" + p);
  }
  void set_image(const std::string& png, page_bridge::PointSize) override {
    log.push_back("image:" + png);
  }
  void open(const files::Url&) override {}
  void open_file(const files::Url&) override {}
  void reveal(const std::vector<files::Url>&) override {}
  void open_in_editor(const files::Url& f, std::int64_t line) override {
    log.push_back("editor:" + f.path() + ":" + std::to_string(line));
  }
};

// Logs each request as text: from 3 through 4 becomes "start 3-4", and a missing end becomes
// "start 3-end". Starting and stopping do not touch the reading flag; a test sets it to choose
// what is_reading answers.
struct Reader final : PreviewReader {
  std::vector<std::string> log;
  void start(DocumentSession&, std::uint64_t from, std::optional<std::uint64_t> through) override {
    log.push_back("start " + std::to_string(from) + "-" +
                  (through ? std::to_string(*through) : "end"));
  }
  void stop() override { log.push_back("stop"); }
  bool reading = false;
  bool is_reading(const page_bridge::PreviewHandle&) const override { return reading; }
};

// Owns everything a controller is built from. It is usable on its own as well as through the
// fixture, which lets table-driven tests build a fresh one for each case.
struct Rig {
  fs::path dir;
  runtime::ManualExecutor main;
  std::unique_ptr<settings::DefaultsStore> defaults;
  core_api::FakeCore core;
  FakeThemes themes;
  FakeDesktop desktop;
  std::shared_ptr<page_bridge::FakePage> view = std::make_shared<page_bridge::FakePage>();
  std::unique_ptr<PreviewController> c;

  Rig() {
    // The process id separates parallel test processes and the counter separates rigs within one
    // process. Both matter, because some tests create further rigs while the fixture's own is
    // still alive.
    static std::atomic<int> n{0};
    dir = fs::temp_directory_path() /
          ("qnv-preview-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    defaults = std::make_unique<settings::DefaultsStore>(dir / "defaults.json", main);
  }
  ~Rig() {
    // The controller was given the store, so it goes first, then the store, and last the directory
    // that holds the store's file.
    c.reset();
    defaults.reset();
    fs::remove_all(dir);
  }
  // Builds a controller on the current settings and keeps it in c. Calling it again replaces the
  // old one, and references returned earlier are then dangling.
  PreviewController& make() {
    c = std::make_unique<PreviewController>(
        PreviewController::Services{main, *defaults, core, themes, desktop});
    return *c;
  }
  // Brings the controller to the state after a first page load, then clears the recorded calls so
  // that methods() shows just what the test itself causes.
  PreviewController& loaded() {
    make().attach(view);
    c->page_did_load();
    view->clear_calls();
    return *c;
  }
  Names methods() const { return view->methods(); }
};

struct preview_state : testing::Test, Rig {};

// Pins the exact order of the load sequence. The plain load has twelve calls; with every option
// on, five more join at fixed places, two of them ahead of setAccent. Adding a group to the load
// means updating both lists.
TEST_F(preview_state, PageDidLoadSendsEverythingInOrderAndAgainOnReload) {
  make().attach(view);
  c->page_did_load();
  const Names plain = {"setAccent",      "setTheme",        "setPillShown", "setChangeHold",
                       "setCodeOptions", "setTableOptions", "setDisplay",   "setReading",
                       "setKeymap",      "setKeyTimeout",   "setNotes",     "setStrings"};
  EXPECT_EQ(methods(), plain);

  // A reload sends every group again, although nothing changed.
  view->clear_calls();
  c->page_did_load();
  EXPECT_EQ(methods(), plain);

  // Everything optional at once.
  defaults->set_string(key::remote_images, "always");
  c->set_document_language("de");
  c->set_read_only_location(true);
  c->diagrams_disabled.set(true);
  c->toggle_presenting();
  // The changes above may have sent calls of their own because the page is already loaded.
  // Clearing here leaves just the sequence of the next load.
  view->clear_calls();
  c->page_did_load();
  EXPECT_EQ(methods(),
            (Names{"setDiagramsEnabled", "setPresenting", "setAccent", "setTheme", "setPillShown",
                   "setChangeHold", "setCodeOptions", "setTableOptions", "setDisplay", "setReading",
                   "setKeymap", "setKeyTimeout", "setLanguage", "setRemoteImages", "setNotes",
                   "setAnnotatable", "setStrings"}));
  EXPECT_EQ(c->remote_image_loads(), 1);
  // The read-only location set above makes the document not annotatable, so the call carries
  // false.
  EXPECT_EQ(view->calls_of(M::set_annotatable)[0].argument("on"), false);
  const auto strings = view->calls_of(M::set_strings)[0].argument("strings");
  // The size is pinned so that a string added or dropped on the native side is noticed here.
  EXPECT_EQ(strings.size(), 12u);
  EXPECT_EQ(strings["added"], "New");
  // The count placeholder reaches the page unfilled.
  EXPECT_EQ(strings["belowOther"], "\u2193 {n} changes below");
}

// A write to a live key triggers one refresh, which compares each group with what was sent before.
// setKeyTimeout goes along with each refresh seen here even when the timeout is the same, so the
// expected lists name it next to the changed group.
TEST_F(preview_state, LiveSettingsSendOnlyWhatChanged) {
  loaded();
  defaults->set_bool(key::tables_zebra, false);
  EXPECT_EQ(methods(), (Names{"setTableOptions", "setKeyTimeout"}));
  EXPECT_EQ(view->calls_of(M::set_table_options)[0].argument("options")["zebra"], false);
  // Counts refreshes, not page calls: two calls went out, but the count is 1.
  EXPECT_EQ(c->live_settings_refreshes(), 1);

  view->clear_calls();
  defaults->set_string("window.frame", "1 2 3 4");  // not a live key
  EXPECT_TRUE(methods().empty());
  EXPECT_EQ(c->live_settings_refreshes(), 1);

  defaults->remove(key::tables_zebra);  // removing a live key is a change
  // The default differs from the stored false, so falling back to it changes the table options and
  // they are sent again.
  EXPECT_EQ(methods(), (Names{"setTableOptions", "setKeyTimeout"}));
  EXPECT_EQ(c->live_settings_refreshes(), 2);

  view->clear_calls();
  // The hook has to be in place before the setting is written, because the keymap is fetched
  // during that write. The page gets the core's JSON as a string, not as a parsed object.
  core.on_keymap_json = [](const std::string&) { return std::string("{\"j\":\"down\"}"); };
  defaults->set_string(key::keyboard_navigation, "vim");
  EXPECT_EQ(methods(), (Names{"setKeymap", "setKeyTimeout"}));
  EXPECT_EQ(view->calls_of(M::set_keymap)[0].argument("json"), "{\"j\":\"down\"}");
}

// The timeout is stored as text in seconds and sent in milliseconds: "4" becomes 4000. "never"
// becomes 0, and a missing value or one that is not a number, such as "soon", falls back to 1000.
TEST_F(preview_state, TimeoutHoldAndKeymapValues) {
  struct Case {
    std::optional<std::string> timeout;
    std::int64_t ms;
  };
  for (const auto& t :
       {Case{std::nullopt, 1000}, Case{"soon", 1000}, Case{"never", 0}, Case{"4", 4000}}) {
    // A new rig per case gives each its own empty store, so a timeout written for one case cannot
    // leak into the next.
    Rig f;
    if (t.timeout) f.defaults->set_string(key::key_sequence_timeout, *t.timeout);
    f.make().attach(f.view);
    f.c->page_did_load();
    EXPECT_EQ(f.view->calls_of(M::set_key_timeout)[0].argument("ms"), t.ms)
        << t.timeout.value_or("-");
    EXPECT_EQ(f.view->calls_of(M::set_change_hold)[0].argument("hold"), "fade");
    // Without a keyboard navigation setting the keymap call is still made, with null in place of
    // JSON.
    EXPECT_TRUE(f.view->calls_of(M::set_keymap)[0].argument("json").is_null());
    EXPECT_EQ(f.view->calls_of(M::set_pill_shown)[0].argument("on"), true);
  }
}

TEST_F(preview_state, DisplayAndDocumentTables) {
  // Both values are stored before make(), so the first display state already reflects them. Text
  // size is kept as a string and zoom as a number.
  defaults->set_string(key::text_size, "16");
  defaults->set_number(key::default_zoom, 2);
  make().attach(view);
  c->page_did_load();
  EXPECT_EQ(view->calls_of(M::set_display)[0].argument("state"),
            (page_bridge::PageValue{{"reduceTransparency", false}, {"largeText", true}}));
  view->clear_calls();

  core_api::TableOptions doc;
  // A table option that comes from the document reaches the page without any setting being
  // written.
  doc.tint = true;
  c->set_document_tables(doc);
  ASSERT_EQ(methods(), Names{"setTableOptions"});
  EXPECT_EQ(view->calls_of(M::set_table_options)[0].argument("options")["tint"], true);
  view->clear_calls();
  // Equal options are compared with the current ones and dropped, so callers may pass them again
  // freely.
  c->set_document_tables(doc);
  EXPECT_TRUE(methods().empty());
}

TEST_F(preview_state, StartingZoom) {
  struct Case {
    std::optional<double> stored;
    double zoom;
  };
  for (const auto& z : {Case{std::nullopt, 1}, Case{0, 1}, Case{-2, 1}, Case{0.3, 0.5},
                        Case{2.5, 2.5}, Case{5, 3}}) {
    Rig f;
    if (z.stored) f.defaults->set_number(key::default_zoom, *z.stored);
    // No view is attached, so the value must come from construction. In a failure message -99
    // marks the case with nothing stored.
    EXPECT_DOUBLE_EQ(f.make().zoom.peek(), z.zoom) << z.stored.value_or(-99);
  }
}

// Attaching the same view again must not add a second set of subscriptions; if it did, one colour
// signal would produce two setAccent calls.
TEST_F(preview_state, AttachTwiceObservesOnceAndDetachSilencesEverything) {
  make();
  c->attach(view);
  c->attach(view);
  c->page_did_load();
  view->clear_calls();
  desktop.colors_changed.emit();
  EXPECT_EQ(methods(), Names{"setAccent"});
  EXPECT_EQ(view->calls_of(M::set_accent)[0].argument("light"), "#0a66d8");
  EXPECT_EQ(view->calls_of(M::set_accent)[0].argument("dark"), "#478ce2");

  // After detaching, each source the controller listened to is poked in turn: both desktop
  // signals, the theme catalog, the settings store and the view's appearance. A subscription left
  // behind would show up as a page call.
  c->detach();
  view->clear_calls();
  desktop.colors_changed.emit();
  desktop.display_options_changed.emit();
  themes.changed.emit();
  defaults->set_bool(key::tables_zebra, false);
  view->set_dark(true);
  EXPECT_TRUE(methods().empty());
}

// Notes are read-only when the location is read-only, or when the document is in a remote mirror
// and has no notes path. The steps below switch these inputs one at a time.
TEST_F(preview_state, NotesReadOnlyAndAnnotatable) {
  make().attach(view);
  std::set<std::string> mirrors = {"/mirror/a.md", "/mirror/b.md"};
  int asked = 0;
  c->is_in_remote_mirror_test = [&](const files::Url& u) {
    ++asked;
    return mirrors.contains(u.path());
  };
  c->set_document_path("/mirror/a.md");
  c->set_document_path("/mirror/a.md");
  // The mirror test runs once per new path. Setting the same path again reuses the answer, so a
  // changed test function takes effect when a different path is set.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(c->in_remote_mirror());
  EXPECT_TRUE(c->notes_read_only());
  EXPECT_FALSE(c->can_add_issue_notes());
  // A notes path gives the mirror copy a place to keep notes, which lifts the read-only state
  // while in_remote_mirror stays true.
  c->set_notes_path("/mirror/a.review.md");
  EXPECT_FALSE(c->notes_read_only());
  EXPECT_TRUE(c->can_add_issue_notes());
  c->set_read_only_location(true);
  EXPECT_TRUE(c->notes_read_only());
  // Writing it false clears the location flag; a mirror without notes path stays read-only.
  c->set_notes_path(std::nullopt);
  c->set_notes_read_only(false);
  EXPECT_FALSE(c->read_only_location());
  EXPECT_TRUE(c->notes_read_only());
  c->set_document_path(std::nullopt);
  EXPECT_FALSE(c->in_remote_mirror());
  // With no document there is nothing to attach an issue note to.
  EXPECT_FALSE(c->can_add_issue_notes());
  EXPECT_TRUE(methods().empty());  // not loaded: no calls

  c->page_did_load();
  view->clear_calls();
  c->set_notes_path("/a.review.md");
  c->set_notes_path("/a.review.md");
  c->set_notes_path("/b.review.md");
  // Three writes give two calls, because the repeated path is an equal write and is dropped.
  EXPECT_EQ(methods(), (Names{"setAnnotatable", "setAnnotatable"}));
}

// Zoom moves along fixed steps, among them 0.85, 1 and 1.15. From a value between steps it goes to
// the neighbouring step instead of adding a fixed amount: 0.9 goes in to 1, not 1.05, and out to
// 0.85, not 0.75.
TEST_F(preview_state, ZoomSteps) {
  make();
  c->zoom_in();
  EXPECT_DOUBLE_EQ(c->zoom.peek(), 1.15);
  c->reset_zoom();
  c->zoom_out();
  EXPECT_DOUBLE_EQ(c->zoom.peek(), 0.85);
  c->set_zoom(0.9);
  c->zoom_in();
  EXPECT_DOUBLE_EQ(c->zoom.peek(), 1);
  c->set_zoom(0.9);
  c->zoom_out();
  EXPECT_DOUBLE_EQ(c->zoom.peek(), 0.85);

  c->set_zoom(5);
  EXPECT_DOUBLE_EQ(c->zoom.peek(), 3);
  EXPECT_FALSE(c->can_zoom_in());
  // At the limit, zooming in or setting the same value is no change, so the counter that observers
  // watch must stay still.
  const int changes = c->zoom_changes.peek();
  c->zoom_in();
  c->set_zoom(3);
  EXPECT_EQ(c->zoom_changes.peek(), changes);
  c->set_zoom(0.1);
  EXPECT_DOUBLE_EQ(c->zoom.peek(), 0.5);
  EXPECT_FALSE(c->can_zoom_out());
  // The limited value is what gets stored: 0.1 was asked for and 0.5 is kept.
  EXPECT_EQ(defaults->number(key::default_zoom), 0.5);  // remembered, even without a web view

  c->reset_zoom();
  // During an image export the zoom is frozen. Both step methods and set_zoom are ignored, so it
  // stays at the 1 that reset_zoom just set.
  c->is_exporting_image.set(true);
  EXPECT_FALSE(c->can_zoom_in() || c->can_zoom_out());
  c->zoom_in();
  c->zoom_out();
  c->set_zoom(2);
  EXPECT_DOUBLE_EQ(c->zoom.peek(), 1);
  c->is_exporting_image.set(false);

  // With a web view, the page keeps its place across the change.
  c->attach(view);
  c->page_did_load();
  view->clear_calls();
  c->set_zoom(2);
  // The anchor is held first and released afterwards, which keeps the reading place while the
  // layout changes. The zoom itself goes to the view directly and is recorded in zooms, not among
  // the page methods.
  EXPECT_EQ(methods(), (Names{"holdAnchor", "releaseAnchor", "setDisplay"}));
  EXPECT_DOUBLE_EQ(view->zooms.back(), 2);
}

TEST_F(preview_state, PinchStepsOncePerTravel) {
  make();
  PinchZoom pinch;
  pinch.begin();
  pinch.add(0.05, *c);
  pinch.add(0.05, *c);
  EXPECT_DOUBLE_EQ(c->zoom.peek(), 1);
  pinch.add(0.05, *c);
  EXPECT_DOUBLE_EQ(c->zoom.peek(), 1.15);
  EXPECT_DOUBLE_EQ(pinch.travel, 0);
  pinch.add(0.12, *c);
  EXPECT_DOUBLE_EQ(c->zoom.peek(), 1.15);
  // Beginning a new pinch drops the 0.12 left over. Otherwise -0.2 would leave a travel of -0.08,
  // too little for a step; from zero it takes one step down to 1.
  pinch.begin();
  pinch.add(-0.2, *c);
  EXPECT_DOUBLE_EQ(c->zoom.peek(), 1);
}

// The controller remembers the last theme it sent and skips an equal one. Passing true to
// send_theme sends it regardless.
TEST_F(preview_state, ThemeSentOncePerChange) {
  loaded();
  c->send_theme(false);
  c->send_theme(false);
  EXPECT_TRUE(methods().empty());  // the load already sent "no theme"
  c->send_theme(true);
  ASSERT_EQ(methods(), Names{"setTheme"});
  // With no theme the call has a single argument named "value" holding null; a real theme travels
  // under "theme".
  EXPECT_EQ(view->calls_of(M::set_theme)[0].names(), Names{"value"});
  EXPECT_TRUE(view->calls_of(M::set_theme)[0].argument("value").is_null());

  view->clear_calls();
  // The theme has to be in the catalog before the setting names it, because the write looks it up
  // straight away.
  themes.themes["sepia"] = {"sepia", "Sepia", "light", "none", {}, {}, {}, false};
  defaults->set_string(key::reading_theme, "sepia");  // a live key
  // Filters for setTheme because a live refresh makes other calls too.
  const auto sent = view->calls_of(M::set_theme);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].argument("theme")["id"], "sepia");
  EXPECT_EQ(sent[0].argument("theme")["css"], "body{--sepia:1}");
  view->clear_calls();
  // The catalog says it changed, but the sepia entry is the same as before, so nothing is sent
  // again.
  themes.changed.emit();
  c->send_theme(false);
  EXPECT_TRUE(view->calls_of(M::set_theme).empty());

  // The appearance picks the pair's dark theme.
  themes.themes["midnight"] = {"midnight", "Midnight", "dark", "glow", {}, {}, {}, false};
  defaults->set_string(key::reading_theme, "auto");
  defaults->set_string(key::reading_theme_dark, "midnight");
  // Cleared after both settings are written, so the single setTheme expected below comes from the
  // switch to dark alone.
  view->clear_calls();
  view->set_dark(true);
  ASSERT_EQ(view->calls_of(M::set_theme).size(), 1u);
  EXPECT_EQ(view->calls_of(M::set_theme)[0].argument("theme")["effect"], "glow");
}

// Entering presentation mode stores the sidebar state, hides the sidebar and closes the find bar;
// leaving puts the stored state back. Both starting states are tried, since a fixed value on
// leaving would pass with one of them.
TEST_F(preview_state, PresentingHidesTheSidebarAndRestoresIt) {
  loaded();
  c->column_visibility.set(ColumnVisibility::detail_only);
  c->find.show();
  c->toggle_presenting();
  EXPECT_TRUE(c->is_presenting.peek());
  EXPECT_FALSE(c->find.is_visible.peek());
  c->toggle_presenting();
  EXPECT_EQ(c->column_visibility.peek(), ColumnVisibility::detail_only);
  c->column_visibility.set(ColumnVisibility::all);
  c->toggle_presenting();
  EXPECT_EQ(c->column_visibility.peek(), ColumnVisibility::detail_only);
  c->toggle_presenting();
  EXPECT_EQ(c->column_visibility.peek(), ColumnVisibility::all);
  // Four toggles, one call each, whether entering or leaving.
  EXPECT_EQ(view->count(M::set_presenting), 4u);
}

// Crash times are passed in, so the escalation is tested without waiting. Two crashes within a
// second turn diagrams off, and a third one second later stops the preview.
TEST_F(preview_state, CrashRecovery) {
  make().attach(view);
  const auto t0 = files::CrashGuard::Time{};
  EXPECT_EQ(c->content_arrived("a.md"), page_bridge::PreviewRecovery::none);
  c->content_process_ended(t0);
  c->content_process_ended(t0 + std::chrono::seconds(1));
  EXPECT_TRUE(c->diagrams_disabled.peek());
  c->content_process_ended(t0 + std::chrono::seconds(2));
  EXPECT_TRUE(c->preview_stopped.peek());
  // The same name keeps the record and the flags.
  EXPECT_EQ(c->content_arrived("a.md"), page_bridge::PreviewRecovery::none);
  EXPECT_TRUE(c->preview_stopped.peek());
  EXPECT_EQ(c->crash_guard().recent().size(), 3u);
  // Another document after a stop restarts the page and clears both flags.
  EXPECT_EQ(c->content_arrived("b.md"), page_bridge::PreviewRecovery::restart_page);
  EXPECT_FALSE(c->preview_stopped.peek() || c->diagrams_disabled.peek());
  EXPECT_TRUE(c->crash_guard().recent().empty());
  c->content_process_ended(t0);
  c->content_process_ended(t0 + std::chrono::seconds(1));
  // Just two crashes were recorded this time, so the preview was not stopped. Moving to no
  // document therefore asks for diagrams to be enabled again, not for a page restart.
  EXPECT_EQ(c->content_arrived(std::nullopt), page_bridge::PreviewRecovery::enable_diagrams);
  c->retry_preview();
  EXPECT_EQ(view->index_loads, 1);
  EXPECT_EQ(c->crash_guard().document, std::nullopt);

  c->reload_images();
  EXPECT_EQ(view->count(M::reload_images), 0u);  // not loaded yet
  // Neither a loaded page nor a shown document exists in this test, so the export sheet stays
  // closed.
  c->show_export();
  EXPECT_FALSE(c->is_export_presented.peek());
}

// A print request is a copy of the path and markdown shown at that moment, and is empty without a
// document. The window does the printing and reports a failure back through print_failed, which
// offers a problem report.
TEST_F(preview_state, PrintTakesTheShownTextAndOffersItsFailure) {
  loaded();
  // A window without a file has nothing to print.
  c->set_document_path(std::nullopt);
  EXPECT_FALSE(c->print_request());
  c->show(
      ShownDocument{"/d/guide.md", std::nullopt, "# Guide\n\nfirst\n", std::nullopt, std::nullopt});
  auto taken = c->print_request();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->document, "/d/guide.md");
  EXPECT_EQ(taken->markdown, "# Guide\n\nfirst\n");
  // The request is the text at the command; a later change of the file leaves it alone.
  c->show(ShownDocument{"/d/guide.md", std::nullopt, "# Guide\n\nsecond\n", std::nullopt,
                        std::nullopt});
  EXPECT_EQ(taken->markdown, "# Guide\n\nfirst\n");
  EXPECT_EQ(c->print_request()->markdown, "# Guide\n\nsecond\n");

  // The page menu hands printing to the window: the controller's perform does nothing.
  Reader reader;
  c->perform(page_bridge::PageMenuItem::print, page_bridge::PageMenuTarget{}, reader);
  EXPECT_FALSE(c->report_offer.peek());
  EXPECT_FALSE(c->copied_message.peek());
  EXPECT_FALSE(c->pending_note.peek());
  EXPECT_TRUE(reader.log.empty());

  c->print_failed("The export was refused.");
  ASSERT_TRUE(c->report_offer.peek());
  // Copied by value because the next failure overwrites the stored offer, and its id is needed for
  // the comparison.
  const ReportContext first = *c->report_offer.peek();
  EXPECT_EQ(first.kind, "export-failed");
  EXPECT_EQ(first.message, "The export was refused.");
  EXPECT_FALSE(first.details);
  // A later failure replaces the offer with a new one.
  c->print_failed("The exported PDF could not be read.");
  ASSERT_TRUE(c->report_offer.peek());
  EXPECT_NE(c->report_offer.peek()->id, first.id);
  EXPECT_EQ(c->report_offer.peek()->message, "The exported PDF could not be read.");
}

TEST_F(preview_state, PageActions) {
  RecordingPlatform platform_log;
  // The platform is process-wide state that outlives the test, so it is set back to nullptr at the
  // end, before platform_log is destroyed.
  page_bridge::platform::install(&platform_log);
  loaded();
  c->set_zoom(1.5);
  c->copy_image({10, 20, 100, 50});
  ASSERT_EQ(view->snapshots.size(), 1u);
  // The page gives the rectangle in its own units and the snapshot is taken in view units, so each
  // number is multiplied by the zoom of 1.5: 10, 20, 100, 50 becomes 15, 30, 150, 75.
  EXPECT_EQ(view->snapshots[0], (page_bridge::PageRect{15, 30, 150, 75}));

  core.on_section_markdown = [](const std::string&,
                                const std::string& id) -> std::optional<std::string> {
    if (id == "usage") return std::string("## Usage\n\nRun it.");
    return std::nullopt;
  };
  // Rendering fails on purpose. The section is still copied, as a plain string entry with no html
  // entry, and the unknown id "missing" writes nothing at all.
  core.on_render =
      [](const std::string&,
         const std::optional<std::string>&) -> core_api::CoreResult<core_api::RenderResult> {
    return std::unexpected(core_api::CoreError{core_api::CoreErrorKind::internal, "no"});
  };
  c->copy_section("usage", true);
  c->copy_section("missing", false);
  EXPECT_EQ(platform_log.log,
            (Names{"image:" + view->snapshot_answer->png, "string:## Usage\n\nRun it."}));

  c->report_problem();
  c->report_problem();
  ASSERT_TRUE(c->report_sheet.peek());
  EXPECT_EQ(c->report_sheet.peek()->kind, "user");
  EXPECT_EQ(c->report_sheet.peek()->message, "A rendering problem, reported from the Help menu.");
  EXPECT_EQ(c->report_screenshot, view->snapshot_answer->png);
  // Two reports with the same kind and message still get different ids, so a repeated report
  // counts as a new one.
  EXPECT_NE(PreviewController::make_report("user", "x").id,
            PreviewController::make_report("user", "x").id);

  view->clear_calls();
  c->allow_remote_images();
  EXPECT_EQ(methods(), Names{"setRemoteImages"});
  EXPECT_EQ(c->remote_image_loads(), 1);
  page_bridge::platform::install(nullptr);
}

// The controller is built directly and has no document session, so reading aloud cannot start
// here, while copying, notes and opening the editor work from the shown text alone.
TEST_F(preview_state, ContextMenuActions) {
  RecordingPlatform platform_log;
  page_bridge::platform::install(&platform_log);
  loaded();
  c->show(ShownDocument{"/d/a.md", std::nullopt, "# A\n\ntext\n\n## B\n\nmore\n", std::nullopt,
                        std::nullopt});
  const page_bridge::PageValue block{{"quote", "text"}, {"startLine", 3}, {"kind", "block"}};
  const page_bridge::PageValue selection{{"quote", "tex"}, {"startLine", 3}, {"endLine", 3}};
  Reader reader;

  auto t = page_bridge::PageMenuTarget::from({{"block", block}}, 1);
  EXPECT_EQ(c->copy_text(page_bridge::PageMenuItem::copy_reference, t), "/d/a.md:3");
  std::optional<std::string> quoted;
  core.on_agent_reference = [&](const std::string&, std::uint64_t, std::uint64_t,
                                const std::optional<std::string>& q,
                                const std::optional<std::string>&) {
    quoted = q;
    return std::string("ref");
  };
  c->perform(page_bridge::PageMenuItem::copy_reference,
             page_bridge::PageMenuTarget::from({{"selection", selection}}, 1), reader);
  // The selected words are handed to the core along with the line range.
  EXPECT_EQ(quoted, "tex");
  EXPECT_EQ(c->copied_message.peek(), "Reference copied");
  // The confirmation goes away by itself through a timer on the manual executor.
  main.advance_seconds(3);
  EXPECT_FALSE(c->copied_message.peek());
  EXPECT_EQ(c->copy_text(page_bridge::PageMenuItem::copy_block_markdown, t), "text");
  EXPECT_FALSE(c->copy_text(
      page_bridge::PageMenuItem::copy_section_markdown,
      page_bridge::PageMenuTarget::from({{"section", {{"id", "zz"}, {"line", 5}}}}, 1)));

  c->perform(page_bridge::PageMenuItem::open_in_editor, t, reader);
  EXPECT_EQ(platform_log.log.back(), "editor:/d/a.md:3");

  // Reading needs a session; without one nothing starts.
  c->perform(page_bridge::PageMenuItem::read_document, t, reader);
  EXPECT_TRUE(reader.log.empty());
  c->perform(page_bridge::PageMenuItem::stop_reading, t, reader);
  EXPECT_EQ(reader.log, Names{"stop"});
  c->toggle_read_aloud(reader);
  EXPECT_EQ(reader.log, Names{"stop"});
  EXPECT_EQ(view->count(M::selection_note), 0u);  // no session: nothing asked
  reader.reading = true;
  // Stopping needs no session: once the reader says it is reading, the same command stops it.
  c->toggle_read_aloud(reader);
  EXPECT_EQ(reader.log, (Names{"stop", "stop"}));
  reader.log.clear();

  c->perform(page_bridge::PageMenuItem::annotate_block, t, reader);
  ASSERT_TRUE(c->pending_note.peek());
  EXPECT_EQ(c->pending_note.peek()->start_line, 3u);
  EXPECT_EQ(c->pending_note.peek()->kind, core_api::NoteKind::block);

  // The page's selection, scaled by the zoom at the time of the call.
  c->set_zoom(2);
  view->replies[M::selection_note] = page_bridge::PageReply(
      page_bridge::PageValue{{"quote", "sel"},
                             {"startLine", 7},
                             {"rect", {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}}});
  c->perform(page_bridge::PageMenuItem::highlight_for_agent, t, reader);
  ASSERT_TRUE(c->pending_note.peek());
  // The target still describes the block "text", but this action asks the page for its selection
  // and uses that answer. The rectangle is doubled for the zoom of 2, from 1, 2, 3, 4 to 2, 4, 6,
  // 8.
  EXPECT_EQ(c->pending_note.peek()->quote, "sel");
  EXPECT_EQ(c->pending_note.peek()->kind, core_api::NoteKind::text);
  EXPECT_EQ(c->pending_note.peek()->rect, (NoteRect{2, 4, 6, 8}));

  // A mirror copy without a notes file says why no note can be written.
  c->pending_note.set(std::nullopt);
  c->is_in_remote_mirror_test = [](const files::Url&) { return true; };
  c->set_document_path("/mirror/a.md");
  c->perform(page_bridge::PageMenuItem::annotate_block, t, reader);
  EXPECT_FALSE(c->pending_note.peek());
  EXPECT_EQ(
      c->code_ref_notice.peek(),
      "This copy's details can't be read, so notes can't be saved for it. Open it again from its link.");
  main.advance_seconds(20);
  EXPECT_FALSE(c->code_ref_notice.peek());

  // The line to return to after a reload is at least 1: a reading line of 0 gives 1, and 57 stays
  // 57.
  for (auto [line, pending] : {std::pair{0, 1}, {1, 1}, {57, 57}}) {
    c->reading_line = line;
    c->reload_from_disk();
    EXPECT_EQ(c->pending_line, pending);
  }
  page_bridge::platform::install(nullptr);
}

// Covers the sentence read out for changes: singular and plural, no section part when the entries
// name none, and another ending once the document was marked read.
TEST_F(preview_state, SpokenSummaries) {
  make();
  EXPECT_EQ(c->spoken_change_summary(), "No changes since you opened it.");
  ChangeList list;
  list.entries = {{core_api::BlockChangeKind::modified, 1, 2, "Intro", ""}};
  c->set_change_list(list);
  EXPECT_EQ(c->spoken_change_summary(), "1 change since you opened it, in Intro.");
  list.entries = {{core_api::BlockChangeKind::added, 1, 1, "", ""},
                  {core_api::BlockChangeKind::removed, 4, 4, "", ""}};
  list.marked_read = true;
  c->set_change_list(list);
  EXPECT_EQ(c->spoken_change_summary(), "2 changes since you marked it read.");
  // With a comparison set, the counts come from it and not from the list: seven entries are
  // listed, yet the sentence says 2 changed and 0 removed. The section names still come from the
  // list, where the repeated A counts once, leaving six: three named and "3 more".
  c->comparison = PreviewController::ComparisonSummary{"main", 2, 0, {}, {}};
  list.entries.clear();
  for (const char* s : {"A", "B", "C", "D", "E", "F", "A"})
    list.entries.push_back({core_api::BlockChangeKind::modified, 1, 1, s, ""});
  c->set_change_list(list);
  EXPECT_EQ(c->spoken_change_summary(),
            "Compared with main: 2 changed and 0 removed, in A, B, C and 3 more sections.");
  EXPECT_EQ(PreviewController::spoken_sections({"A", "B", "C", "D"}), "A, B, C and 1 more section");
  EXPECT_EQ(PreviewController::spoken_sections({"A", "B"}), "A and B");

  // Just the middle call returns true: it brings different text for the path already shown. The
  // first shows a new document, and the last changes the path although the text is the same.
  EXPECT_FALSE(c->show(ShownDocument{"/a.md", std::nullopt, "", std::nullopt, std::nullopt}));
  EXPECT_TRUE(c->show(ShownDocument{"/a.md", std::nullopt, "x", std::nullopt, std::nullopt}));
  EXPECT_FALSE(c->show(ShownDocument{"/b.md", "/b.review.md", "x", std::nullopt, std::nullopt}));
}

// Commits are merged into an existing unread summary. Without one they do not create it, so the
// value stays empty after the first call.
TEST_F(preview_state, UnreadCommitsFollowIntoTheSummary) {
  make();
  core_api::CommitsSince commits;
  c->set_unread_commits(commits);
  EXPECT_FALSE(c->unread.peek());
  c->unread.set(docfiles::UnreadSummary{});
  int told = 0;
  auto sub = c->unread.subscribe([&] { ++told; });
  c->set_unread_commits(std::nullopt);
  EXPECT_EQ(told, 0);  // already none: an equal write
  c->set_unread_commits(commits);
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(c->unread.peek()->commits);
}

// Reading needs a session, so the controller is made by the session's factory and captured in
// shared; the fixture's c stays empty.
TEST_F(preview_state, ReadingAloudFromTheMenuAndTheCommand) {
  runtime::BackgroundPool pool(1);
  DocumentServices services(main, pool, core);
  std::shared_ptr<PreviewController> shared;
  auto session = DocumentSession::create(
      services,
      [&]() -> std::shared_ptr<DocumentPreview> {
        shared = std::make_shared<PreviewController>(
            PreviewController::Services{main, *defaults, core, themes, desktop});
        return shared;
      },
      "# A\n\n## B\n\n## C\n\n# D\n", std::nullopt, nullptr, *defaults);
  ASSERT_TRUE(shared);
  shared->attach(view);
  shared->set_outline({{1, "A", "a", 1}, {2, "B", "b", 3}, {2, "C", "c", 5}, {1, "D", "d", 7}});
  Reader reader;
  const page_bridge::PageValue block{{"quote", "B"}, {"startLine", 3}, {"kind", "block"}};
  shared->perform(page_bridge::PageMenuItem::read_from_here,
                  page_bridge::PageMenuTarget::from({{"block", block}}, 1), reader);
  shared->perform(page_bridge::PageMenuItem::read_section,
                  page_bridge::PageMenuTarget::from(
                      {{"block", block}, {"section", {{"id", "b"}, {"line", 3}}}}, 1),
                  reader);
  shared->perform(page_bridge::PageMenuItem::read_section,
                  page_bridge::PageMenuTarget::from(
                      {{"block", block}, {"section", {{"id", "d"}, {"line", 7}}}}, 1),
                  reader);
  shared->perform(page_bridge::PageMenuItem::read_document, page_bridge::PageMenuTarget{}, reader);
  EXPECT_EQ(reader.log, (Names{"start 3-end", "start 3-4", "start 7-end", "start 1-end"}));

  // The command: the current section without a selection, the selection when there is one.
  reader.log.clear();
  shared->current_section.set("c");
  shared->toggle_read_aloud(reader);
  view->replies[M::selection_note] =
      page_bridge::PageReply(page_bridge::PageValue{{"quote", "q"}, {"startLine", 2}});
  // The reader's flag is still false after the first start, so this second toggle starts again
  // instead of stopping.
  shared->toggle_read_aloud(reader);
  // The command reads on to the end of the document from where it starts, unlike the menu's
  // section item, which would stop C before D.
  EXPECT_EQ(reader.log, (Names{"start 5-end", "start 2-end"}));
  // The session and controller go first, then the executor runs whatever they left queued while
  // the pool and services still exist.
  session.reset();
  shared.reset();
  main.run_until_idle();
}

// A message from the page goes through the same steps as the menu: the kind "selection" is stored
// as text, and the rectangle is scaled by the zoom.
TEST_F(preview_state, ThePagesAnnotateMessageBecomesThePendingNote) {
  make().attach(view);
  c->set_document_path("/d/a.md");
  c->set_zoom(2);
  c->receive_annotate(
      page_bridge::PageValue{{"quote", "a passage"},
                             {"startLine", 5},
                             {"endLine", 6},
                             {"kind", "selection"},
                             {"rect", {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}}});
  ASSERT_TRUE(c->pending_note.peek());
  const NoteRequest first = *c->pending_note.peek();
  EXPECT_EQ(first.quote, "a passage");
  EXPECT_EQ(first.kind, core_api::NoteKind::text);
  EXPECT_EQ(first.start_line, 5u);
  EXPECT_EQ(first.end_line, 6u);
  EXPECT_EQ(first.rect, (NoteRect{2, 4, 6, 8}));
  // The same passage again is a new request; a block keeps its kind.
  c->receive_annotate(
      page_bridge::PageValue{{"quote", "a passage"}, {"startLine", 5}, {"kind", "block"}});
  ASSERT_TRUE(c->pending_note.peek());
  EXPECT_NE(c->pending_note.peek()->id, first.id);
  EXPECT_EQ(c->pending_note.peek()->kind, core_api::NoteKind::block);
  // A missing end line is filled in with the start line.
  EXPECT_EQ(c->pending_note.peek()->end_line, 5u);

  // A body that makes no request clears the pending one.
  for (const page_bridge::PageValue& bad :
       {page_bridge::PageValue{{"quote", ""}, {"startLine", 1}},
        page_bridge::PageValue{{"quote", "q"}},
        page_bridge::PageValue{{"quote", "q"}, {"startLine", "1"}},
        page_bridge::PageValue("not an object")}) {
    // A valid note is set before each bad body, so finding none afterwards shows that it was
    // cleared and not merely absent.
    c->receive_annotate(page_bridge::PageValue{{"quote", "q"}, {"startLine", 1}});
    ASSERT_TRUE(c->pending_note.peek());
    c->receive_annotate(bad);
    EXPECT_FALSE(c->pending_note.peek());
  }

  // A remote copy whose notes cannot be kept says why instead.
  c->is_in_remote_mirror_test = [](const files::Url&) { return true; };
  c->set_document_path("/mirror/a.md");
  c->receive_annotate(page_bridge::PageValue{{"quote", "q"}, {"startLine", 1}});
  EXPECT_FALSE(c->pending_note.peek());
  EXPECT_EQ(
      c->code_ref_notice.peek(),
      "This copy's details can't be read, so notes can't be saved for it. Open it again from its link.");
}

// The front controller is process-wide, so holding it weakly keeps it from outliving its window.
// Once the last owner lets go, front() answers null.
TEST_F(preview_state, FrontmostControllerIsHeldWeakly) {
  auto shared = std::make_shared<PreviewController>(
      PreviewController::Services{main, *defaults, core, themes, desktop});
  PreviewController::mark_front(shared);
  EXPECT_EQ(PreviewController::front(), shared);
  shared.reset();
  EXPECT_FALSE(PreviewController::front());
}

// Without a view, page calls are dropped quietly. An override answers in place of the page, and
// calls made before it was set are not replayed, so answered is 1.
TEST_F(preview_state, NoPageNoCallsAndOverrideAnswers) {
  make();
  c->send_accent();
  c->key_message("x");
  c->refresh_charts();
  int answered = 0;
  c->page_call_override = [&](const page_bridge::PageCall& call) -> page_bridge::PageReply {
    ++answered;
    return page_bridge::PageValue(name(call.method()));
  };
  std::optional<page_bridge::PageReply> reply;
  c->call_page(page_bridge::PageCall(M::selection_text),
               [&](page_bridge::PageReply r) { reply = r; });
  EXPECT_EQ(answered, 1);
  // The first star opens the test's own optional, which shows that the callback ran before
  // call_page returned; the second opens the reply, which holds a value and not a failure.
  EXPECT_EQ(**reply, "selectionText");
}

}  // namespace
