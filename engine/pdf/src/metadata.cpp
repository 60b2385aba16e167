// The metadata's creation date and the export's text direction.

#include <algorithm>

#include "context.hpp"

namespace morvane::pdf {

// Chooses one date for the metadata and clamps its year, month and day into range. A document date
// that is explicitly none wins over everything, then comes the document's own date, then the
// caller's timestamp. Only the timestamp brings a time zone, so a document date goes out without
// an offset.
std::optional<pdfw::Date> creation_date(const std::optional<library::Datetime>& document_date,
                                        bool document_date_none,
                                        const std::optional<ExportTimestamp>& creation_time) {
  if (document_date_none) return std::nullopt;
  library::Datetime dt;
  const ExportTimeZone* zone = nullptr;
  if (document_date) {
    dt = *document_date;
  } else if (creation_time) {
    dt = creation_time->datetime;
    zone = &creation_time->zone;
  } else {
    return std::nullopt;
  }
  if (!dt.year || *dt.year < 0) return std::nullopt;
  pdfw::Date out;
  out.year = static_cast<std::uint16_t>(std::min<std::int32_t>(*dt.year, 9999));
  if (dt.month) out.month = std::clamp<std::uint8_t>(*dt.month, 1, 12);
  if (dt.day) out.day = std::clamp<std::uint8_t>(*dt.day, 1, 31);
  // Minute and second are taken over only with an hour, so a date without a time stays a plain
  // date.
  if (dt.hour) {
    out.hour = dt.hour;
    out.minute = dt.minute;
    out.second = dt.second;
  }
  if (zone != nullptr) {
    if (const auto* local = std::get_if<ExportTimeZone::Local>(&zone->v)) {
      out.offset_hour = std::clamp<std::int8_t>(local->hour, -23, 23);
      out.offset_minute = std::min<std::uint8_t>(local->minute, 59);
    } else {
      out.offset_hour = 0;
      out.offset_minute = 0;
    }
  }
  return out;
}

}  // namespace morvane::pdf
