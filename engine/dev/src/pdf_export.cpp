// The PDF export's command-line options and its all-or-nothing file write.

#include "pdf_export.hpp"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace morvane::dev {

namespace {

// Succeeds only if the whole view is one nonzero decimal number. from_chars stops at the first
// character it can't use, so "4x" leaves p short of the end and is refused, as are a sign, a
// space, zero and a value too big for 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
  std::uint64_t v = 0;
  if (s.empty()) return std::nullopt;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v == 0) return std::nullopt;
  return v;
}

// Reads exactly n digits at a fixed position. A field that runs past the end gives nullopt, so a
// result also proves that s is at least at + n long.
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

std::expected<library::PageRanges, std::string> parse_page_ranges(std::string_view text) {
  library::PageRanges out;
  const std::string bad = "invalid page ranges `" + std::string(text) +
                          "`: expected page numbers from 1 and ranges such as 2,4-5";
  std::size_t start = 0;
  // The test is <= so that a trailing comma gets one more round: "2," leaves start equal to the
  // size, the part is empty and number refuses it. Empty text fails the same way.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string_view part = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::size_t dash = part.find('-');
    library::PageRanges::Range r;
    if (dash == std::string_view::npos) {
      const auto n = number(part);
      if (!n) return std::unexpected(bad);
      r.start = r.end = n;
    } else {
      // Only the first dash splits, so "4-5-6" leaves "5-6" for number to refuse. An open end
      // stays unset: "3-" sets only start, "-2" only end.
      const auto a = part.substr(0, dash), b = part.substr(dash + 1);
      if (a.empty() && b.empty()) return std::unexpected(bad);
      if (!a.empty() && !(r.start = number(a))) return std::unexpected(bad);
      if (!b.empty() && !(r.end = number(b))) return std::unexpected(bad);
      if (r.start && r.end && *r.end < *r.start) return std::unexpected(bad);
    }
    out.ranges.push_back(r);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::expected<pdf::ExportTimestamp, std::string> parse_rfc3339(std::string_view s) {
  const std::string bad = "invalid creation time `" + std::string(s) +
                          "`: expected an RFC 3339 time such as 2024-05-06T07:08:09Z";
  const auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  const auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  // The order matters: a valid second needs 19 characters, so a shorter string stops the || chain
  // before any s[...] is read.
  if (!year || !month || !day || !hour || !minute || !second || s[4] != '-' || s[7] != '-' ||
      (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || s[13] != ':' || s[16] != ':')
    return std::unexpected(bad);
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 ||
      *second > 60)
    return std::unexpected(bad);
  std::size_t at = 19;
  // A fraction must have at least one digit after the point. It is checked and then dropped, since
  // the timestamp holds whole seconds.
  if (at < s.size() && s[at] == '.') {
    ++at;
    const std::size_t from = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == from) return std::unexpected(bad);
  }
  pdf::ExportTimestamp t;
  t.datetime.year = *year;
  t.datetime.month = static_cast<std::uint8_t>(*month);
  t.datetime.day = static_cast<std::uint8_t>(*day);
  t.datetime.hour = static_cast<std::uint8_t>(*hour);
  t.datetime.minute = static_cast<std::uint8_t>(*minute);
  // Second 60, the leap second, passes the range check above and is stored as 59.
  t.datetime.second = static_cast<std::uint8_t>(std::min(*second, 59));
  const std::string_view zone = s.substr(at);
  if (zone == "Z" || zone == "z") {
    t.zone.v = pdf::ExportTimeZone::Utc{};
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    // The zone must be exactly six characters, with no text after it. The sign goes to the hours
    // and the minutes stay unsigned: "-05:30" becomes -5 and 30.
    const auto zh = digits(zone, 1, 2), zm = digits(zone, 4, 2);
    if (!zh || !zm || *zh > 23 || *zm > 59) return std::unexpected(bad);
    t.zone.v = pdf::ExportTimeZone::Local{static_cast<std::int8_t>(zone[0] == '-' ? -*zh : *zh),
                                          static_cast<std::uint8_t>(*zm)};
  } else {
    return std::unexpected(bad);
  }
  return t;
}

std::expected<void, std::string> write_file_whole(const std::string& path,
                                                  const std::vector<std::uint8_t>& bytes) {
  const std::string part = path + ".part";
  {
    // The inner scope destroys the stream, which closes the file before the rename below.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (out)
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(part, ec);
      return std::unexpected("cannot write " + path);
    }
  }
  std::error_code ec;
  // The temporary file is in the same directory as path, so this is a rename within one directory
  // that replaces an existing file. Until it succeeds, the old content of path is untouched.
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    return std::unexpected("cannot write " + path);
  }
  return {};
}

}  // namespace morvane::dev
