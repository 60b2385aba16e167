#pragma once
// Which application the desktop opens Markdown files with, making this one that default,
// and the applications "Open in Editor" may hand documents to. Defaults live in the
// desktop's mimeapps.list, read and written through GIO.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::settings {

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
// The automatic choice: the first candidate, else the plain-text default.
std::optional<DesktopApp> automatic(std::string_view this_app_id);
// The editor "Open in Editor" uses: the stored desktop id while that application is
// installed, else the automatic choice. A stored id that has gone stays stored.
std::optional<DesktopApp> current(std::string_view stored_id, std::string_view this_app_id);

// Editors that open a file at a line through an address of their own, by desktop id.
struct LineScheme {
  std::string_view desktop_id;
  std::string_view editor;
  // "%p" is the file's percent-encoded path (it begins with "/"), "%l" the line.
  std::string_view address;
};
const std::vector<LineScheme>& line_schemes();
// The address that opens `path` at `line` in this editor; none for an editor without one.
std::optional<std::string> line_address(std::string_view desktop_id, std::string_view path,
                                        std::int64_t line);
// Opens the file in the editor, at the line where the editor takes one and something
// handles its address; else the file alone. The system's message when nothing opened.
std::expected<void, std::string> open(const DesktopApp& editor, const std::string& path,
                                      std::int64_t line);
}  // namespace editor_choice

}  // namespace quarnel::app::settings
