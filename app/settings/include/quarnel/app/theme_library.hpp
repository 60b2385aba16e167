#pragma once
// The catalogue of reading themes: the core's built-in themes and the reader's own
// "*.qnstheme.toml" files in one watched folder. A file that stops loading keeps its last
// good version; a file that vanishes stays for one more reload, so saving by replacing the
// file never makes the theme blink out of the lists.

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/natural_order.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/reading_theme.hpp"
#include "quarnel/app/registration.hpp"
#include "quarnel/app/signal.hpp"

namespace quarnel::app::settings {

namespace theme_library {
inline constexpr std::string_view kExtension = ".qnstheme.toml";
inline constexpr std::string_view kCustomPrefix = "custom:";
// More files than this are not loaded: a folder of thousands would stall every reload.
inline constexpr std::size_t kMaxFiles = 200;
inline constexpr double kWatchLatency = 0.1;
inline constexpr runtime::Duration kSettleDelay = std::chrono::milliseconds(200);
// How long a vanished file's theme is kept before a second scan confirms it is gone.
inline constexpr runtime::Duration kMissingRecheck = std::chrono::seconds(1);

// "$XDG_DATA_HOME/quarnel-studio/Themes".
std::string default_folder();
}  // namespace theme_library

// One scanned file: its id ("custom:" + name without the extension), name and load.
struct ThemeFileLoad {
  std::string id;
  std::string file_name;
  core_api::ThemeLoad load;
  friend bool operator==(const ThemeFileLoad&, const ThemeFileLoad&) = default;
};

// (folder, latency in seconds, on change) -> the live watch, released to stop it; none
// when the folder cannot be watched. The app makes it from its WatcherFactory.
using ThemeFolderWatch = std::function<std::optional<runtime::Registration>(
    const std::string& folder, double latency, std::function<void()> on_change)>;

using ThemeScan = std::function<std::vector<ThemeFileLoad>(const std::string& folder)>;

enum class DuplicateErrorKind { unknown_theme, io };
struct DuplicateError {
  DuplicateErrorKind kind = DuplicateErrorKind::unknown_theme;
  std::string message;  // the system's text for io
  friend bool operator==(const DuplicateError&, const DuplicateError&) = default;
};
using DuplicateResult = std::expected<std::string, DuplicateError>;  // the new file's path

class ThemeLibrary {
 public:
  // Reads the built-in themes; watches and reads nothing yet. `core`, `main` and `pool`
  // must outlive the library.
  ThemeLibrary(std::string folder, core_api::CoreApi& core, runtime::Executor& main,
               runtime::BackgroundPool& pool, ThemeFolderWatch watch);
  ~ThemeLibrary();
  ThemeLibrary(const ThemeLibrary&) = delete;
  ThemeLibrary& operator=(const ThemeLibrary&) = delete;

  // Starts watching and loading, once.
  void start();
  // After start: watches again when the folder has gone, then reloads at once.
  void refresh();
  // Creates the folder with its parents; false on any failure.
  bool ensure_folder() const;
  // Replaces any scheduled reload; the settle delay applies when none is given.
  void schedule_reload(std::optional<runtime::Duration> delay = std::nullopt);
  // Scans off the main executor; applies the result only if no newer reload began.
  void reload();
  // Merges one scan into the state; posts did_change when anything differs.
  void apply(std::vector<ThemeFileLoad> loads);

  // Lists and loads the folder's theme files: hidden files skipped, no descent, at most
  // kMaxFiles in file-manager order. A folder that cannot be listed gives none.
  static std::vector<ThemeFileLoad> scan(const std::string& folder, core_api::CoreApi& core);
  // Drops line and paragraph separators, control and format characters.
  static std::string display_safe(std::string_view text);
  // Labels for user themes whose name (any case) another theme shares.
  static std::map<std::string, std::string> display_names(
      const std::vector<core_api::ThemeSummary>& files,
      const std::vector<core_api::ThemeSummary>& builtins);

  std::vector<core_api::ThemeSummary> themes() const;
  std::vector<core_api::ThemeSummary> light_themes() const;
  std::vector<core_api::ThemeSummary> dark_themes() const;
  bool contains(const std::string& id) const;
  std::optional<core_api::ThemeSummary> summary(const std::string& id) const;
  // Reads no observed state: the preview re-reads it on did_change.
  std::optional<std::string> css(const std::string& id);
  std::string display_name(const std::string& id) const;
  std::vector<std::string> warning_lines() const;

  // Writes an editable copy of a built-in theme under the first free name and reloads;
  // `done` runs on the main executor.
  void duplicate(const std::string& builtin_id, std::function<void(DuplicateResult)> done);
  // The file of an offered user theme; none for built-ins and broken files.
  std::optional<std::string> file_path(const std::string& id) const;
  // What an HTML export embeds for a choice; none when a theme of it is not offered.
  std::optional<core_api::HtmlReadingTheme> html_reading_theme(
      const ReadingThemeChoice& choice) const;

  const std::string& folder() const { return folder_; }
  const std::vector<core_api::ThemeSummary>& builtins() const { return builtins_; }
  const runtime::Observable<std::vector<core_api::ThemeSummary>>& files() const { return files_; }
  const runtime::Observable<std::map<std::string, std::vector<std::string>>>& warnings() const {
    return warnings_;
  }
  bool is_started() const { return started_; }
  runtime::Duration settle_delay() const { return theme_library::kSettleDelay; }
  // Tests replace the scan to hold a reload back or feed one directly.
  void set_scan(ThemeScan scan) { scan_ = std::move(scan); }

  // Posted after every apply that changed anything.
  runtime::Signal<> did_change;

 private:
  void watch();

  std::string folder_;
  core_api::CoreApi& core_;
  runtime::Executor& main_;
  runtime::BackgroundPool& pool_;
  ThemeFolderWatch watch_factory_;
  std::vector<core_api::ThemeSummary> builtins_;
  runtime::Observable<std::vector<core_api::ThemeSummary>> files_;
  runtime::Observable<std::map<std::string, std::vector<std::string>>> warnings_;
  std::map<std::string, std::string> file_css_;
  std::map<std::string, std::string> builtin_css_;
  runtime::Observable<std::map<std::string, std::string>> display_names_;
  runtime::Observable<std::map<std::string, std::string>> broken_file_names_;
  std::map<std::string, std::string> file_names_;
  std::optional<runtime::Registration> watcher_;
  runtime::Registration pending_reload_;
  bool started_ = false;
  std::uint64_t reload_generation_ = 0;
  std::set<std::string> missing_once_;
  ThemeScan scan_;
  // Background work and timers check it before touching a library that is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

namespace theme_copies {
// A theme name as a file base name: invisible characters dropped, "/", ":" and "\" as
// "-", full stops and white space trimmed; "Theme" when nothing is left.
std::string safe_file_name(std::string_view name);
// Writes `text` as "<base>.qnstheme.toml", else "<base> 2.qnstheme.toml" and so on up to
// 1000, never over an existing file; the folder is created first. The path, or the
// system's message.
std::expected<std::string, std::string> write_new(const std::string& text,
                                                  const std::string& folder,
                                                  const std::string& base);
}  // namespace theme_copies

}  // namespace quarnel::app::settings
