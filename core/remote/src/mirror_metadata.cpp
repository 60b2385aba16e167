// Reading the mirror metadata file and turning it into a provenance record.

#include "quarnel/json/json.hpp"
#include "quarnel/remote/mirror_provenance.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::remote {
namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True for an empty string; provenance_from therefore checks the length before it asks.
bool all_hex(std::string_view s) {
  for (const char c : s)
    if (!is_hex(c)) return false;
  return true;
}

// Characters that would hide or reorder what a panel or an export shows of the value.
bool removed(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// A string or null member: false when it is there with another type.
bool optional_text(const json::Value& object, std::string_view key,
                   std::optional<std::string>& out) {
  // An absent key and an explicit null both succeed and leave `out` as it was, so the caller sees
  // an empty optional for either.
  const json::Value* v = object.find(key);
  if (v == nullptr || v->kind == json::Kind::Null) return true;
  if (v->kind != json::Kind::String) return false;
  out = v->text;
  return true;
}

}  // namespace

std::optional<Metadata> read_metadata(std::string_view text) {
  auto doc = json::parse(text, json::Limits{.max_bytes = kMetadataLimit});
  if (!doc) return std::nullopt;
  const json::Value& root = *doc;
  if (root.kind != json::Kind::Object) return std::nullopt;
  Metadata m;
  const json::Value* version = root.find("version");
  const json::Value* commit = root.find("commit");
  if (version == nullptr || commit == nullptr) return std::nullopt;
  // Only the types are judged here. Version 0 or a commit such as "xyz" still reads, and
  // provenance_from turns it down.
  const auto v = version->as_u64();
  if (!v || commit->kind != json::Kind::String) return std::nullopt;
  m.version = *v;
  m.commit = commit->text;
  // One optional key of the wrong type rejects the whole file; it is not treated as if the key
  // were absent.
  if (!optional_text(root, "project", m.project) || !optional_text(root, "host", m.host) ||
      !optional_text(root, "ref", m.ref) || !optional_text(root, "committed", m.committed)) {
    return std::nullopt;
  }
  return m;
}

std::optional<std::string> clean(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  // Comes before the loop, which steps through the text by code points and relies on valid UTF-8.
  if (!util::utf8::is_valid(text)) return std::nullopt;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = util::utf8::next(text, pos);
    // Copies the original bytes of the character. A removed one leaves no gap, so "a", tab, "b"
    // becomes "ab".
    if (!removed(c)) kept.append(text.substr(start, pos - start));
  }
  // Trimming comes last because removing a mark can expose a space: U+200E followed by " main"
  // ends up as "main".
  const std::string_view trimmed = util::text::trim(kept, util::text::Space::White);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> clean_host(std::string_view text) {
  auto c = clean(text);
  if (!c) return std::nullopt;
  std::string_view h = *c;
  while (h.ends_with('/')) h.remove_suffix(1);
  // User information (and any password in it) never reaches what is shown.
  if (const std::size_t at = h.rfind('@'); at != std::string_view::npos) h = h.substr(at + 1);
  // Only a single colon can introduce a port; a text with more, such as an IPv6 literal, stays
  // whole. The steps above must come first: "me:pw@host:8080/" has two colons and a "/" after the
  // port, yet is "host:8080" by now and ends as "host".
  if (const std::size_t colon = h.find(':');
      colon != std::string_view::npos && h.find(':', colon + 1) == h.npos) {
    const std::string_view port = h.substr(colon + 1);
    // Stays true for an empty port, so "host:" becomes "host".
    bool digits = true;
    for (const char ch : port) digits = digits && ch >= '0' && ch <= '9';
    if (digits) h = h.substr(0, colon);
  }
  if (h.empty()) return std::nullopt;
  return std::string(h);
}

