/*
 * Builds the text that tells a reader what changed since the last visit: a title with a count and
 * a local date, and an optional line on commits and their authors. Dates go through ICU, which
 * works in UTF-16, so the zone name is converted on the way in and the result on the way out. A
 * failed ICU step yields an empty date string.
 */
#include "quarnel/app/unread_summary.hpp"

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <vector>

namespace quarnel::app::docfiles {
namespace {

// An empty string is blank too, since the search then finds nothing.
bool blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

std::string format_date_time(UnreadSummary::Time at, const char* locale,
                             std::string_view time_zone) {
  UErrorCode status = U_ZERO_ERROR;
  // UTF-8 never needs more UTF-16 units than it has bytes, so "Europe/Paris" with 12 bytes fits in
  // 13 units including the terminator.
  std::vector<UChar> zone(time_zone.size() + 1);
  int32_t zone_length = 0;
  if (!time_zone.empty()) {
    u_strFromUTF8(zone.data(), static_cast<int32_t>(zone.size()), &zone_length, time_zone.data(),
                  static_cast<int32_t>(time_zone.size()), &status);
    if (U_FAILURE(status)) return {};
  }
  // ICU takes the time style before the date style: a short time and a medium date. A null locale
  // or zone selects the default one.
  UDateFormat* format =
      udat_open(UDAT_SHORT, UDAT_MEDIUM, locale, time_zone.empty() ? nullptr : zone.data(),
                time_zone.empty() ? -1 : zone_length, nullptr, -1, &status);
  if (U_FAILURE(status) || !format) return {};
  UChar buffer[128];
  // UDate counts milliseconds, so Time must tick in milliseconds for the raw count to be right.
  const int32_t n = udat_format(format, static_cast<UDate>(at.time_since_epoch().count()), buffer,
                                128, nullptr, &status);
  // Closed before the status check, so the formatter is released when formatting fails as well.
  udat_close(format);
  if (U_FAILURE(status) || n <= 0) return {};
  char out[512];
  int32_t out_length = 0;
  // At most 128 units of up to 3 bytes each make 384 bytes, which fits in the 512.
  u_strToUTF8(out, sizeof out, &out_length, buffer, std::min<int32_t>(n, 128), &status);
  if (U_FAILURE(status)) return {};
  return std::string(out, static_cast<std::size_t>(out_length));
}

std::string UnreadSummary::title() const { return title(nullptr, {}); }

std::string UnreadSummary::title(const char* locale, std::string_view time_zone) const {
  const std::string date = format_date_time(since, locale, time_zone);
  if (count == 1) return "1 change since you last read on " + date;
  return std::to_string(count) + " changes since you last read on " + date;
}

std::optional<std::string> UnreadSummary::commits_line() const {
  if (!commits || commits->total == 0) return std::nullopt;
  // These are views into commits->authors, which outlives them here. Repeated authors are not
  // merged.
  std::vector<std::string_view> names;
  for (const std::string& a : commits->authors)
    if (!blank(a)) names.push_back(a);
  const std::string head = commits->total == 1
                               ? std::string("\u00B7 1 commit")
                               : "\u00B7 " + std::to_string(commits->total) + " commits";
  if (names.empty()) return head;
  std::string by;
  switch (names.size()) {
    case 1:
      by = std::string(names[0]);
      break;
    case 2:
      by = std::string(names[0]) + " and " + std::string(names[1]);
      break;
    case 3:
      by = std::string(names[0]) + ", " + std::string(names[1]) + " and " + std::string(names[2]);
      break;
    default: {
      by = std::string(names[0]) + ", " + std::string(names[1]) + ", " + std::string(names[2]);
      // At least 1, as smaller lists have their own cases. Five names and 9 commits end as "9
      // commits by A, B, C and 2 others".
      const std::size_t others = names.size() - 3;
      by +=
          others == 1 ? std::string(" and 1 other") : " and " + std::to_string(others) + " others";
    }
  }
  return head + " by " + by;
}

}  // namespace quarnel::app::docfiles
