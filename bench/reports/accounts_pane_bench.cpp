// The Accounts pane with 50 accounts, built and shown in a window until the display is idle,
// against a bare list of 50 rows of the same kind (title, subtitle and a button) shown the
// same way. Prints the best of N rounds of each and their ratio. Needs a display.

#include <adwaita.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "quarnel/app/accounts_pane.hpp"
#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/app/stub_core.hpp"
#include "quarnel/app/theme_catalog.hpp"
#include "settings_window_impl.hpp"

namespace app = quarnel::app;

namespace {

// Reports no families and refuses to load any, so the settings window gets its font listing
// without a look at the fonts of the machine.
class NoFonts final : public app::settings::installed_fonts::Listing {
 public:
  std::set<std::string> installed_family_names() const override { return {}; }
  bool can_load_family(const std::string&) const override { return false; }
  std::vector<app::settings::installed_fonts::Family> installed_families() const override {
    return {};
  }
};

// Drains two queues in turn, GLib's default main context and the executor's tasks. Work run in one
// may queue work in the other, so a single pass could leave some behind; the fixed count keeps the
// call bounded.
void spin(app::runtime::ManualExecutor& main) {
  for (int round = 0; round < 5; ++round) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    main.run_until_idle();
  }
}

// Shows `page` in a window of the pane's width and waits until it is drawn.
double shown(app::runtime::ManualExecutor& main, const std::function<GtkWidget*()>& page) {
  // The clock starts before page() is called, so building the widgets counts as well as showing
  // them.
  const auto start = std::chrono::steady_clock::now();
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 520, 640);
  gtk_window_set_child(GTK_WINDOW(window), page());
  gtk_window_present(GTK_WINDOW(window));
  spin(main);
  while (!gtk_widget_get_mapped(window)) spin(main);
  // Taken before the window is destroyed, so that tearing down the widgets is not counted.
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  gtk_window_destroy(GTK_WINDOW(window));
  // Runs what the destruction left queued, which would otherwise fall into the next measurement.
  spin(main);
  return s;
}

// The rows use the same logins and host as the accounts that main saves, so both sides have like
// texts to lay out.
GtkWidget* bare_rows(int count) {
  GtkWidget* page = adw_preferences_page_new();
  GtkWidget* group = adw_preferences_group_new();
  adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(group), "Accounts");
  for (int i = 0; i < count; ++i) {
    GtkWidget* row = adw_action_row_new();
    const std::string login = "user" + std::to_string(i);
    // The row reads its title as Pango markup by default; these logins hold only letters and
    // digits, so they need no escaping.
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), login.c_str());
    adw_action_row_set_subtitle(ADW_ACTION_ROW(row), "gitlab.example.org");
    GtkWidget* button = gtk_button_new_with_label("Sign Out\u2026");
    // The default alignment would stretch the button to the full height of the row.
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), button);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
  }
  adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(group));
  // The page still has its floating reference here; gtk_window_set_child takes it over, and the
  // page then goes with the window.
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, which max raises to one round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Has to come before any widget is made; it initialises GTK as well.
  adw_init();
  // mkdtemp writes the chosen name over the X's in place, so this must be a writable array and not
  // a pointer to a literal.
  char tmpl[] = "/tmp/qnv-accounts-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const std::filesystem::path root = tmpl;
  // Locals are destroyed in reverse order, so the executor and the pool, declared first, outlive
  // the stores and services that are given them.
  app::runtime::ManualExecutor main;
  app::runtime::BackgroundPool pool{1};
  app::core_bindings::RealCore core;
  app::core_api::FakeCore fake;
  NoFonts fonts;
  app::settings::NoSystemAccent system;
  app::forge::MemorySecretStore secrets;
  // The lambda holds core by reference, so core has to be declared before hosts and outlive it.
  app::forge::ForgeHost hosts{[&](const std::string& h) { return core.normalize_host(h); }, {}};
  app::forge_clients::RemoteAccounts remote{hosts};
  app::settings::DefaultsStore defaults(root / "defaults.json", main);
  app::forge::ForgeTokens tokens(secrets, defaults, hosts);
  app::forge::AccountRouting routing(defaults);
  app::settings::ThemeLibrary themes((root / "Themes").string(), fake, main, pool,
                                     app::settings::ThemeFolderWatch{});
  // The logins run from user0 to user49 on one host, so no two accounts are the same. They are
  // saved before any timing.
  for (int i = 0; i < 50; ++i) {
    app::forge::ForgeAccount account{"gitlab.example.org", app::core_api::RemoteForge::gitlab,
                                     "user" + std::to_string(i), std::nullopt};
    if (!tokens.save("token-" + std::to_string(i), account)) return 1;
  }
  app::gtk::AccountServices services{
      tokens,
      remote,
      routing,
      main,
      pool,
      [](const std::string&, app::core_api::RemoteForge,
         const std::string&) -> app::forge::ForgeResult<std::string> { return std::string("x"); }};

  // Far more seconds than a round takes, so the first round replaces both values.
  double pane = 1e9, bare = 1e9;
  for (int r = 0; r < rounds; ++r) {
    app::gtk::SettingsServices s{defaults, themes, fonts, fake, system};
    s.accounts = &services;
    // Made anew in each round and before shown starts its clock, so the time covers the page and
    // its display but not this setup.
    app::gtk::SettingsWindow::Impl impl(s);
    pane = std::min(pane, shown(main, [&] { return app::gtk::build_accounts_page(impl); }));
    // Measured in the same round as the pane, so that a slow spell of the machine is likelier to
    // touch both sides.
    bare = std::min(bare, shown(main, [] { return bare_rows(50); }));
  }
  std::printf("accounts pane %.4f s, bare list %.4f s\n", pane, bare);
  // Above 1 the pane is the slower: 0.030 s against 0.020 s prints 1.500.
  std::printf("accounts pane / bare list = %.3f\n", pane / bare);
  std::error_code ec;
  // With an error code the call does not throw, so a failed cleanup leaves the result and the exit
  // status as they are.
  std::filesystem::remove_all(root, ec);
  return 0;
}
