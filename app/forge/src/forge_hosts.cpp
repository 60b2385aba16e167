/*
 * Parses the small text formats that forge servers use: URLs, Link headers, paths and dates.
 * split_url is the base: authority builds the normalized host and port from it, and next_link uses
 * it to accept absolute URLs only. The parsers report bad input as an empty optional and never as
 * a partial result. Apart from the endpoints and normalizer that a ForgeHost holds, the functions
 * depend on nothing but their arguments.
 */
#include "quarnel/app/forge_hosts.hpp"
#include "ascii.hpp"

#include <cctype>
#include <charconv>

namespace quarnel::app::forge {
namespace {

using detail::ascii_lower;

bool is_scheme_char(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

std::string_view trim_ws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

Endpoints Endpoints::from_build() {
  Endpoints e;
#ifdef QUARNEL_FORGE_GITHUB_API_HOST
  // The four host macros belong together: defining the first one requires the other three, or the
  // build fails. Without it the defaults of Endpoints stay.
  e.github_api = QUARNEL_FORGE_GITHUB_API_HOST;
  e.github_web = QUARNEL_FORGE_GITHUB_WEB_HOST;
  e.github_raw = QUARNEL_FORGE_GITHUB_RAW_HOST;
  e.gitlab_com = QUARNEL_FORGE_GITLAB_COM_HOST;
#endif
  return e;
}

std::optional<UrlParts> split_url(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i)
    if (!is_scheme_char(url[i], i == 0)) return std::nullopt;
  UrlParts parts;
  parts.scheme = std::string(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  // A URL such as "mailto:x" is valid but has no authority; it returns with an empty host, which
  // callers needing a server must test for.
  if (!rest.starts_with("//")) return parts;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // User info ends at the last '@' of the authority and is dropped, so it never becomes part of
  // the host.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string_view host = authority;
  // An IPv6 address contains colons itself, so the port is looked for after the closing bracket.
  // The brackets stay in the host.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    authority.remove_prefix(close + 1);
  } else {
    const std::size_t port_colon = authority.find(':');
    host = authority.substr(0, port_colon);
    authority =
        port_colon == std::string_view::npos ? std::string_view{} : authority.substr(port_colon);
  }
  parts.host = std::string(host);
  if (authority.starts_with(':')) {
    const std::string_view digits = authority.substr(1);
    // "host:" with nothing after the colon is accepted and leaves the port unset.
    if (!digits.empty()) {
      int port = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
      // from_chars reads a minus sign into an int, so the lower bound is needed as well as the
      // upper.
      if (ec != std::errc() || end != digits.data() + digits.size() || port < 0 || port > 65535)
        return std::nullopt;
      parts.port = port;
    }
  }
  return parts;
}

std::string ForgeHost::account_host(const std::string& host) const {
  // A host that the normalizer refuses is still lowercased, so that the comparison below ignores
  // case.
  std::string h = normalize_(host).value_or(ascii_lower(host));
  // The raw-file host has no account of its own; it shares the one of the GitHub web host.
  if (h == ascii_lower(endpoints_.github_raw)) return endpoints_.github_web;
  return h;
}

std::optional<std::string> ForgeHost::authority(std::string_view url) const {
  const auto parts = split_url(url);
  if (!parts || parts->host.empty()) return std::nullopt;
  std::string text = parts->host;
  if (parts->port) text += ":" + std::to_string(*parts->port);
  return normalize_(text);
}

std::string encode_path(std::string_view path) {
  // '/' is in the list so that directories stay separate. '?', '#' and '%' are not, because raw in
  // a URL they would start a query, a fragment or an escape.
  return net::percent_encode(path, "/!$&'()*+,=:@");
}

std::optional<std::string> next_link(const net::HttpResponse& response) {
  const std::string* header = response.header("link");
  if (!header) return std::nullopt;
  return next_link(*header);
}

std::optional<std::string> next_link(std::string_view header) {
  if (header.size() > max_link_bytes) return std::nullopt;
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    const std::string_view entry = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
    if (entry.empty()) continue;
    std::string_view first;
    bool have_first = false, is_next = false;
    std::string_view rest = entry;
    // The second condition allows another turn when the entry began with a semicolon and nothing
    // has been read yet; the break below then ends the loop.
    while (!rest.empty() || have_first == false) {
      const std::size_t semi = rest.find(';');
      const std::string_view raw = rest.substr(0, semi);
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
      const std::string_view piece = trim_ws(raw);
      if (!raw.empty()) {
        if (!have_first) {
          first = piece;
          have_first = true;
        } else if (piece == "rel=\"next\"") {
          is_next = true;
        }
      }
      if (semi == std::string_view::npos) break;
    }
    if (!have_first || !is_next) continue;
    if (first.size() < 2 || first.front() != '<' || first.back() != '>') continue;
    const std::string_view inner = first.substr(1, first.size() - 2);
    const auto parts = split_url(inner);
    // An unusable target in the next entry ends the search instead of trying later entries.
    // Relative URLs fail here because split_url finds no scheme or host.
    if (!parts || parts->host.empty() ||
        inner.find_first_of(" \t\r\n<>\"") != std::string_view::npos)
      return std::nullopt;
    return std::string(inner);
  }
  return std::nullopt;
}

// "src/a.cpp" gives "src" and "a.cpp" gives "", the root. An empty path or one ending in '/' names
// no file and gives no value.
std::optional<std::string> direct_parent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    if (path.empty()) return std::nullopt;
    return std::string();
  }
  if (slash + 1 == path.size()) return std::nullopt;
  return std::string(path.substr(0, slash));
}

namespace {

bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  // Checked before any character is read, so callers may pass positions past the end. On failure
  // `out` may be unset or partly filled.
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<Instant> parse_forge_date(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)
  int year, month, day, hour, minute, second;
  // The length test must come before s[4] and the later indexing. 20 is the length of the shortest
  // valid form, "2024-05-01T12:00:00Z".
  if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) ||
      s[7] != '-' || !digits(s, 8, 2, day) || s[10] != 'T' || !digits(s, 11, 2, hour) ||
      s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
    return std::nullopt;
  std::size_t at = 19;
  std::chrono::nanoseconds fraction{0};
  if (s[at] == '.') {
    ++at;
    const std::size_t start = at;
    // The first digit is worth 100,000,000 ns, so ".25" gives 250,000,000. After nine digits the
    // scale is 0, and further digits are accepted without effect.
    std::int64_t scale = 100'000'000, ns = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      ns += (s[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == start) return std::nullopt;
    fraction = std::chrono::nanoseconds(ns);
  }
  if (at >= s.size()) return std::nullopt;
  int offset_minutes = 0;
  if (s[at] == 'Z') {
    ++at;
  } else if (s[at] == '+' || s[at] == '-') {
    int oh, om;
    if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' ||
        !digits(s, at + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    // The offset is subtracted further down to reach UTC: 12:00 at "+02:00" is 120 minutes and
    // becomes 10:00.
    offset_minutes = (s[at] == '-' ? -1 : 1) * (oh * 60 + om);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(year),
                            std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // Years the clock holds (it counts nanoseconds from 1970 in 64 bits).
  if (!date.ok() || year < 1678 || year > 2261 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  // The sum is made in whole seconds and converted to the clock's finer unit after the year check,
  // which keeps the conversion in range. A leap second, 60, rolls over into the next minute.
  const auto t =
      sys_days(date) + hours(hour) + minutes(minute) + seconds(second) - minutes(offset_minutes);
  return time_point_cast<Instant::duration>(t) + duration_cast<Instant::duration>(fraction);
}

}  // namespace quarnel::app::forge
