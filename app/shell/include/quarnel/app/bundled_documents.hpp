#pragma once
// The documents the app brings with it, "Connect an AI Agent" and "Acknowledgments": each is
// written into the app's "Welcome" folder when asked for and opened from there like any
// Markdown file, so a copy the reader edited is replaced by the shipped text the next time.
// Stateless; any thread.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarnel::app::shell::bundled_documents {

inline constexpr std::string_view kAgentGuideName = "Connect an AI Agent.md";
inline constexpr std::string_view kAcknowledgmentsName = "Acknowledgments.md";

std::string_view agent_guide_text();
std::string_view acknowledgments_text();

// The "Welcome" folder of the app's data folder.
std::filesystem::path default_folder();

// Writes the text as the file `name` of the folder (made when missing), atomically, replacing
// an earlier copy. Answers the file written.
std::expected<std::filesystem::path, std::string> write(const std::filesystem::path& folder,
                                                        std::string_view name,
                                                        std::string_view text);

}  // namespace quarnel::app::shell::bundled_documents
