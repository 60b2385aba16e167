/*
 * Holds the rules for where reports and feedback go and the text that describes the running
 * system. endpoint_from passes on only addresses that is_https_with_host accepts, the same test
 * the uploader puts to a ticket's address. system_version feeds a release file to os_pretty_name,
 * versions() pairs such strings with keys, and feedback_body and mailto turn them into a mail
 * link. Apart from the log line for a refused endpoint, nothing here keeps or changes shared
 * state.
 */
#include "quarnel/app/support.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "quarnel/app/log.hpp"

namespace quarnel::app::support {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// os-release allows at most this much; a longer file is not one.
constexpr std::size_t kOsReleaseLimit = 64 * 1024;

// Handles the shell-like quoting of os-release values. A backslash escapes the next character only
// inside double quotes, so "a\"b" gives a"b. Text after the closing quote is dropped, and an
// unterminated value keeps what was read.
std::string unquoted(std::string_view value) {
  if (value.empty()) return {};
  const char quote = value.front();
  if (quote != '"' && quote != '\'') return std::string(value);
  std::string out;
  bool escaped = false;
  for (std::size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    if (escaped) {
      out += c;
      escaped = false;
    } else if (quote == '"' && c == '\\') {
      escaped = true;
    } else if (c == quote) {
      break;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool is_https_with_host(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || !iequals(url.substr(0, colon), "https")) return false;
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // User information ends at the last @, and it has to go first: its own colon would otherwise be
  // taken for the one before the port.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    host = host.substr(1, close - 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (host.empty()) return false;
  return std::none_of(host.begin(), host.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>' || c == '\\';
  });
}

std::optional<std::string> endpoint_from(std::optional<std::string_view> text) {
  // No endpoint is an ordinary setup and stays silent; only a value that is present but unusable
  // is logged.
  if (!text || text->empty()) return std::nullopt;
  if (!is_https_with_host(*text)) {
    runtime::log::reports.error("QUARNEL_REPORT_ENDPOINT is not an HTTPS URL; reports go by email");
    return std::nullopt;
  }
  return std::string(*text);
}

// The value is checked anew on each call, so an unusable one is also logged each time.
std::optional<std::string> report_endpoint() { return endpoint_from(QUARNEL_REPORT_ENDPOINT); }

std::string email() { return QUARNEL_SUPPORT_EMAIL; }

std::string os_pretty_name(std::string_view text) {
  if (text.size() > kOsReleaseLimit) text = text.substr(0, kOsReleaseLimit);
  // A text file holds no NUL: what follows one is not read.
  text = text.substr(0, text.find('\0'));
  std::optional<std::string> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a further newline the rest becomes empty, which ends the loop after the last line.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    constexpr std::string_view key = "PRETTY_NAME=";
    // Trimming came before unquoting, so spaces inside the quotes survive. An empty last entry
    // also wins over an earlier name and leads to "Linux".
    if (line.starts_with(key)) found = unquoted(line.substr(key.size()));  // the last one wins
  }
  return found && !found->empty() ? *found : "Linux";
}

std::string system_version() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path, std::ios::binary);
    // The second path is tried only if the first cannot be opened. A first file without a name
    // gives "Linux" and is not followed by the second.
    if (!in) continue;
    std::string text(kOsReleaseLimit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cuts the buffer to what was really read; a file longer than the limit is simply cut off
    // there.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return os_pretty_name(text);
  }
  return os_pretty_name({});
}

Versions versions(std::string app, std::string core, std::string system) {
  return {{"app", std::move(app)}, {"core", std::move(core)}, {"system", std::move(system)}};
}

std::string feedback_body(const Versions& given) {
  Versions sorted = given;
  // Works on a copy, so the caller's order stays. Entries with equal keys keep their order among
  // themselves.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // The leading newlines leave room above the rule for the reader's own words.
  std::string body = "\n\n---\n";
  for (std::size_t i = 0; i < sorted.size(); ++i)
    body += (i ? "\n" : "") + sorted[i].first + ": " + sorted[i].second;
  return body;
}

std::string mailto(std::string_view address, std::string_view subject, std::string_view body) {
  // Query components: everything but the unreserved characters is escaped.
  auto escape = [](std::string_view text, bool path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps both table indexes between 0 and 15 for bytes above 127. An
    // ampersand, 0x26, becomes %26; left as it is, it would end the body and start another field.
    for (unsigned char c : text) {
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (path && c == '@')) {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    return out;
  };
  return "mailto:" + escape(address, true) + "?subject=" + escape(subject, false) +
         "&body=" + escape(body, false);
}

}  // namespace quarnel::app::support
