/*
 * Assembles the finished chapters, headings and images into one EPUB archive, held in memory and
 * returned as a string. The package fields are filled first, because the manifest, the navigation
 * page and the chapter files are all generated from them. Entries are then added in a fixed order,
 * and the first failure ends the work and is returned as an export error. The time helpers turn a
 * given timestamp, the environment or the clock into the modification stamp.
 */
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "quarnel/export/epub.hpp"
#include "quarnel/export/keywords.hpp"
#include "quarnel/export/zip_writer.hpp"

namespace quarnel::exports::epub {

namespace {

// The path named here must match the entry name under which book adds the package document, or a
// reader cannot find the content.
constexpr std::string_view kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>\n"
    "</container>\n";

// Accepts an optional sign and then digits only: "", "-", "12s" and " 12" give nothing, and so
// does a number outside 64 bits.
std::optional<std::int64_t> parse_epoch(std::string_view v) {
  std::size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  if (i == v.size()) return std::nullopt;
  // Accumulated downwards so that the most negative value fits too.
  std::int64_t value = 0;
  for (; i < v.size(); ++i) {
    if (v[i] < '0' || v[i] > '9') return std::nullopt;
    const int d = v[i] - '0';
    // Division rounds towards zero, which is upwards for these negative values, so this is the
    // exact limit below which the next step would overflow.
    if (value < (INT64_MIN + d) / 10) return std::nullopt;
    value = value * 10 - d;
  }
  if (!negative) {
    // 9223372036854775808 without a minus reaches this value, which has no positive counterpart.
    if (value == INT64_MIN) return std::nullopt;
    value = -value;
  }
  return value;
}

// Rounds down where C++ rounds towards zero: one second before 1970 belongs to day -1, not day 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

namespace detail {

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash) {
  for (const char c : bytes) {
    // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and the
    // hash would differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string utc_stamp(std::int64_t seconds) {
  const std::int64_t days = floor_div(seconds, 86400);
  // Not seconds - days * 86400: at the ends of the range that product overflows.
  std::int64_t secs = seconds % 86400;
  // For -1 second the remainder -1 becomes 86399, which with day -1 gives 1969-12-31T23:59:59Z.
  if (secs < 0) secs += 86400;
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm); days stay far
  // inside the 64-bit range because they come from seconds.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y0 = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = y0 + (m <= 2 ? 1 : 0);
  const std::string year = y < 0 ? fmt::format("-{:04}", -y) : fmt::format("{:04}", y);
  return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, m, d, secs / 3600, secs % 3600 / 60,
                     secs % 60);
}

// A given timestamp wins over the environment, and the environment over the clock. A variable that
// does not parse is passed over without an error.
std::int64_t modified_seconds(std::optional<std::int64_t> timestamp) {
  if (timestamp) return *timestamp;
  if (const char* env = std::getenv("SOURCE_DATE_EPOCH"))
    if (const auto parsed = parse_epoch(env)) return *parsed;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return now.count() < 0 ? 0 : now.count();
}

}  // namespace detail

std::expected<std::string, ExportError> book(std::string title, const settings::Settings& settings,
                                             std::string lang,
                                             std::optional<std::int64_t> timestamp, BookParts parts,
                                             std::string_view identity) {
  package::Package p;
  p.title = std::move(title);
  p.language = std::move(lang);
  if (const auto it = settings.values.find("author");
      it != settings.values.end() && !it->second.empty())
    p.author = it->second;
  p.modified = detail::utc_stamp(detail::modified_seconds(timestamp));
  // The identifier depends on the identity text alone, so exporting with the same identity gives
  // the same book id whatever the content or the time.
  p.identifier = fmt::format("urn:qnview:{:016x}", detail::fnv1a(identity));
  p.keywords = provenance_keywords(settings);
  p.stylesheet = stylesheet();
  p.chapters = std::move(parts.chapters);
  p.headings = std::move(parts.headings);
  p.images = std::move(parts.images.images);

  zip::Writer writer;
  auto add = [&](std::string_view name, std::string_view bytes, zip::Method method) {
    return writer.add(name, bytes, method);
  };
  using zip::Method;
  // EPUB requires this entry to come first and uncompressed, so that the file type can be
  // recognised from the leading bytes.
  auto added = add("mimetype", "application/epub+zip", Method::Stored);
  if (added) added = add("META-INF/container.xml", kContainer, Method::Deflated);
  if (added) added = add("OEBPS/content.opf", package::opf(p), Method::Deflated);
  if (added) added = add("OEBPS/nav.xhtml", package::nav(p), Method::Deflated);
  if (added) added = add("OEBPS/style.css", p.stylesheet, Method::Deflated);
  for (const auto& c : p.chapters) {
    if (!added) break;
    added = add("OEBPS/" + c.file, package::chapter_xhtml(p, c), Method::Deflated);
  }
  for (const auto& image : p.images) {
    if (!added) break;
    added = add("OEBPS/" + image.name, image.bytes, Method::Stored);
  }
  // Each step above is skipped once one has failed, so this is the message of the first failure.
  if (!added) return std::unexpected(ExportError::failed(added.error().message));
  auto bytes = writer.finish();
  if (!bytes) return std::unexpected(ExportError::failed(bytes.error().message));
  return std::move(*bytes);
}

}  // namespace quarnel::exports::epub
