#pragma once
// The export date, the small template language of header and footer slots, and the plain
// header and footer the export sheet previews.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/export/options.hpp"

namespace quarnel::exports {

struct ExportDate {
  std::int32_t year = 1970;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  friend bool operator==(const ExportDate&, const ExportDate&) = default;
};

// The day of the export moment in UTC: the options' timestamp, else SOURCE_DATE_EPOCH,
// else the commit time of an unchanged document, else the clock.
std::optional<ExportDate> export_date(const ExportOptions& options);
// That moment in seconds since 1970.
std::int64_t export_moment(const ExportOptions& options);
// The civil day of a moment in seconds since 1970; none past the years a date can hold.
std::optional<ExportDate> date_of(std::int64_t seconds);

namespace theme {

// %Y %y %m %d %e %B %b and %% replaced; every other character as written.
std::string format_date(const ExportDate& date, std::string_view pattern);

struct SlotPiece {
  enum class Kind { Text, Page, Pages };
  Kind kind = Kind::Text;
  std::string text;  // Text only, never empty
  friend bool operator==(const SlotPiece&, const SlotPiece&) = default;
};

// A slot template expanded: {page} and {pages} become markers, {date[:pattern]} the export
// date, {name[:pattern]} a setting (a date-shaped one formatted), missing settings nothing.
std::vector<SlotPiece> slot(std::string_view template_text, const settings::Values& values,
                            const std::optional<ExportDate>& date);

// The typesetting markup of the "header" or "footer" area: "none" when all three slots are
// absent, else a three-column grid whose texts are read from `inputs` (stored there under
// "AREA.SLOT.INDEX").
std::string area(const settings::Settings& settings, std::string_view area_name,
                 const std::optional<ExportDate>& date, std::map<std::string, std::string>& inputs);

}  // namespace theme

struct HeaderFooter {
  std::array<std::string, 3> header;  // left, center, right
  std::array<std::string, 3> footer;
};

// The header and footer as plain text ("1" for the page, "N" for the page count), worked
// out on the export thread.
HeaderFooter header_footer(std::string_view text, const ExportOptions& options);

}  // namespace quarnel::exports
