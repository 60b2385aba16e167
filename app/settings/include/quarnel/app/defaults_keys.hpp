#pragma once
// The one table of user-defaults keys. Every reader and writer takes its key from here
// instead of writing the string out; the strings are part of the stored format.

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace quarnel::app::settings {
class DefaultsStore;
}

namespace quarnel::app::settings::defaults::key {

inline constexpr std::string_view appearance = "appearance";
inline constexpr std::string_view reading_width = "reading.width";
inline constexpr std::string_view body_font = "reading.bodyFont";
inline constexpr std::string_view code_font = "reading.codeFont";
inline constexpr std::string_view line_spacing = "reading.lineSpacing";
inline constexpr std::string_view text_size = "reading.textSize";
inline constexpr std::string_view body_font_family = "reading.bodyFontFamily";
inline constexpr std::string_view code_font_family = "reading.codeFontFamily";
inline constexpr std::string_view remote_images = "privacy.remoteImages";
inline constexpr std::string_view reading_theme = "reading.theme";
inline constexpr std::string_view reading_theme_light = "reading.themeLight";
inline constexpr std::string_view reading_theme_dark = "reading.themeDark";
inline constexpr std::string_view present_theme = "present.theme";
inline constexpr std::string_view keyboard_navigation = "keyboardNavigation";
inline constexpr std::string_view key_sequence_timeout = "keyboard.sequenceTimeout";
inline constexpr std::string_view code_line_numbers = "code.lineNumbers";
inline constexpr std::string_view code_wrap = "code.wrap";
inline constexpr std::string_view tables_wide = "tables.wide";
inline constexpr std::string_view tables_zebra = "tables.zebra";
inline constexpr std::string_view tables_hover = "tables.hover";
inline constexpr std::string_view tables_sticky = "tables.sticky";
inline constexpr std::string_view tables_tint = "tables.tint";
inline constexpr std::string_view read_aloud_voice = "readAloud.voice";
inline constexpr std::string_view read_aloud_rate = "readAloud.rate";
inline constexpr std::string_view read_aloud_read_code = "readAloud.readCode";
inline constexpr std::string_view read_aloud_skip_tables = "readAloud.skipTables";
inline constexpr std::string_view web_document_sources = "webDocument.sources";
inline constexpr std::string_view read_aloud_highlight_words = "readAloud.highlightWords";
inline constexpr std::string_view change_highlight_hold = "changeHighlightHold";
inline constexpr std::string_view changes_show_pill = "changes.showPill";
inline constexpr std::string_view show_changes_since_last_read = "showChangesSinceLastRead";
inline constexpr std::string_view compare_last_target = "compare.lastTarget";
inline constexpr std::string_view compare_on_reopen = "compare.onReopen";
inline constexpr std::string_view default_zoom = "defaultZoom";
inline constexpr std::string_view status_bar_visible = "statusBar.visible";
inline constexpr std::string_view reading_positions = "readingPositions";
inline constexpr std::string_view listen_positions = "listenPositions";
inline constexpr std::string_view listen_last = "listen.last";
inline constexpr std::string_view tab_selections = "tabSelections";
inline constexpr std::string_view gitignore_offered = "gitignoreOffered";
inline constexpr std::string_view granted_folder_bookmarks = "grantedFolderBookmarks";
inline constexpr std::string_view recent_folders = "qnv.recentFolders";
inline constexpr std::string_view share_audience = "review.shareAudience";
inline constexpr std::string_view forge_accounts = "remote.accounts";
inline constexpr std::string_view forge_account_owners = "forge.accountOwners";
inline constexpr std::string_view forge_installations = "forge.installations";
inline constexpr std::string_view git_lab_application_ids = "forge.gitLabApplicationIDs";
inline constexpr std::string_view git_lab_hosts = "remote.gitlabHosts";
inline constexpr std::string_view favorites = "favorites.v1";
inline constexpr std::string_view favorites_unreadable = "favorites.v1.unreadable";
// Beside "webDocument.sources": the order in which the web documents were saved.
inline constexpr std::string_view web_document_saved_at = "webDocument.savedAt";
// What a start without a file shows, and the window-restoration switch it decides.
inline constexpr std::string_view at_launch = "atLaunch";
inline constexpr std::string_view restore_windows = "restoreWindows";
// The desktop id of the editor "Open in Editor" uses; empty for the automatic choice.
inline constexpr std::string_view editor_app_path = "editorAppPath";

// The keys whose changes reach open previews at once, in the order they are compared.
inline constexpr std::array<std::string_view, 22> live_preview = {
    reading_width,
    body_font,
    code_font,
    line_spacing,
    body_font_family,
    code_font_family,
    text_size,
    code_line_numbers,
    code_wrap,
    tables_wide,
    tables_zebra,
    tables_hover,
    tables_sticky,
    tables_tint,
    change_highlight_hold,
    changes_show_pill,
    reading_theme,
    reading_theme_light,
    reading_theme_dark,
    present_theme,
    keyboard_navigation,
    key_sequence_timeout,
};

inline constexpr std::string_view folder_last_page_prefix = "qnv.folder.lastPage.";

// The prefix followed by the folder's path, unchanged.
std::string folder_last_page(std::string_view folder_path);

}  // namespace quarnel::app::settings::defaults::key

namespace quarnel::app::settings::defaults {

// An enumerated setting: its raw strings and the value that applies when the key is
// absent or holds anything else.
struct Choice {
  std::string_view key;
  std::string_view fallback;
  std::span<const std::string_view> values;
};

// The choice entry of `key`, or null for keys that are not enumerated.
const Choice* choice_of(std::string_view key);

// The stored raw string of an enumerated key when it is one of its values, else its
// fallback; empty for keys that are not enumerated.
std::string choice(const DefaultsStore& store, std::string_view key);

// "readAloud.rate": to the nearest tenth within 0.5 ... 2.0; 1.0 when absent.
double read_aloud_rate(const DefaultsStore& store);
// "defaultZoom": 1.0 when absent or not above 0, else within 0.5 ... 3.0.
double default_zoom(const DefaultsStore& store);

}  // namespace quarnel::app::settings::defaults
