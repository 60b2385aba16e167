/*
 * Settles which date an export carries and expands header and footer templates with it. A template
 * is cut into text pieces and page markers by slot(). From those pieces area() builds Typst
 * markup, with the text handed over separately as inputs, and header_footer() builds plain
 * strings. Sharing slot() keeps the meaning of a placeholder the same in both. The moment behind
 * the date is taken from the first source that has one: the options, the environment, the
 * provenance, then the clock.
 */
#include "quarnel/export/header_footer.hpp"

#include <charconv>
#include <chrono>
#include <cstdlib>

#include "quarnel/docbuild/build.hpp"
#include "quarnel/export/job.hpp"
#include "quarnel/util/utf8.hpp"
#include "quarnel/site/dialect_for.hpp"

namespace quarnel::exports {

namespace {

// Decimal with an optional sign, at least one digit, nothing else; none on overflow.
template <class T>
std::optional<T> decimal(std::string_view s, bool minus_allowed) {
  // The sign is taken off here and a minus put back before parsing, because from_chars accepts a
  // leading minus but not a plus. "+7" gives 7, and a lone sign gives none.
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || (minus_allowed && s.front() == '-'))) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (const char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  T v{};
  std::string digits = negative ? "-" + std::string(s) : std::string(s);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// Takes ten characters holding exactly two hyphens, none of them in front, as in "2024-03-09". The
// ten bound the total, not the width of each part, and the day is held to 1 to 31 whatever the
// month.
std::optional<ExportDate> date_shaped(std::string_view value) {
  if (value.size() != 10 || value.front() == '-') return std::nullopt;
  const std::size_t a = value.find('-');
  if (a == std::string_view::npos) return std::nullopt;
  const std::size_t b = value.find('-', a + 1);
  if (b == std::string_view::npos || value.find('-', b + 1) != std::string_view::npos)
    return std::nullopt;
  const auto year = decimal<std::int32_t>(value.substr(0, a), false);
  // A month such as 300 does not fit eight bits, so decimal() already answers none before the
  // range test.
  const auto month = decimal<std::uint8_t>(value.substr(a + 1, b - a - 1), false);
  const auto day = decimal<std::uint8_t>(value.substr(b + 1), false);
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
    return std::nullopt;
  return ExportDate{*year, *month, *day};
}

constexpr std::string_view kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};

// Writes the last two digits, padded: 7 gives "07" and 107 gives "07" as well.
void two_digits(std::string& out, unsigned v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

std::optional<ExportDate> date_of(std::int64_t seconds) {
  // Days to civil date over 400-year eras counted from 0000-03-01.
  std::int64_t days = seconds / 86400;
  // Division rounds toward zero, so a moment before 1970 that is not on a day boundary must step
  // back one day. For -1 the quotient is 0 and becomes day -1, which is 1969-12-31.
  if (seconds % 86400 < 0) --days;
  // 719468 days lie between 0000-03-01 and 1970-01-01. For second 0 this leads to era 4, day
  // 135080 of the era, year 369 of the era and day 306 of a year that begins in March. That is
  // month index 10, day 1, and so 1970-01-01.
  const std::int64_t z = days + 719468;
  // Subtracting 146096 first rounds the quotient down for negative days, so the day within the era
  // stays between 0 and 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March, which puts the leap day last in the year and lets one formula serve
  // every month; five months in a row from March make 153 days.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that began in March, so they belong to the next civil year.
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  // A far-off moment can give a year that the 32-bit field cannot hold; the narrowing casts below
  // rely on this test.
  if (y < INT32_MIN || y > INT32_MAX) return std::nullopt;
  return ExportDate{static_cast<std::int32_t>(y), static_cast<std::uint8_t>(m),
                    static_cast<std::uint8_t>(d)};
}

std::optional<ExportDate> export_date(const ExportOptions& options) {
  return date_of(export_moment(options));
}

std::int64_t export_moment(const ExportOptions& options) {
  std::optional<std::int64_t> seconds = options.timestamp;
  // The variable counts only if it is valid UTF-8 and wholly a decimal number, minus allowed.
  // Anything else falls through to the next source instead of failing the export.
  if (!seconds)
    if (const char* env = std::getenv("SOURCE_DATE_EPOCH");
        env != nullptr && util::utf8::is_valid(env))
      seconds = decimal<std::int64_t>(env, true);
  if (!seconds) {
    const auto& p = options.settings.provenance;
    // The recorded file time is passed over when the file is marked dirty.
    if (p && p->file_time && !p->file_dirty) seconds = *p->file_time;
  }
  if (!seconds) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Only the clock is held at zero; a negative moment from an earlier source is kept.
    seconds = now < 0 ? 0 : now;
  }
  return *seconds;
}

namespace theme {

// Handles a small set of strftime-like codes, with English month names whatever the locale. For
// 2024-03-09, "%e %b %Y" gives "9 Mar 2024".
std::string format_date(const ExportDate& date, std::string_view pattern) {
  std::string out;
  // A month outside 1 to 12 is clamped so that the index stays within the table.
  const std::string_view month = kMonths[date.month < 1    ? 0
                                         : date.month > 12 ? 11
                                                           : date.month - 1];
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A percent sign at the very end has no code after it and is copied as text.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    switch (pattern[i + 1]) {
      case 'Y':
        out += std::to_string(date.year);
        break;
      case 'y':
        // The second remainder brings negative years into 0 to 99: -5 gives 95.
        two_digits(out, static_cast<unsigned>(((date.year % 100) + 100) % 100));
        break;
      case 'm':
        two_digits(out, date.month);
        break;
      case 'd':
        two_digits(out, date.day);
        break;
      case 'e':
        out += std::to_string(date.day);
        break;
      case 'B':
        out += month;
        break;
      case 'b':
        out += month.substr(0, 3);
        break;
      case '%':
        out += '%';
        break;
      default:
        out += '%';
        continue;  // the next character is copied as it is
    }
    // Steps over the code letter, on top of the loop's own step over the percent sign.
    ++i;
  }
  return out;
}

// Splits a template into pieces: "{title} - {page}" gives one Text piece and one Page piece.
// Literal text and variable values gather in one buffer that is flushed only at a marker or at the
// end, so no Text piece is empty and no two stand side by side. Inserted values are not searched
// for placeholders again.
std::vector<SlotPiece> slot(std::string_view template_text, const settings::Values& values,
                            const std::optional<ExportDate>& date) {
  std::vector<SlotPiece> pieces;
  std::string buffer;
  const auto marker = [&](SlotPiece::Kind kind) {
    if (!buffer.empty()) pieces.push_back({SlotPiece::Kind::Text, std::exchange(buffer, {})});
    pieces.push_back({kind, {}});
  };
  // An unknown name adds nothing. The argument is a date pattern and matters only when the value
  // has the shape of a date; otherwise the value goes in unchanged.
  const auto variable = [&](std::string_view name, std::optional<std::string_view> argument) {
    const auto it = values.find(std::string(name));
    if (it == values.end()) return;
    if (argument)
      if (const auto d = date_shaped(it->second)) {
        buffer += format_date(*d, *argument);
        return;
      }
    buffer += it->second;
  };
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = template_text.find('{', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = template_text.find('}', open + 1);
    // An opening brace without a closing one ends the search, and the rest of the template, brace
    // included, is copied as text after the loop.
    if (close == std::string_view::npos) break;
    buffer.append(template_text.substr(pos, open - pos));
    const std::string_view placeholder = template_text.substr(open + 1, close - open - 1);
    pos = close + 1;
    const std::size_t colon = placeholder.find(':');
    // Without a colon the count is npos and the whole placeholder is the name. Only the first
    // colon divides, so "{date:%d:%m}" has the pattern "%d:%m".
    const std::string_view name = placeholder.substr(0, colon);
    std::optional<std::string_view> argument;
    if (colon != std::string_view::npos) argument = placeholder.substr(colon + 1);
    if (name == "page") {
      marker(SlotPiece::Kind::Page);
    } else if (name == "pages") {
      marker(SlotPiece::Kind::Pages);
    } else if (name == "date") {
      // A non-empty "date" value wins over the export's own date; with neither, the placeholder
      // vanishes.
      if (auto it = values.find("date"); it != values.end() && !it->second.empty())
        variable(name, argument);
      else if (date)
        buffer += format_date(*date, argument.value_or("%Y-%m-%d"));
    } else {
      variable(name, argument);
    }
  }
  buffer.append(template_text.substr(pos));
  if (!buffer.empty()) pieces.push_back({SlotPiece::Kind::Text, std::move(buffer)});
  return pieces;
}

// Adds one entry to the inputs for each text piece. Keys such as "header.left.0" carry the area,
// side and piece index, so one map can serve header and footer without clashes.
std::string area(const settings::Settings& settings, std::string_view area_name,
                 const std::optional<ExportDate>& date,
                 std::map<std::string, std::string>& inputs) {
  const auto templates = settings.slots(area_name);
  if (!templates[0] && !templates[1] && !templates[2]) return "none";
  constexpr std::string_view kSides[] = {"left", "center", "right"};
  std::string out =
      "context [#set text(font: (\"Inter\", \"Noto Emoji\"), size: 8pt, fill: qnv.muted)\n"
      "#grid(columns: (1fr, auto, 1fr), align: (left, center, right), ";
  for (std::size_t s = 0; s < 3; ++s) {
    if (s != 0) out += ", ";
    out += '[';
    // An unset side still gets an empty cell, which keeps the other two in their columns.
    const auto pieces = slot(templates[s].value_or(""), settings.values, date);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      switch (pieces[i].kind) {
        case SlotPiece::Kind::Text: {
          // The text reaches the engine as an input only: the markup holds just its key.
          std::string key =
              std::string(area_name) + "." + std::string(kSides[s]) + "." + std::to_string(i);
          out += "#sys.inputs.at(\"" + key + "\")";
          inputs.insert_or_assign(std::move(key), pieces[i].text);
          break;
        }
        case SlotPiece::Kind::Page:
          out += "#counter(page).display()";
          break;
        case SlotPiece::Kind::Pages:
          out += "#counter(page).final().first()";
          break;
      }
    }
    out += ']';
  }
  out += ")]";
  return out;
}

}  // namespace theme

HeaderFooter header_footer(std::string_view text, const ExportOptions& options) {
  return on_export_stack([&] {
    std::optional<std::filesystem::path> folder;
    structure::dialect::Dialect dialect;
    if (options.document) {
      if (options.document->has_parent_path()) folder = options.document->parent_path();
      dialect = site::dialect_for(*options.document);
    }
    const doc::Document tree = docbuild::from_source(text, options.format, folder, dialect);
    // Passing no notes makes fill() drop any "notes" value, so a notes placeholder expands to
    // nothing here.
    const FilledJob filled = fill(options, tree.title, false, 0);
    HeaderFooter out;
    for (auto [area, slots] :
         {std::pair{"header", &out.header}, std::pair{"footer", &out.footer}}) {
      const auto templates = filled.settings.slots(area);
      for (std::size_t i = 0; i < 3; ++i)
        for (const auto& piece :
             theme::slot(templates[i].value_or(""), filled.settings.values, filled.date))
          (*slots)[i] += piece.kind == theme::SlotPiece::Kind::Text   ? piece.text
                         : piece.kind == theme::SlotPiece::Kind::Page ? "1"
                                                                      : "N";
    }
    return out;
  });
}

}  // namespace quarnel::exports
