#pragma once
// The settings window: General, Reading, Live Updates, Read Aloud, Export, Accounts and
// Privacy panes as libadwaita preference pages, 520 px wide. Every choice is written to the user
// defaults at once; open previews follow through their live-preview keys.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/installed_fonts.hpp"
#include "quarnel/app/remote_accounts.hpp"
#include "quarnel/app/sign_in_model.hpp"
#include "quarnel/app/speech_engine.hpp"
#include "quarnel/app/theme_library.hpp"

namespace quarnel::app::docfiles {
class ReadingHistoryStore;
}  // namespace quarnel::app::docfiles

namespace quarnel::app::files {
class FolderAccess;
}  // namespace quarnel::app::files

namespace quarnel::app::settings {
class SystemAppearance;
}  // namespace quarnel::app::settings

namespace quarnel::app::readaloud {
class ReadAloud;
class VoicePreview;
}  // namespace quarnel::app::readaloud

namespace quarnel::app::runtime {
class Executor;
class BackgroundPool;
}  // namespace quarnel::app::runtime

namespace quarnel::app::gtk {

// The Accounts pane's stores: the token check runs on `pool`, everything else on `main`.
// `remote`'s host steps remove what signing out of a host's last account takes with it.
struct AccountServices {
  forge::ForgeTokens& tokens;
  const forge_clients::RemoteAccounts& remote;
  forge::AccountRouting& routing;
  runtime::Executor& main;
  runtime::BackgroundPool& pool;
  // Who owns a token; empty: the server's own answer (`remote.check`).
  forge_clients::RemoteAccounts::Check check = {};
  // The browser sign-in's network steps; empty ones are the real device flow.
  forge_clients::SignInModel::Steps sign_in = {};
};

struct SettingsServices {
  settings::DefaultsStore& defaults;
  settings::ThemeLibrary& themes;
  const settings::installed_fonts::Listing& fonts;
  core_api::CoreApi& core;
  const settings::SystemAppearance& system;
  docfiles::ReadingHistoryStore* history = nullptr;
  files::FolderAccess* folder_access = nullptr;
  std::string app_id = "studio.quarnel.Studio";
  std::string app_name = "Quarnel Studio";
  std::function<void(const std::string& folder)> open_folder = {};
  std::function<void(const std::string& file)> reveal = {};
  std::function<void(const std::string& url)> open_url = {};
  // Reading aloud: the reading in progress, the voices offered and their samples; without
  // them the Read Aloud pane still stores its choices.
  readaloud::ReadAloud* reader = nullptr;
  std::function<std::vector<readaloud::Voice>()> voices = {};
  readaloud::VoicePreview* voice_preview = nullptr;
  // Without them the Accounts pane says it is not available.
  AccountServices* accounts = nullptr;
  // The Privacy pane's "Send Feedback…".
  std::function<void()> send_feedback = {};
};

namespace settings_window {
inline constexpr int kWidth = 520;
// What the appearance choice asks of the whole application: libadwaita's colour scheme.
void apply_appearance(const settings::DefaultsStore& defaults);
// The reading history's size in decimal units, zero spelled out.
std::string history_size_text(std::uint64_t bytes);
// The header bar's primary menu: Settings (app.preferences) and Quit (app.quit).
GtkWidget* primary_menu_button();
}  // namespace settings_window

class SettingsWindow {
 public:
  explicit SettingsWindow(SettingsServices services, GtkApplication* app = nullptr);
  ~SettingsWindow();
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;

  GtkWindow* window() const;
  void present();

  // For tests and the test interface: the first row with this title on a pane
  // ("general", "reading", "live", "readAloud", "export", "accounts", "privacy"), or null.
  GtkWidget* row(const std::string& pane, const std::string& title) const;
  GtkWidget* pane(const std::string& name) const;
  // For the test interface: the shown rows of a pane (title, kind, items and selection or
  // switch state) and its shown texts, as JSON; "null" for an unknown pane.
  std::string describe_json(const std::string& pane) const;
  // Picks the combo item with this label, or sets a switch row ("true", "false"), as the
  // reader would; false when no such row or item is shown.
  bool choose(const std::string& pane, const std::string& title, const std::string& value);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel::app::gtk
