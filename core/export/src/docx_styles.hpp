#pragma once
// The look of an exported Word document: colours and fonts by export theme, the styles,
// the list numbering, header and footer paragraphs, the thematic break and the watermark.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/export/header_footer.hpp"
#include "quarnel/settings/settings.hpp"
#include "wml.hpp"

namespace quarnel::exports::docx {

// Drops U+FFFE, U+FFFF and the C0 controls but tab and line feed, and U+007F (XML cannot
// carry them); invalid UTF-8 is read with replacement characters first.
std::string clean_text(std::string_view text);

namespace style {

struct Look {
  std::string heading_color;
  std::string link_color;
  std::string body_font;
  std::string heading_font;
  unsigned body_size = 21;  // half-points
  bool justify = false;
};

inline constexpr std::string_view kGrey = "6e6e73";
inline constexpr unsigned kHeadingSizes[6] = {40, 32, 26, 24, 22, 22};

Look look(const settings::Settings& settings);

// The text without any of its leading "#".
std::string hex(std::string_view text);
wml::Fonts fonts(std::string_view name);

// Heading1..Heading6, Normal, Code, Quote, Header, Footer, Hyperlink.
std::vector<wml::Style> styles(const Look& look);

wml::AbstractNumbering bullet();
wml::AbstractNumbering ordered(unsigned id);

// The "header" or "footer" paragraph, or none when the area has no slot set.
std::optional<wml::Paragraph> area(const settings::Settings& settings, std::string_view area,
                                   const std::optional<ExportDate>& date, unsigned text_width);

// The paragraph standing for a thematic break.
wml::Paragraph rule();

// The header paragraph holding the watermark shape with `text` (cleaned, not escaped).
wml::Paragraph watermark(std::string_view text);

}  // namespace style

}  // namespace quarnel::exports::docx
