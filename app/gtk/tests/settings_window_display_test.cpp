/*
 * Drives the real settings window on a live display and checks what its rows show, what they store
 * and what reaches an open preview. The fixture builds the window over a fake core, scripted fonts
 * and a temporary folder. Tests reach into the GTK widget tree by visible text, act on a row or
 * button, then call spin() so that queued main-loop and executor work has run before they look
 * again. Stored values are read back through the same DefaultsStore the window writes to, so keys
 * preset before open() stand for an earlier session. The libadwaita style manager and the XDG
 * folders outlive a single test, so tests that change them put them back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <adwaita.h>
#include <gtkmm/init.h>

#include <filesystem>
#include <fstream>

#include "quarnel/app/accent_color.hpp"
#include "quarnel/app/default_viewer.hpp"
#include "quarnel/app/export_choices.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/fake_page.hpp"
#include "quarnel/app/fake_reading_history.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/reading_history_store.hpp"
#include "quarnel/app/settings_window.hpp"
#include "quarnel/app/stub_core.hpp"
#include "quarnel/app/theme_catalog.hpp"
#include "settings_rows.hpp"

namespace quarnel::app::gtk {
namespace {

namespace fs = std::filesystem;
namespace key = settings::defaults::key;
namespace rows = settings_rows;
using namespace std::chrono_literals;

// Fixes the font list, so the rows offered don't depend on what the machine has installed. No
// family ever counts as loadable here.
class ScriptedFonts final : public settings::installed_fonts::Listing {
 public:
  std::set<std::string> installed_family_names() const override {
    return {"DejaVu Sans", "DejaVu Sans Mono"};
  }
  bool can_load_family(const std::string&) const override { return false; }
  std::vector<settings::installed_fonts::Family> installed_families() const override {
    return {{"DejaVu Sans", false}, {"DejaVu Sans Mono", true}};
  }
};

// Both test themes get the same colours, so only id, name and kind tell them apart.
core_api::ThemeSummary builtin(std::string id, std::string name, std::string kind) {
  return {std::move(id), std::move(name), std::move(kind), "none",
          "#ffffff",     "#000000",       "#0055cc",       false};
}

// Searches depth first, the widget itself before its children, and returns the first button whose
// label matches exactly. The pointer is borrowed from the tree and lasts only as long as the
// widget does.
GtkWidget* find_button(GtkWidget* w, const std::string& label) {
  // A button with a child widget in place of text has a null label, which must be ruled out before
  // the string comparison.
  if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
      label == gtk_button_get_label(GTK_BUTTON(w)))
    return w;
  for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = find_button(c, label)) return found;
  return nullptr;
}

// Visibility isn't considered: a hidden error label is found too, so a caller that cares whether
// the reader sees it must check that separately.
GtkWidget* find_error(GtkWidget* w) {
  if (GTK_IS_LABEL(w) && gtk_widget_has_css_class(w, "error")) return w;
  for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = find_error(c)) return found;
  return nullptr;
}

// Compares with the label's full text. Ellipsizing changes only what is drawn, so a shortened path
// is still found by its whole string.
GtkWidget* find_label(GtkWidget* w, const std::string& text) {
  if (GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w))) return w;
  for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = find_label(c, text)) return found;
  return nullptr;
}

// Takes the first menu button below the widget, so pass a single row and not a whole pane when
// several could match.
GtkWidget* find_menu_button(GtkWidget* w) {
  if (GTK_IS_MENU_BUTTON(w)) return w;
  for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = find_menu_button(c)) return found;
  return nullptr;
}

// The message dialog with this heading among the toplevels, if one is up.
AdwMessageDialog* find_alert(const std::string& heading) {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    g_object_unref(w);  // the list keeps its own reference
    // A dialog that was closed but is still listed is hidden, so the visibility test keeps an
    // answered alert from being taken for a new one with the same heading.
    if (ADW_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(w) &&
        heading == adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(w)))
      return ADW_MESSAGE_DIALOG(w);
  }
  return nullptr;
}

// Owns everything the window refers to. open() is separate from SetUp so that a test can first
// store values, script the core or prepare the folder, and then see how a freshly built window
// reads them.
class SettingsWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // GTK has to be initialised before a widget or texture is made, and adw_init() does that as
    // well. It runs once for the suite, since the toolkit is process-wide.
    adw_init();
    Gtk::init_gtkmm_internals();  // the swatches are gtkmm textures
  }

  void SetUp() override {
    // mkdtemp() replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/settings-window-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    // One light and one dark theme is the smallest set that fills both halves of the automatic
    // choice, which then reads "Auto (Paper and Graphite)".
    core.on_builtin_themes = [] {
      return std::vector<core_api::ThemeSummary>{builtin("paper", "Paper", "light"),
                                                 builtin("graphite", "Graphite", "dark")};
    };
    // The store is handed the fixture's own fake history, so a test can set its size here and see
    // the effect of clearing through the store.
    core.on_open_reading_history = [this](const std::string&)
        -> core_api::CoreResult<std::shared_ptr<core_api::ReadingHistory>> { return history; };
    history->stored_bytes = 1'500'000;
    // The core's menus are read once per process: every test offers the same.
    core.menus = core_api::ExportMenus{{{"draft", "Draft"}, {"client", "Client"}},
                                       {{"plain", "Plain"}, {"formal", "Formal"}},
                                       {{"a4", "A4"}, {"letter", "US Letter"}}};
    // The store is created here and not in open(), so tests can write values before the window
    // exists.
    defaults = std::make_unique<settings::DefaultsStore>(root / "defaults.json", main);
  }
  void TearDown() override {
    // Users go before what they use: the window refers to all the services, and the history store
    // and folder access refer to the defaults. The folder is removed last, once none of these
    // objects remain.
    window.reset();
    themes.reset();
    store.reset();
    access.reset();
    defaults.reset();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    fs::remove_all(root, ec);
  }

  SettingsWindow& open() {
    // The empty ThemeFolderWatch means changes on disk are not reported to this library. The
    // Themes folder isn't created either, so a test that needs something at that path must put it
    // there.
    themes = std::make_unique<settings::ThemeLibrary>((root / "Themes").string(), core, main, pool,
                                                      settings::ThemeFolderWatch{});
    store =
        std::make_unique<docfiles::ReadingHistoryStore>(core, root / "history", *defaults, pool);
    access = std::make_unique<files::FolderAccess>(*defaults, main);
    // The services hold references and raw pointers into the fixture, so the objects above must be
    // in place first and outlive the window.
    SettingsServices services{*defaults, *themes, fonts, core, system};
    services.history = store.get();
    services.folder_access = access.get();
    window = std::make_unique<SettingsWindow>(services);
    window->present();
    // Lets the work queued by presenting the window run, so callers get a window whose rows are
    // settled.
    spin();
    return *window;
  }
  // Runs what is ready without blocking: GLib first, then the manual executor. Work that executor
  // tasks queue on GLib waits for the next call, and jobs still running on the pool are not waited
  // for.
  void spin() {
    // The limit of 50 rounds matters because an animating window can keep the context pending
    // without end.
    for (int i = 0; i < 50 && g_main_context_pending(nullptr); ++i)
      g_main_context_iteration(nullptr, FALSE);
    main.run_until_idle();
  }
  // A missing row is recorded as a failure but null is still returned, so callers that go on to
  // dereference the row add their own ASSERT.
  GtkWidget* row(const std::string& pane, const std::string& title) {
    GtkWidget* r = window->row(pane, title);
    EXPECT_NE(r, nullptr) << title;
    return r;
  }
  // Gives an empty string when nothing is selected. It relies on the combo's model holding
  // GtkStringObject items.
  std::string selected_label(GtkWidget* combo) {
    auto* item = adw_combo_row_get_selected_item(ADW_COMBO_ROW(combo));
    return item ? gtk_string_object_get_string(GTK_STRING_OBJECT(item)) : "";
  }

  // The fields are declared in order of dependence: C++ destroys them in reverse, so the core,
  // executor and pool outlive the objects built on them.
  fs::path root;
  core_api::FakeCore core;
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{1};
  ScriptedFonts fonts;
  settings::NoSystemAccent system;
  // Shared ownership lets the store hold the same history the test inspects.
  std::shared_ptr<core_api::FakeReadingHistory> history =
      std::make_shared<core_api::FakeReadingHistory>();
  std::unique_ptr<settings::DefaultsStore> defaults;
  std::unique_ptr<settings::ThemeLibrary> themes;
  std::unique_ptr<docfiles::ReadingHistoryStore> store;
  std::unique_ptr<files::FolderAccess> access;
  std::unique_ptr<SettingsWindow> window;
};

TEST_F(SettingsWindowTest, EmptyDefaultsShowTheDefaults) {
  auto& w = open();
  int width = 0, height = 0;
  gtk_window_get_default_size(w.window(), &width, &height);
  EXPECT_EQ(width, settings_window::kWidth);
  EXPECT_EQ(selected_label(row("reading", "Appearance")), "Auto");
  EXPECT_EQ(selected_label(row("reading", "Keyboard navigation")), "Off");
  EXPECT_EQ(selected_label(row("reading", "Reading width")), "Medium");
  EXPECT_EQ(selected_label(row("reading", "Theme")), "Auto (Paper and Graphite)");
  // The separate light theme row matters only while the theme is Auto, which is the default, so it
  // must be showing here.
  EXPECT_TRUE(gtk_widget_get_visible(row("reading", "Light appearance")));
  EXPECT_EQ(selected_label(row("reading", "Light appearance")), "Paper");
  EXPECT_EQ(selected_label(row("reading", "While presenting")), "Same as reading");
  EXPECT_EQ(selected_label(row("general", "At launch")), "Reopen windows, else Start window");
  EXPECT_EQ(selected_label(row("live", "Change highlights")), "Fade after a few seconds");
  EXPECT_EQ(selected_label(row("reading", "Text font")),
            settings::title(settings::BodyFont::system));
}

// A value this window doesn't know, perhaps written by another release, is shown as the default
// but must survive being looked at. Only a pick by the reader may replace it.
TEST_F(SettingsWindowTest, UnknownStoredValueShowsTheDefaultUnrewritten) {
  defaults->set_string(key::appearance, "sepia");
  defaults->set_string(key::reading_width, "huge");
  auto& w = open();
  (void)w;
  EXPECT_EQ(selected_label(row("reading", "Appearance")), "Auto");
  EXPECT_EQ(selected_label(row("reading", "Reading width")), "Medium");
  EXPECT_EQ(defaults->string(key::appearance), "sepia");
  EXPECT_EQ(defaults->string(key::reading_width), "huge");
}

TEST_F(SettingsWindowTest, ChoicesAreStoredAtOnce) {
  open();
  std::vector<std::string> changed;
  // The subscription must stay in scope for the callback to keep firing. It is declared after the
  // vector it fills, so it also ends first.
  auto sub = defaults->on_change([&](std::string_view k) { changed.emplace_back(k); });
  rows::select(row("reading", "Text size"), 3);
  EXPECT_EQ(defaults->string(key::text_size), "20");
  // Exactly one key may be reported: selecting a size must not write neighbouring settings or
  // write the same one twice.
  EXPECT_EQ(changed, std::vector<std::string>{std::string(key::text_size)});

  rows::select(row("live", "Change highlights"), 2);
  EXPECT_EQ(defaults->string(key::change_highlight_hold), "scroll");

  rows::select(row("general", "At launch"), 1);
  EXPECT_EQ(defaults->string(key::at_launch), "start");
  // One row stands for two stored values. Picking "start" also turns restore_windows off, and row
  // 2 turns it on again, so the two must be kept in step.
  EXPECT_EQ(defaults->boolean(key::restore_windows), false);
  rows::select(row("general", "At launch"), 2);
  EXPECT_EQ(defaults->boolean(key::restore_windows), true);

  rows::select(row("reading", "Theme"), 1);  // after the Auto row: Paper, the first light theme
  spin();
  EXPECT_EQ(defaults->string(key::reading_theme), "paper");
  // With a fixed theme there is no light and dark pair to choose, so the light row hides. Going
  // back to Auto brings it back.
  EXPECT_FALSE(gtk_widget_get_visible(row("reading", "Light appearance")));
  rows::select(row("reading", "Theme"), 0);
  spin();
  EXPECT_EQ(defaults->string(key::reading_theme), "auto");
  EXPECT_TRUE(gtk_widget_get_visible(row("reading", "Light appearance")));
}

TEST_F(SettingsWindowTest, DarkTurnsTheStyleManagerDarkAndAutoBack) {
  open();
  AdwStyleManager* style = adw_style_manager_get_default();
  rows::select(row("reading", "Appearance"), 2);
  EXPECT_EQ(defaults->string(key::appearance), "dark");
  EXPECT_TRUE(adw_style_manager_get_dark(style));
  rows::select(row("reading", "Appearance"), 0);
  // The scheme is checked and not the dark flag, because under the default scheme that flag
  // follows the desktop. Ending on Auto also leaves the process-wide style manager as later tests
  // expect it.
  EXPECT_EQ(adw_style_manager_get_color_scheme(style), ADW_COLOR_SCHEME_DEFAULT);
}

TEST_F(SettingsWindowTest, MissingThemeStaysSelectedByName) {
  defaults->set_string(key::reading_theme_light, "custom:Gone");
  open();
  // The name comes from the stored id itself, since no theme is there to ask: "custom:Gone" loses
  // its prefix and shows as "Gone (missing)".
  EXPECT_EQ(selected_label(row("reading", "Light appearance")), "Gone (missing)");
  EXPECT_EQ(defaults->string(key::reading_theme_light), "custom:Gone");
}

TEST_F(SettingsWindowTest, InstalledFamilyIsOfferedAfterABuiltInFont) {
  defaults->set_string(key::body_font, "inter");
  defaults->set_string(key::body_font_family, "DejaVu Sans");
  open();
  GtkWidget* text_font = row("reading", "Text font");
  // The remembered family doesn't override the choice of font: with "inter" stored, Inter is
  // selected and DejaVu Sans is only on offer.
  EXPECT_EQ(selected_label(text_font), "Inter");
  auto* model = adw_combo_row_get_model(ADW_COMBO_ROW(text_font));
  const guint n = g_list_model_get_n_items(model);
  // g_list_model_get_item() returns a new reference, which is why this one is released below. The
  // position n - 1 stays good for the selection.
  auto* last = GTK_STRING_OBJECT(g_list_model_get_item(model, n - 1));
  EXPECT_STREQ(gtk_string_object_get_string(last), "DejaVu Sans");
  g_object_unref(last);
  rows::select(text_font, n - 1);
  spin();
  // Picking the family stores "installed" as the font, while the family name keeps its own key.
  EXPECT_EQ(defaults->string(key::body_font), "installed");
}

TEST_F(SettingsWindowTest, HistorySizeAndClearing) {
  EXPECT_EQ(settings_window::history_size_text(0), "Zero bytes");
  // Sizes use decimal units, so 1,500,000 bytes is 1.5 MB. The gap is a no-break space, and a
  // label search with a plain space would find nothing.
  EXPECT_EQ(settings_window::history_size_text(1'500'000), "1.5\u00a0MB");
  open();
  GtkWidget* history_row = row("live", "Reading history");
  ASSERT_NE(history_row, nullptr);
  EXPECT_EQ(store->size(), 1'500'000u);
  EXPECT_NE(find_label(history_row, "1.5\u00a0MB"), nullptr);
  GtkWidget* clear = find_button(history_row, "Clear Reading History…");
  ASSERT_NE(clear, nullptr);
  // Emitting "clicked" directly also works on an insensitive button, so sensitivity has to be
  // asserted on its own.
  ASSERT_TRUE(gtk_widget_get_sensitive(clear));

  // Cancelled, the figure stays; cleared, it drops to zero, spelled out, and the button
  // has nothing left to clear.
  g_signal_emit_by_name(clear, "clicked");
  spin();
  AdwMessageDialog* ask = find_alert("Clear reading history?");
  ASSERT_NE(ask, nullptr);
  adw_message_dialog_response(ask, "1");  // Cancel
  gtk_window_close(GTK_WINDOW(ask));      // as its button does after answering
  spin();
  EXPECT_EQ(store->size(), 1'500'000u);
  EXPECT_NE(find_label(history_row, "1.5\u00a0MB"), nullptr);
  g_signal_emit_by_name(clear, "clicked");
  spin();
  // The first dialog was closed, so the second must be looked up afresh and the old pointer not
  // reused.
  ask = find_alert("Clear reading history?");
  ASSERT_NE(ask, nullptr);
  adw_message_dialog_response(ask, "0");  // Clear Reading History
  gtk_window_close(GTK_WINDOW(ask));
  spin();
  EXPECT_EQ(store->size(), 0u);
  EXPECT_EQ(find_label(history_row, "1.5\u00a0MB"), nullptr);
  EXPECT_NE(find_label(history_row, "Zero bytes"), nullptr);
  EXPECT_FALSE(gtk_widget_get_sensitive(clear));
}

// Where no copy can be written (the Themes folder's place is taken by a file), the reader
// is told so and nothing else changes.
TEST_F(SettingsWindowTest, DuplicateThatCannotBeWrittenSaysSo) {
  core.on_duplicate_builtin_theme = [](const std::string&) {
    return std::string("version = 1\nname = \"Paper\"\n");
  };
  // The file must be in place before open(), so the library meets it from the start. The temporary
  // stream closes at the end of this statement, which puts the text on disk.
  std::ofstream(root / "Themes") << "not a folder";
  auto& w = open();
  GtkWidget* menu_row = row("reading", "Duplicate Theme…");
  ASSERT_NE(menu_row, nullptr);
  GtkWidget* menu = find_menu_button(menu_row);
  ASSERT_NE(menu, nullptr);
  // The popover is asked for from the menu button directly, so its entries can be found without
  // opening the menu.
  GtkWidget* paper =
      find_button(GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(menu))), "Paper");
  ASSERT_NE(paper, nullptr);
  g_signal_emit_by_name(paper, "clicked");
  // The copy is written on the pool; its answer comes back through the main executor.
  ASSERT_TRUE(main.run_until(
      [] { return find_alert("The theme could not be duplicated.") != nullptr; }, 20s));
  adw_message_dialog_response(find_alert("The theme could not be duplicated."), "0");
  spin();
  // The file that blocked the copy must still be a file: a failed duplicate may not replace it
  // with a folder.
  EXPECT_TRUE(fs::is_regular_file(root / "Themes"));
  (void)w;
}

TEST_F(SettingsWindowTest, FolderAccessListsAndRemoves) {
  const auto folder = root / "Pictures";
  fs::create_directories(folder);
  open();
  ASSERT_TRUE(access->grant(files::Url::directory(folder.string())));
  spin();
  ASSERT_EQ(access->folders().peek().size(), 1u);
  // Listed by its path, shortened in the middle where the window is narrow; Remove on
  // its row forgets it.
  GtkWidget* general = window->pane("general");
  GtkWidget* path = find_label(general, access->folders().peek().front().path());
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(path)), PANGO_ELLIPSIZE_MIDDLE);
  // The search starts from the action row around the path, so the button found belongs to this
  // folder and not to another row.
  GtkWidget* remove = find_button(gtk_widget_get_ancestor(path, ADW_TYPE_ACTION_ROW), "Remove");
  ASSERT_NE(remove, nullptr);
  g_signal_emit_by_name(remove, "clicked");
  spin();
  EXPECT_TRUE(access->folders().peek().empty());
  EXPECT_EQ(find_label(general, (folder).string()), nullptr);
  // An absent key and an empty list are both accepted as nothing remembered.
  EXPECT_FALSE(defaults->data_list(key::granted_folder_bookmarks)
                   .value_or(std::vector<std::string>{})
                   .size() > 0);
}

// The display wrapper gives the process its own XDG folders, so the desktop's defaults here
// are the test's own.
TEST_F(SettingsWindowTest, MakeDefaultWritesMimeappsAndShowsTheCheck) {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  // The prefix test guards a real desktop: rfind with position 0 returns 0 for "/tmp/x/share" but
  // npos for a path under a home folder, and then the test skips before writing anything.
  if (!data_home || !config_home || std::string(data_home).rfind("/tmp", 0) != 0)
    GTEST_SKIP() << "needs the display wrapper";
  const fs::path apps = fs::path(data_home) / "applications";
  fs::create_directories(apps);
  // The system can only make an application the default if a desktop entry for it exists and
  // declares the type, so a minimal one is installed first.
  std::ofstream(apps / "studio.quarnel.Studio.desktop")
      << "[Desktop Entry]\nType=Application\nName=Quarnel Studio\nExec=true %f\nMimeType=text/markdown;\n";
  // The database must be rebuilt for the new entry to be found by its MIME type. Where the tool is
  // missing or fails, the test is skipped.
  if (std::system(("update-desktop-database '" + apps.string() + "'").c_str()) != 0) GTEST_SKIP();
  auto& w = open();
  GtkWidget* button =
      find_button(w.pane("general"), "Make Quarnel Studio the Default Markdown Viewer");
  ASSERT_NE(button, nullptr);
  g_signal_emit_by_name(button, "clicked");
  spin();
  // The outside check runs only where xdg-mime is installed; the checks on the window's own rows
  // below run either way.
  if (std::system("command -v xdg-mime >/dev/null 2>&1") == 0) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen("xdg-mime query default text/markdown", "r"),
                                               ::pclose);
    char line[256] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, pipe.get()));
    // fgets() keeps the line end, hence the newline in the expected text.
    EXPECT_STREQ(line, "studio.quarnel.Studio.desktop\n");
  }
  EXPECT_TRUE(
      gtk_widget_get_visible(row("general", "Quarnel Studio is your default Markdown viewer.")));
  // The offer and the confirmation take turns: once the app is the default, the row holding the
  // button is hidden.
  EXPECT_FALSE(gtk_widget_get_visible(gtk_widget_get_ancestor(button, ADW_TYPE_ACTION_ROW)));
  EXPECT_EQ(std::string(adw_action_row_get_subtitle(
                ADW_ACTION_ROW(row("general", "Opens Markdown files")))),
            "Quarnel Studio");

  // A config folder that cannot hold mimeapps.list shows the system's error.
  fs::remove(fs::path(config_home) / "mimeapps.list");
  // Replacing the whole folder with a plain file makes the write fail whatever the user's
  // permissions, even for root.
  fs::remove_all(config_home);
  std::ofstream(config_home) << "not a folder";
  // The button's row is hidden by now, but an emitted signal still reaches its handler.
  g_signal_emit_by_name(button, "clicked");
  spin();
  GtkWidget* error = find_error(w.pane("general"));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(error));
  EXPECT_GT(std::string(gtk_label_get_text(GTK_LABEL(error))).size(), 2u);
  // The row looked again after the failure: it names what the system now opens.
  const auto now = settings::default_viewer::current();
  EXPECT_EQ(std::string(adw_action_row_get_subtitle(
                ADW_ACTION_ROW(row("general", "Opens Markdown files")))),
            now ? now->name : "None");
  EXPECT_EQ(
      gtk_widget_get_visible(row("general", "Quarnel Studio is your default Markdown viewer.")),
      settings::default_viewer::is_this_app(now, "studio.quarnel.Studio"));
  // Puts a folder back at the path, because the environment variable still points there for the
  // rest of the process.
  fs::remove(config_home);
  fs::create_directories(config_home);
}

TEST_F(SettingsWindowTest, PreviewsSeeTheLibraryAndItsChanges) {
  // A library of its own, with the real folder watch, is used here. The catalog on top refers to
  // it, so the library must be declared first.
  settings::ThemeLibrary library((root / "Themes").string(), core, main, pool,
                                 theme_folder_watch(main, nullptr));
  LibraryThemeCatalog catalog(library);
  int changes = 0;
  auto sub = catalog.changed.connect([&changes] { ++changes; });
  EXPECT_TRUE(catalog.contains("paper"));
  settings::ThemeFileLoad load{"custom:Mine", "Mine.qnstheme.toml", {}};
  load.load.summary =
      core_api::ThemeSummary{"custom:Mine", "Mine", "dark", "none", "#000", "#fff", "#0af", false};
  load.load.css = ":root{}";
  // Hands the loaded theme over directly, without a file on disk. One batch must be announced
  // once, and the catalog must already answer for the new id.
  library.apply({load});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(catalog.css("custom:Mine"), ":root{}");
  EXPECT_EQ(catalog.summary("custom:Mine")->name, "Mine");

  auto watch = theme_folder_watch(main, nullptr);
  // Watching a folder that doesn't exist yields nothing, which a caller can test for; once the
  // folder exists the same watch function gives a usable result.
  EXPECT_FALSE(watch((root / "missing").string(), 0.1, [] {}));
  fs::create_directories(root / "Themes");
  EXPECT_TRUE(watch((root / "Themes").string(), 0.1, [] {}));
}

// A desktop whose appearance never changes, so each call the page receives comes from the settings
// and not from the system.
class StillDesktop final : public model::PreviewDesktop {
 public:
  settings::NoSystemAccent accent;
  const settings::SystemAppearance& appearance() const override { return accent; }
};

// An open preview beside the window: each pick reaches its page with the calls it needs
// and no others.
TEST_F(SettingsWindowTest, OpenPreviewReceivesEachChoice) {
  // Each theme gets its own stylesheet, for example ":root{--paper:1}" for "paper", and it must be
  // set before a theme's CSS is asked for.
  core.on_builtin_theme_css = [](const std::string& id) { return ":root{--" + id + ":1}"; };
  open();
  // Refers to the library the window itself uses, so it can only be built after open(), and it
  // goes out of scope before TearDown drops that library.
  LibraryThemeCatalog catalog(*themes);
  StillDesktop desktop;
  model::PreviewController preview(
      model::PreviewController::Services{main, *defaults, core, catalog, desktop});
  auto page = std::make_shared<page_bridge::FakePage>();
  preview.attach(page);
  preview.page_did_load();
  // Returns the method names in alphabetical order and forgets them, so the order of calls doesn't
  // matter and each step sees only its own. The expected lists must therefore be alphabetical too.
  auto sorted_calls = [&page] {
    auto names = page->methods();
    std::sort(names.begin(), names.end());
    page->clear_calls();
    return names;
  };
  using Names = std::vector<std::string>;
  // Discards the calls made while the page was loading.
  sorted_calls();
  struct Case {
    const char* pane;
    const char* title;
    const char* pick;
    Names calls;
  };
  // The cases share one window and one page, so each starts from the state the previous one left.
  // Moving a case can change which calls it should expect.
  const Case cases[] = {
      {"reading", "Text size", "Large", {"setKeyTimeout", "setReading"}},
      // 32 points is large text: the page is told once, when it flips.
      {"reading", "Text size", "Giant", {"setDisplay", "setKeyTimeout", "setReading"}},
      {"reading", "Text size", "Huge", {"setDisplay", "setKeyTimeout", "setReading"}},
      {"reading",
       "Text font",
       settings::title(settings::BodyFont::serif).data(),
       {"setKeyTimeout", "setReading"}},
      {"reading", "Reading width", "Wide", {"setKeyTimeout", "setReading"}},
      {"reading", "Theme", "Dark: Graphite", {"setKeyTimeout", "setTheme"}},
      {"live", "Change highlights", "Keep until scrolled past", {"setChangeHold", "setKeyTimeout"}},
  };
  for (const auto& c : cases) {
    GtkWidget* r = row(c.pane, c.title);
    ASSERT_NE(r, nullptr);
    GListModel* model = adw_combo_row_get_model(ADW_COMBO_ROW(r));
    // The invalid position marks a label that wasn't found, so a renamed choice fails by name and
    // doesn't silently select another row.
    guint index = GTK_INVALID_LIST_POSITION;
    for (guint i = 0; i < g_list_model_get_n_items(model); ++i)
      if (std::string(gtk_string_list_get_string(GTK_STRING_LIST(model), i)) == c.pick) index = i;
    ASSERT_NE(index, GTK_INVALID_LIST_POSITION) << c.pick;
    rows::select(r, index);
    spin();
    EXPECT_EQ(sorted_calls(), c.calls) << c.title << ": " << c.pick;
  }
  EXPECT_EQ(defaults->string(key::change_highlight_hold), "scroll");
  rows::select(row("live", "Change highlights"), 2);  // the same row again: nothing changed
  spin();
  EXPECT_TRUE(sorted_calls().empty());
  rows::select(row("live", "Change highlights"), 0);
  spin();
  // Read without sorted_calls(), which would clear the page's record before the argument could be
  // looked at.
  const auto holds = page->calls_of(page_bridge::PageMethod::set_change_hold);
  ASSERT_EQ(holds.size(), 1u);
  EXPECT_EQ(holds[0].argument("hold"), "fade");

  // A table switch reaches the page as its table options.
  GtkWidget* zebra = row("reading", "Zebra rows and header band");
  ASSERT_NE(zebra, nullptr);
  GtkWidget* sw = adw_action_row_get_activatable_widget(ADW_ACTION_ROW(zebra));
  page->clear_calls();
  // GtkSwitch only notifies when its state really changes, so the single call expected below
  // depends on the switch starting on.
  gtk_switch_set_active(GTK_SWITCH(sw), FALSE);
  spin();
  const auto tables = page->calls_of(page_bridge::PageMethod::set_table_options);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].argument("options")["zebra"], false);
  preview.detach();
}

// The header bar's menu reaches the settings window through the app's own action. Its items
// come once the window has drawn its first frame.
TEST(SettingsMenu, PrimaryMenuOffersSettingsAndQuit) {
  adw_init();
  GtkWidget* window = gtk_window_new();
  // The extra reference keeps the button valid after the window that takes it as child is
  // destroyed. It is released at the very end.
  GtkWidget* button = g_object_ref(settings_window::primary_menu_button());
  gtk_window_set_child(GTK_WINDOW(window), button);
  EXPECT_TRUE(gtk_menu_button_get_primary(GTK_MENU_BUTTON(button)));
  EXPECT_EQ(gtk_menu_button_get_menu_model(GTK_MENU_BUTTON(button)), nullptr);
  gtk_window_present(GTK_WINDOW(window));
  // A frame depends on the display server, so the loop drains the context and sleeps a millisecond
  // between rounds. With 5000 rounds it gives up after roughly five seconds, and the ASSERT then
  // reports the missing menu.
  for (int i = 0; i < 5000 && !gtk_menu_button_get_menu_model(GTK_MENU_BUTTON(button)); ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(1000);
  }
  GMenuModel* menu = gtk_menu_button_get_menu_model(GTK_MENU_BUTTON(button));
  ASSERT_NE(menu, nullptr);
  std::vector<std::pair<std::string, std::string>> items;
  // The menu's top level holds only sections, whose entries are gathered into one flat list. The
  // check fixes the entries and their order but not how they are divided.
  for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
    GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION);
    ASSERT_NE(section, nullptr);
    for (int j = 0; j < g_menu_model_get_n_items(section); ++j) {
      char *label = nullptr, *action = nullptr;
      // The "s" format hands over a copy of the string, to be freed by the caller. A missing
      // attribute leaves the pointer null, which is stored as an empty string.
      g_menu_model_get_item_attribute(section, j, G_MENU_ATTRIBUTE_LABEL, "s", &label);
      g_menu_model_get_item_attribute(section, j, G_MENU_ATTRIBUTE_ACTION, "s", &action);
      items.emplace_back(label ? label : "", action ? action : "");
      g_free(label);
      g_free(action);
    }
    g_object_unref(section);
  }
  using Item = std::pair<std::string, std::string>;
  EXPECT_EQ(items, (std::vector<Item>{{"Settings", "app.preferences"}, {"Quit", "app.quit"}}));
  gtk_window_destroy(GTK_WINDOW(window));
  g_object_unref(button);
}

TEST_F(SettingsWindowTest, ExportAndPrivacyPanesShowTheirDefaults) {
  defaults->set_string(key::appearance, "sepia");
  open();
  struct Case {
    const char* pane;
    const char* row;
    const char* shown;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"privacy", "Remote images", "Ask in each document", {"Ask in each document", "Always load"}},
      {"export", "Preset", "None", {"None", "Draft", "Client"}},
      {"export", "Format", "PDF", {"PDF", "Word (.docx)", "Web page (.html)"}},
      {"export", "Theme", "Project default", {"Project default", "Plain", "Formal"}},
      {"export", "Paper", "Project default", {"Project default", "A4", "US Letter"}},
      {"export",
       "Uncommitted changes",
       "Project setting (mark by default)",
       {"Project setting (mark by default)", "Mark the export", "Mark and warn", "Don't export"}},
      {"reading", "Appearance", "Auto", {"Auto", "Light", "Dark"}},
  };
  for (const auto& c : cases) {
    GtkWidget* r = row(c.pane, c.row);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(selected_label(r), c.shown) << c.row;
    const std::string json = window->describe_json(c.pane);
    std::string items = "[";
    // The string starts as "[", so a length over 1 means an item is already there and a comma is
    // due: Plain and Formal give ["Plain","Formal" before the closing bracket is added.
    for (const auto& i : c.items) items += (items.size() > 1 ? ",\"" : "\"") + i + "\"";
    // Matches raw text, so the title, kind and items must stand in this order with no spaces
    // between them.
    EXPECT_NE(json.find("\"title\":\"" + std::string(c.row) +
                        "\",\"kind\":\"combo\",\"items\":" + items + "]"),
              std::string::npos)
        << json;
  }
  EXPECT_EQ(defaults->string(key::appearance), "sepia") << "shown as Auto, kept as stored";
  // Showing the pane must not store anything: "None" and "Project default" are what absent choices
  // look like.
  EXPECT_EQ(exports::saved(*defaults), exports::SavedChoices{});
  const std::string privacy = window->describe_json("privacy");
  EXPECT_EQ(privacy.find("Mac"), std::string::npos) << privacy;
  EXPECT_EQ(privacy.find("Beta"), std::string::npos) << privacy;
  EXPECT_NE(privacy.find("nothing is sent until you press Send"), std::string::npos) << privacy;
}

TEST_F(SettingsWindowTest, ExportChoicesReachTheNextExport) {
  open();
  struct Case {
    const char* row;
    const char* pick;
    std::string_view key;
    const char* stored;
  };
  // Picks are made by label but stored by id, as "US Letter" becomes "letter". Theme is picked
  // twice so that it ends as a stored empty string and not as a key that was never set.
  const Case cases[] = {
      {"Uncommitted changes", "Don't export", exports::kDirtyKey, "refuse"},
      {"Theme", "Formal", exports::kThemeKey, "formal"},
      {"Theme", "Project default", exports::kThemeKey, ""},
      {"Paper", "US Letter", exports::kPaperKey, "letter"},
      {"Format", "Web page (.html)", exports::kFormatKey, "html"},
      {"Preset", "Client", exports::kPresetKey, "client"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(window->choose("export", c.row, c.pick)) << c.pick;
    EXPECT_EQ(defaults->string(c.key), c.stored) << c.pick;
  }
  const auto saved = exports::saved(*defaults);
  EXPECT_EQ(saved.preset, "client");
  // Only the uncommitted changes and paper choices remain as overrides. The format is read
  // separately and the preset has its own field.
  EXPECT_EQ(saved.overrides,
            (std::vector<core_api::SettingOverride>{{"dirty", "refuse"}, {"paper", "letter"}}))
      << "an empty theme is no override";
  EXPECT_EQ(exports::saved_format(*defaults), exports::ExportFormat::html);
}

TEST_F(SettingsWindowTest, DeletedDefaultPresetShowsNoneAndStaysStored) {
  defaults->set_string(exports::kPresetKey, "Gone");
  open();
  // None is only how the unknown preset is shown. The stored id stays until the reader picks
  // another one.
  EXPECT_EQ(selected_label(row("export", "Preset")), "None");
  EXPECT_EQ(defaults->string(exports::kPresetKey), "Gone");
  EXPECT_TRUE(window->choose("export", "Preset", "Draft"));
  EXPECT_EQ(defaults->string(exports::kPresetKey), "draft");
}

TEST_F(SettingsWindowTest, SendFeedbackButtonAsksForTheMail) {
  int asked = 0;
  // Builds the window by hand because the callback must be in the services before the window is
  // made. History and folder access are left out, and the pane can be searched without presenting
  // the window.
  themes = std::make_unique<settings::ThemeLibrary>((root / "Themes").string(), core, main, pool,
                                                    settings::ThemeFolderWatch{});
  SettingsServices services{*defaults, *themes, fonts, core, system};
  // Captures a local by reference while the window lives until TearDown, so the button must not be
  // clicked after this body ends.
  services.send_feedback = [&] { ++asked; };
  window = std::make_unique<SettingsWindow>(services);
  GtkWidget* button = find_button(window->pane("privacy"), "Send Feedback…");
  ASSERT_NE(button, nullptr);
  g_signal_emit_by_name(button, "clicked");
  EXPECT_EQ(asked, 1);
}

// The probe the end-to-end run reads the window through: the rows as shown, and picks.
TEST_F(SettingsWindowTest, ProbeDescribesRowsAndPicksAsTheReader) {
  auto& w = open();
  const std::string json = w.describe_json("reading");
  EXPECT_NE(json.find(R"("title":"Appearance")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("selected":"Auto")"), std::string::npos);
  EXPECT_NE(json.find(R"("title":"Zebra rows and header band")"), std::string::npos);
  // An unknown pane gives the JSON word null as text, so a reader of the probe still gets valid
  // JSON.
  EXPECT_EQ(w.describe_json("nowhere"), "null");
  EXPECT_TRUE(w.choose("reading", "Appearance", "Dark"));
  EXPECT_EQ(defaults->string(key::appearance), "dark");
  EXPECT_TRUE(w.choose("reading", "Tint Yes / No / Unknown cells", "true"));
  // The fallback is false, so reading true proves the pick was written.
  EXPECT_EQ(defaults->bool_for_key(key::tables_tint, false), true);
  // A value the row doesn't offer, or a row that doesn't exist, is refused with false, and the
  // earlier pick stays stored.
  EXPECT_FALSE(w.choose("reading", "Appearance", "Sepia"));
  EXPECT_FALSE(w.choose("reading", "Tint Yes / No / Unknown cells", "maybe"));
  EXPECT_FALSE(w.choose("reading", "No such row", "x"));
  EXPECT_EQ(defaults->string(key::appearance), "dark");
  // Returns the process-wide style manager from dark to the desktop's choice for the tests that
  // follow.
  w.choose("reading", "Appearance", "Auto");
}

}  // namespace
}  // namespace quarnel::app::gtk
