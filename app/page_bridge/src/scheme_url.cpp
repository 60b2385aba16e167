/*
 * Splits and decodes URLs for the rest of the bridge. parse_url separates the parts and decodes
 * only the host; path, query and fragment stay raw so that a caller decodes each once, after
 * splitting. query_items does both for a query. Malformed input gives no result, except that
 * query_items drops a bad item and keeps the others.
 */
#include "quarnel/app/scheme_url.hpp"

#include <charconv>

namespace quarnel::app::page_bridge {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 text pass unchanged.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A plus sign stays a plus sign. "a%20b" gives "a b", while "%4" and "%zz" fail the whole text.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Tested after decoding, so this catches a raw NUL and "%00" alike; a C path would end there.
    if (c == '\0') return std::nullopt;
    out += c;
  }
  return out;
}

std::string percent_encode_path(std::string_view path) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    // Slashes stay bare to keep the path's structure, while "%", "?" and "#" are escaped: "/a
    // b?.png" becomes "/a%20b%3F.png".
    const bool bare =
        is_alpha(static_cast<char>(c)) || is_digit(static_cast<char>(c)) ||
        std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
    if (bare) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::optional<ParsedUrl> parse_url(std::string_view text) {
  ParsedUrl url;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  url.scheme = std::string(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);

  // The fragment goes first, because a "?" after the "#" belongs to it and starts no query.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    url.raw_query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    url.has_authority = true;
    rest = rest.substr(2);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
      authority = authority.substr(at + 1);
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
      const std::size_t close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      // The host is stored without its brackets, and ipv6_host records that they were there.
      host = authority.substr(1, close - 1);
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        port = after.substr(1);
      }
      url.ipv6_host = true;
    } else if (const std::size_t pc = authority.rfind(':'); pc != std::string_view::npos) {
      host = authority.substr(0, pc);
      port = authority.substr(pc + 1);
    }
    // A colon with nothing after it counts as no port.
    if (!port.empty()) {
      unsigned value = 0;
      const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
      // from_chars stops at the first character that is no digit, so the end is compared to turn
      // down "80x".
      if (ec != std::errc() || end != port.data() + port.size() || value > 65535)
        return std::nullopt;
      url.port = static_cast<std::uint16_t>(value);
    }
    auto decoded = percent_decode(host);
    if (!decoded) return std::nullopt;
    url.host = std::move(*decoded);
  }
  url.raw_path = std::string(rest);
  return url;
}

// Without a "#" find gives npos and the whole text is returned. The result is a view into the
// caller's text.
std::string_view without_fragment(std::string_view text) { return text.substr(0, text.find('#')); }

std::vector<QueryItem> query_items(std::string_view raw_query) {
  std::vector<QueryItem> items;
  std::size_t i = 0;
  while (i <= raw_query.size()) {
    std::size_t amp = raw_query.find('&', i);
    if (amp == std::string_view::npos) amp = raw_query.size();
    const std::string_view piece = raw_query.substr(i, amp - i);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      // Without "=" the whole piece is the name and the value stays unset, which differs from the
      // empty value of "u=".
      auto name = percent_decode(piece.substr(0, eq));
      std::optional<std::string> value;
      bool ok = name.has_value();
      if (ok && eq != std::string_view::npos) {
        // Only the first "=" separates, so "u=a=b" has the value "a=b".
        value = percent_decode(piece.substr(eq + 1));
        ok = value.has_value();
      }
      if (ok) items.push_back({std::move(*name), std::move(value)});
    }
    i = amp + 1;
  }
  return items;
}

}  // namespace quarnel::app::page_bridge
