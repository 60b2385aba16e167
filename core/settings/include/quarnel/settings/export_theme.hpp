#pragma once
// The PDF export's theme and paper names, which the settings read and the export lays out
// by; the export sits above the settings, so they are the settings' own.

#include <optional>
#include <string_view>

namespace quarnel::settings::theme {

enum class Theme { Technical, Report, Minimal };
enum class Paper { Letter, A4 };

// "technical", "report" or "minimal" in any ASCII case; nothing is trimmed.
std::optional<Theme> parse_theme(std::string_view text);
// "letter" or "us-letter" give Letter, "a4" gives A4, in any ASCII case; nothing is trimmed.
std::optional<Paper> parse_paper(std::string_view text);

std::string_view name(Theme theme);
std::string_view name(Paper paper);

}  // namespace quarnel::settings::theme
