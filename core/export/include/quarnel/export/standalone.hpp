#pragma once
// One self-contained HTML page of a document: styles, images and drawn diagrams inside it,
// a policy that forbids loading anything else, and an optional reading theme.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quarnel/export/error.hpp"
#include "quarnel/export/options.hpp"
#include "quarnel/themes/theme.hpp"

namespace quarnel::exports::html {

struct FixedTheme {
  themes::Theme theme;
};
struct ThemePair {
  themes::Theme light;
  themes::Theme dark;
};

struct HtmlOptions {
  // Absent: no reading theme; the page follows the reader's appearance with the tokens.
  std::optional<std::variant<FixedTheme, ThemePair>> reading_theme;
};

// The page on the export thread.
std::expected<std::string, ExportError> html_with(std::string_view text,
                                                  const ExportOptions& options,
                                                  const HtmlOptions& page);
// The page without a reading theme.
std::expected<std::string, ExportError> html(std::string_view text, const ExportOptions& options);
// The page, built on the calling thread.
std::expected<std::string, ExportError> html_here(std::string_view text,
                                                  const ExportOptions& options,
                                                  const HtmlOptions& page);

// The decorative backdrop of an effect; `appearance` scopes it to "light" or "dark".
std::string backdrop_elements(themes::ThemeEffect effect,
                              std::optional<std::string_view> appearance);

}  // namespace quarnel::exports::html
