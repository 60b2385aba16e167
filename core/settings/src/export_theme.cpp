/*
 * Turns the theme and paper names into their enum values and back. The names handed out are among
 * those accepted, so a value written with name() parses to itself.
 */
#include "quarnel/settings/export_theme.hpp"

#include "text.hpp"

namespace quarnel::settings::theme {

using settings::iequals_ascii;

std::optional<Theme> parse_theme(std::string_view text) {
  if (iequals_ascii(text, "technical")) return Theme::Technical;
  if (iequals_ascii(text, "report")) return Theme::Report;
  if (iequals_ascii(text, "minimal")) return Theme::Minimal;
  return std::nullopt;
}

std::optional<Paper> parse_paper(std::string_view text) {
  if (iequals_ascii(text, "letter") || iequals_ascii(text, "us-letter")) return Paper::Letter;
  if (iequals_ascii(text, "a4")) return Paper::A4;
  return std::nullopt;
}

std::string_view name(Theme theme) {
  switch (theme) {
    case Theme::Technical:
      return "technical";
    case Theme::Report:
      return "report";
    case Theme::Minimal:
      return "minimal";
  }
  // Reached only by a value outside the enum, such as one cast from an integer.
  return "technical";
}

std::string_view name(Paper paper) { return paper == Paper::A4 ? "a4" : "letter"; }

}  // namespace quarnel::settings::theme
