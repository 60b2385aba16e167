#pragma once
// "Open from Clipboard": the clipboard's text saved as a Markdown document of its own in the
// app's "Clipboard" folder, which keeps the newest twenty. Stateless; any thread.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarnel::app::shell::clipboard_document {

inline constexpr std::size_t kKept = 20;

// The texts of the two alerts.
inline constexpr std::string_view kNothingTitle = "Nothing to open";
inline constexpr std::string_view kNothingDetail =
    "The clipboard has no text. Copy some Markdown, then choose Open from Clipboard again.";
inline constexpr std::string_view kFailedTitle = "Couldn't open the clipboard";
inline constexpr std::string_view kFailedDetail =
    "Quarnel Studio couldn't save the clipboard's text as a document in its Clipboard folder.";

// The "Clipboard" folder of the app's data folder.
std::filesystem::path default_folder();

// False for text of only white space and line breaks.
bool has_text(std::string_view text);

// "Clipboard 2025-03-01T09.05.07.md" for that instant in UTC.
std::string file_name(std::chrono::system_clock::time_point at);

// Writes the text as it was copied into a new file of the folder (made when missing) and
// keeps the newest kKept files. A second save within the same second gets " 2", " 3", ...
// before ".md" instead of replacing the first. Answers the file written.
std::expected<std::filesystem::path, std::string> save(const std::filesystem::path& folder,
                                                       std::string_view text,
                                                       std::chrono::system_clock::time_point at);

// Deletes all but the `keeping` newest entries by modification time; failures are ignored.
void prune(const std::filesystem::path& folder, std::size_t keeping);

}  // namespace quarnel::app::shell::clipboard_document
