#pragma once
// The two documents the app opens of its own accord: the Welcome document, whose copy shows a
// live update a few seconds after it opens, and What's New, the change log opened once after
// an update. Both are written into the app's "Welcome" folder and opened from there like any
// file. The texts here are pure; writing and opening are the caller's.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::shell::welcome {

inline constexpr std::string_view kWelcomeName = "Welcome to Quarnel Studio.md";
inline constexpr std::string_view kWhatsNewName = "What's New in Quarnel Studio.md";
inline constexpr std::string_view kDemoStart = "<!-- qnv-live-demo:start -->";
inline constexpr std::string_view kDemoEnd = "<!-- qnv-live-demo:end -->";
inline constexpr std::chrono::seconds kDemoDelay{4};
// What a launch remembers: that the Welcome document was opened once, and the version What's
// New was last considered for.
inline constexpr std::string_view kWelcomeShownKey = "welcomeShown";
inline constexpr std::string_view kWhatsNewSeenKey = "whatsNewSeenVersion";

std::string_view welcome_text();
std::string_view changelog_text();
// The version the change log is for, as the build names it.
std::string_view version();

// The Welcome text with its marked passage rewritten to say the update came at `time`; none
// when the copy is no longer the shipped text (the reader changed it) or the markers are
// missing or out of order.
std::optional<std::string> live_demo(std::string_view shipped, std::string_view copy,
                                     std::string_view time);

// Whether `path` is the Welcome copy in `folder`, both taken lexically normal.
bool is_welcome(const std::optional<std::string>& path, const std::filesystem::path& folder);

// Whether What's New is due for `current`; records `current` as seen whatever the answer. The
// first launch records without showing; any other version than the one seen shows it.
bool whats_new_due(settings::DefaultsStore& defaults, std::string_view current);

}  // namespace quarnel::app::shell::welcome
