#pragma once
// The PDF export's theme and paper names. They live here until the PDF export has a
// module of its own; the settings only map texts onto them.

#include <optional>
#include <string_view>

namespace quarnel::exports::theme {

enum class Theme { Technical, Report, Minimal };
enum class Paper { Letter, A4 };

// "technical", "report" or "minimal" in any ASCII case; nothing is trimmed.
std::optional<Theme> parse_theme(std::string_view text);
// "letter" or "us-letter" give Letter, "a4" gives A4, in any ASCII case; nothing is trimmed.
std::optional<Paper> parse_paper(std::string_view text);

std::string_view name(Theme theme);
std::string_view name(Paper paper);

}  // namespace quarnel::exports::theme
