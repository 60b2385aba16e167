#pragma once
// Which application the desktop opens Markdown files with, making this one that default,
// and the applications "Open in Editor" may hand documents to. Defaults live in the
// desktop's mimeapps.list, read and written through GIO.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app {

struct DesktopApp {
    std::string id;  // "name.desktop"
    std::string name;
    friend bool operator==(const DesktopApp&, const DesktopApp&) = default;
};

namespace default_viewer {
inline constexpr std::string_view kMarkdownType = "text/markdown";

std::optional<DesktopApp> current(std::string_view content_type = kMarkdownType);
bool is_this_app(const std::optional<DesktopApp>& app, std::string_view this_app_id);
// Sets the app as the default for Markdown and then for the ".md" extension; the first
// failure as the system words it.
std::expected<void, std::string> make_default(std::string_view this_app_id);
}  // namespace default_viewer

namespace editor_choice {
// The applications the desktop lists for Markdown, without this one.
std::vector<DesktopApp> candidates(std::string_view this_app_id);
// The automatic choice: the plain-text default, else the first candidate.
std::optional<DesktopApp> automatic(std::string_view this_app_id);
}  // namespace editor_choice

}  // namespace quarnel::app
