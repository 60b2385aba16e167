#pragma once
// What the settings panes share: the services, the window, and the rows a test can find.

#include <adwaita.h>

#include <map>
#include <string>
#include <vector>

#include "quarnel/app/cli_token_import.hpp"
#include "quarnel/app/settings_window.hpp"
#include "quarnel/app/sign_in_model.hpp"
#include "quarnel/app/signal.hpp"
#include "quarnel/app/swatch_image.hpp"

namespace quarnel::app::gtk {

struct SettingsWindow::Impl {
  explicit Impl(SettingsServices s) : services(std::move(s)), swatches(services.system) {}
  ~Impl();

  SettingsServices services;
  SwatchCache swatches;
  GtkWindow* window = nullptr;
  std::map<std::string, GtkWidget*> pages;
  std::vector<runtime::Subscription> subscriptions;
  // Rebuilds the parts of a pane that follow stored values or the theme library.
  std::vector<std::function<void()>> on_shown;
};

GtkWidget* build_general_page(SettingsWindow::Impl& impl);
GtkWidget* build_reading_page(SettingsWindow::Impl& impl);
GtkWidget* build_live_updates_page(SettingsWindow::Impl& impl);
GtkWidget* build_read_aloud_page(SettingsWindow::Impl& impl);
GtkWidget* build_export_page(SettingsWindow::Impl& impl);
GtkWidget* build_accounts_page(SettingsWindow::Impl& impl);
GtkWidget* build_privacy_page(SettingsWindow::Impl& impl);
// The command-line token import's sheet over `parent`; `finished` runs once, when it closes.
GtkWindow* show_cli_token_import(GtkWindow* parent, std::unique_ptr<CliTokenImport> model,
                                 std::function<void()> finished);
// Checks a token away from the main thread and keeps it as an account of the server kind
// and host; `done` runs on the main thread, whoever asked meanwhile gone or not.
void add_account(AccountServices& services, const std::string& token,
                 forge_clients::RemoteAccounts::Server server, const std::string& host,
                 std::function<void(std::optional<forge_clients::RemoteAccounts::Outcome>)> done);
// The browser sign-in's sheet over `parent`. `finished` gets the account on Done and none on
// Cancel or "Paste a Token" (then `paste_token` runs); the owner closes the sheet. Closed any
// other way, it abandons the sign-in and calls neither.
GtkWindow* show_sign_in(GtkWindow* parent, std::unique_ptr<forge_clients::SignInModel> model,
                        core_api::RemoteForge forge,
                        std::function<void(const std::string&)> open_url,
                        std::function<void(std::optional<forge::ForgeAccount>)> finished,
                        std::function<void()> paste_token);
namespace sign_in_sheet {
std::string admin_instructions(const std::string& host);
std::string page_host(const std::string& url, const std::string& fallback);
}  // namespace sign_in_sheet
// The sheet that lists installed families for a role; `choose` gets the picked name.
void show_font_chooser(GtkWindow* parent, const settings::installed_fonts::Listing& fonts,
                       settings::FontRole role, const std::string& current,
                       std::function<void(const std::string&)> choose);

}  // namespace quarnel::app::gtk
