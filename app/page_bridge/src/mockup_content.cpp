/*
 * Serves a mockup folder under its own address scheme and limits which network hosts its pages
 * reach. resolve() turns an address into a real file path below the folder, and content_type()
 * picks a media type from a file name. The set of allowed hosts feeds both the policy header and
 * the content rules, so the two have to agree on what a host entry means. accept_host() produces
 * the form both rely on, from a name such as the one host_report_script() posts when the policy
 * blocks a load.
 */
#include "quarnel/app/mockup_content.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/scheme_url.hpp"

namespace quarnel::app::page_bridge::mockup {

namespace {

// Empty pieces are dropped, so "/a//b/" gives "a" and "b", and "/" gives nothing. The views point
// into the given path, which must outlive them.
std::vector<std::string_view> pieces(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view piece = path.substr(0, slash);
    if (!piece.empty()) out.push_back(piece);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Each source starts with a space, so the result can be appended straight after another source; an
// empty set adds nothing.
std::string sources(const std::set<std::string>& allowed) {
  std::string out;
  for (const std::string& host : allowed) out += " https://" + host;  // std::set is sorted
  return out;
}

}  // namespace

std::optional<std::string> resolve(std::string_view url, const std::string& folder,
                                   std::string_view token) {
  // Compared as written: "QNMOCK:" or an upper-case token is another address.
  const std::string prefix = std::string(kScheme) + "://";
  if (!url.starts_with(prefix)) return std::nullopt;
  url.remove_prefix(prefix.size());
  const auto host_end = url.find_first_of("/?#");
  // An empty token is refused explicitly, since it would otherwise match an address with an empty
  // host.
  if (url.substr(0, host_end) != token || token.empty()) return std::nullopt;
  std::string_view raw_path =
      host_end == std::string_view::npos ? std::string_view() : url.substr(host_end);
  raw_path = raw_path.substr(0, raw_path.find_first_of("?#"));
  // Decoded before it is split, so an encoded "/" or ".." counts like a plain one.
  const auto path = percent_decode(raw_path);
  // File calls end a path at a NUL, so one inside would make the opened name differ from the
  // checked one.
  if (!path || path->find('\0') != std::string::npos) return std::nullopt;
  const auto parts = pieces(*path);
  for (std::string_view p : parts)
    if (p == "." || p == "..") return std::nullopt;
  const auto root = files::CanonicalPath::strict(files::Url::file(folder));
  if (!root) return std::nullopt;
  std::string file = *root;
  // Only the root falls back to index.html. An address ending in a subfolder yields that folder's
  // path and is refused below as no regular file.
  if (parts.empty()) {
    file += "/index.html";
  } else {
    for (std::string_view p : parts) (file += '/') += p;
  }
  const auto real = files::CanonicalPath::strict(files::Url::file(file));
  // Containment is tested on the canonical path of the joined name, and that same path is
  // returned.
  if (!real || !files::CanonicalPath::relative(*real, *root)) return std::nullopt;
  // Only plain files are read: a folder has no body, and a FIFO would never finish.
  std::error_code error;
  if (!std::filesystem::is_regular_file(*real, error)) return std::nullopt;
  return real;
}

std::string content_security_policy(const std::set<std::string>& allowed) {
  const std::string extra = sources(allowed);
  // connect-src is spelled out because it would otherwise inherit data: and blob: from
  // default-src. frame-ancestors and form-action do not fall back to default-src, so they need
  // entries of their own.
  return "default-src qnmock: 'unsafe-inline' 'unsafe-eval' data: blob:" + extra +
         "; connect-src qnmock:" + extra + "; frame-ancestors 'none'; form-action 'none'";
}

std::string rules_json(const std::set<std::string>& allowed) {
  nlohmann::json rules = nlohmann::json::array();
  // The block rule must come first: ignore-previous-rules cancels only the rules before it. Plain
  // http stays blocked even for allowed hosts, whose patterns match https only.
  rules.push_back({{"action", {{"type", "block"}}}, {"trigger", {{"url-filter", "^https?://"}}}});
  for (const std::string& host : allowed) {
    // Vetted hosts hold only letters, digits, "-" and ".": the dot is the one to escape.
    std::string pattern = "^https://";
    for (char c : host) {
      if (c == '.') pattern += '\\';
      pattern += c;
    }
    // The host must end at a port or a path. For "a.b" the pattern ends in "a\.b[:/]", which
    // matches neither "a.b.c" nor "axb".
    pattern += "[:/]";
    rules.push_back(
        {{"action", {{"type", "ignore-previous-rules"}}}, {"trigger", {{"url-filter", pattern}}}});
  }
  return rules.dump();  // nlohmann's objects keep their keys sorted
}

// The string is static so that the returned view stays valid. In the script, a blocked URI that is
// only a keyword such as "inline" makes new URL throw, and the catch drops it.
std::string_view host_report_script() {
  static const std::string script =
      "document.addEventListener('securitypolicyviolation', (e) => {\n"
      "  try {\n"
      "    const host = new URL(e.blockedURI).hostname;\n"
      "    if (host) window.webkit.messageHandlers." +
      std::string(kHostsHandler) +
      ".postMessage(host);\n"
      "  } catch (_) {}\n"
      "});";
  return script;
}

// Lower-cases first, so "CDN.A.B" becomes "cdn.a.b". The narrow alphabet keeps spaces, ";" and
// quotes out of the policy text and the patterns; a port or a name without a dot is refused. 253
// is the longest DNS name in text form.
std::optional<std::string> accept_host(std::string_view posted) {
  if (posted.empty() || posted.size() > 253) return std::nullopt;
  std::string host = ascii_lower(posted);
  for (char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
      return std::nullopt;
  if (host.find('.') == std::string::npos || host.front() == '.' || host.back() == '.' ||
      host.front() == '-')
    return std::nullopt;
  return host;
}

std::string_view content_type(std::string_view file_name) {
  // The size must equal the number of pairs: a spare one would have an empty extension, which a
  // name ending in "." would match.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {"html", "text/html"},      {"htm", "text/html"},
      {"css", "text/css"},        {"js", "text/javascript"},
      {"mjs", "text/javascript"}, {"json", "application/json"},
      {"svg", "image/svg+xml"},   {"png", "image/png"},
      {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},       {"webp", "image/webp"},
      {"avif", "image/avif"},     {"ico", "image/vnd.microsoft.icon"},
      {"woff", "font/woff"},      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},        {"otf", "font/otf"},
      {"txt", "text/plain"},      {"xml", "application/xml"},
      {"mp4", "video/mp4"},       {"wasm", "application/wasm"},
  }};
  // The folder part goes first, so a dot in "v1.2/readme" is not taken for an extension.
  const auto slash = file_name.rfind('/');
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  const std::string ext = ascii_lower(file_name.substr(dot + 1));
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "application/octet-stream";
}

}  // namespace quarnel::app::page_bridge::mockup
