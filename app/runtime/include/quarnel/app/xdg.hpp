#pragma once
// The per-user folders of the XDG base-directory rules, read from the environment on each
// call. A relative XDG_* value is ignored, as the rules require.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quarnel::app::runtime::xdg {

inline constexpr std::string_view kAppFolder = "quarnel-studio";

// $HOME, else the home folder of the account database.
std::optional<std::filesystem::path> home();

std::filesystem::path config_home();                 // $XDG_CONFIG_HOME or ~/.config
std::filesystem::path data_home();                   // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path cache_home();                  // $XDG_CACHE_HOME or ~/.cache
std::filesystem::path state_home();                  // $XDG_STATE_HOME or ~/.local/state
std::optional<std::filesystem::path> runtime_dir();  // $XDG_RUNTIME_DIR, when absolute

// The app's folder under each of them.
std::filesystem::path app_config_dir();
std::filesystem::path app_data_dir();
std::filesystem::path app_cache_dir();
std::filesystem::path app_state_dir();

// A folder only this user can enter (0700), under the runtime folder or else the cache
// folder, for files that must not land in the shared system temporary folder. Created
// when missing; refused when it exists as a link or belongs to someone else.
std::expected<std::filesystem::path, std::string> private_temp_dir();

}  // namespace quarnel::app::runtime::xdg