std::optional<std::string> clean_project(std::string_view text) {
  auto c = clean(text);
  if (!c) return std::nullopt;
  std::string_view p = *c;
  while (p.starts_with('/')) p.remove_prefix(1);
  while (p.ends_with('/')) p.remove_suffix(1);
  // The slashes are gone by now, so "/group/app.git/" ends in ".git" here and gives "group/app".
  if (p.size() >= 4 && p.ends_with(".git")) p.remove_suffix(4);
  if (p.empty()) return std::nullopt;
  return std::string(p);
}

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Years counted from March, so that the leap day ends the computational year.
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted first: year -1 belongs to era -1
  // as its year 399. Without the shift year_of_era would be negative and wrap.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);  // [0, 399]
  // Months count from March as 0, and the fraction yields the days before each: April gives 155 /
  // 5 = 31, May 308 / 5 = 61. February 29 becomes day 365.
  const unsigned day_of_year =
      (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // [0, 365]
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 146097 is 400 * 365 + 97 leap days. For 1970-01-01 the era is 4 and the day of the era 135080,
  // so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

std::optional<std::int64_t> commit_time(std::string_view s) {
  // "2024-01-01T00:00:00Z" has 20 characters, the shortest form accepted. The test also covers the
  // fixed positions read below.
  if (s.size() < 20) return std::nullopt;
  if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
      s[13] != ':' || s[16] != ':') {
    return std::nullopt;
  }
  bool ok = true;
  const auto number = [&](std::size_t at, std::size_t width) {
    unsigned n = 0;
    for (std::size_t i = at; i < at + width; ++i) {
      // A wrong character only clears `ok`; the number returned is then meaningless, so `ok` has
      // to be tested before a result is used.
      if (s[i] < '0' || s[i] > '9') ok = false;
      n = n * 10 + static_cast<unsigned>(s[i] - '0');
    }
    return n;
  };
  const unsigned year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const unsigned hour = number(11, 2), minute = number(14, 2);
  unsigned second = number(17, 2);
  if (!ok || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr unsigned kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month was checked above, which keeps the index within the table.
  const unsigned length = month == 2 && leap ? 29 : kLengths[month - 1];
  if (day < 1 || day > length) return std::nullopt;
  // A leap second is counted as the second before it.
  if (second == 60) second = 59;

  std::size_t pos = 19;
  if (pos < s.size() && s[pos] == '.') {
    // A fraction needs at least one digit and is then dropped: the result has whole seconds.
    const std::size_t digits_from = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == digits_from) return std::nullopt;
  }
  const std::string_view zone = s.substr(pos);
  std::int64_t offset = 0;
  if (zone == "Z" || zone == "z") {
    offset = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    // number takes positions in `s`, not in `zone`, hence the added pos. It shares `ok` with the
    // date fields.
    const unsigned zh = number(pos + 1, 2), zm = number(pos + 4, 2);
    if (!ok || zh >= 24 || zm >= 60) return std::nullopt;
    offset = (zone[0] == '-' ? -1 : 1) * static_cast<std::int64_t>(zh * 3600 + zm * 60);
  } else {
    return std::nullopt;
  }
  // The offset is subtracted because local time runs ahead of UTC by it: 02:00:00 at +02:00 on
  // 1970-01-01 is 7200 - 7200 = 0. Midnight at +01:00 that day is -3600 and gives nothing.
  const std::int64_t seconds =
      days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  // The year 10000 begins at 253402300800.
  if (seconds < 0 || seconds >= 253402300800) return std::nullopt;
  return seconds;
}

std::optional<history::Provenance> provenance_from(const Metadata& metadata,
                                                   const std::filesystem::path& tree) {
  if (metadata.version == 0) return std::nullopt;
  // The commit is checked as it stands, without clean, so a surrounding space makes the record
  // fail.
  if (metadata.commit.size() < 7 || metadata.commit.size() > 64 || !all_hex(metadata.commit))
    return std::nullopt;
  history::Provenance p;
  p.root = tree;
  p.commit = metadata.commit;
  for (char& c : p.commit)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  // substr stops at the end, so a commit of 7 digits is its own short id.
  p.short_id = p.commit.substr(0, 10);
  if (metadata.ref) {
    auto ref = clean(*metadata.ref);
    // A full commit id names no branch.
    if (ref && !((ref->size() == 40 || ref->size() == 64) && all_hex(*ref)))
      p.branch = std::move(ref);
  }
  // The remote is set only when both parts survive cleaning; otherwise the record is returned
  // without one.
  if (metadata.host && metadata.project) {
    auto host = clean_host(*metadata.host);
    auto project = clean_project(*metadata.project);
    if (host && project) p.remote = *host + "/" + *project;
  }
  // A time that does not read leaves file_time empty and keeps the record.
  if (metadata.committed) p.file_time = commit_time(*metadata.committed);
  return p;
}

}  // namespace quarnel::remote
