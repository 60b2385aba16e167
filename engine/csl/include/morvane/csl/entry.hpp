#pragma once
// Bibliography entries as citation styles see them: an item type and variables of four
// kinds (rich text, numbers, dates, names). The CSL-JSON reader fills them, as the other
// bibliography readers do.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/csl/output.hpp"

namespace morvane::csl {

// A run of a field's text with its markup: `<i>`, `<b>`, `<sup>`, `<sub>`, small caps,
// and `nocase` spans that case changes leave alone; math segments stay formulas.
struct RichSegment {
  std::string text;
  Formatting formatting;
  bool nocase = false;
  bool math = false;
};

struct RichText {
  std::vector<RichSegment> segments;
  bool empty() const;
  std::string plain() const;
  static RichText plain_text(std::string s);
};

// Reads the markup of a field's text into segments (unknown tags stay text).
RichText parse_rich_text(std::string_view text);

struct DateParts {
  std::int32_t year = 0;   // 0 when absent; negative for years BC
  std::uint8_t month = 0;  // 1-12, or 13-16 for the seasons
  std::uint8_t day = 0;
  bool has_year = false;
};

struct Date {
  std::vector<DateParts> parts;  // one, or two for a range
  std::uint8_t season = 0;       // 1-4, from the `season` field
  bool circa = false;
  std::string literal;
  bool empty() const { return parts.empty() && literal.empty(); }
};

struct Name {
  std::string family;
  std::string given;
  std::string dropping_particle;
  std::string non_dropping_particle;
  std::string suffix;
  std::string literal;
  bool comma_suffix = false;
  bool static_ordering = false;
};

struct Entry {
  std::string id;
  std::string type = "document";
  std::map<std::string, RichText, std::less<>> fields;  // ordinary and number variables
  std::map<std::string, Date, std::less<>> dates;
  std::map<std::string, std::vector<Name>, std::less<>> names;

  const RichText* field(std::string_view name) const;
  const Date* date(std::string_view name) const;
  const std::vector<Name>* name_list(std::string_view name) const;
};

// The variables of each kind the styles may name.
bool is_date_variable(std::string_view name);
bool is_name_variable(std::string_view name);
bool is_number_variable(std::string_view name);
bool is_item_type(std::string_view name);

struct ReadError {
  std::string message;  // "line 3, column 5: ..." for syntax, "entry 2: ..." for content
};

// A CSL-JSON array of entries (or one entry object).
std::expected<std::vector<Entry>, ReadError> read_csl_json(std::string_view text);

}  // namespace morvane::csl
