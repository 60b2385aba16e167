/*
 * Decides which links may be fetched, fetches them under size, type and redirect rules, and makes
 * the file names and texts shown to the user. target_of turns a link into the https address to
 * use, or refuses it. fetch runs the transfer, then looks at the redirect outcome, the status and
 * type through check, and the encoding, in that order, and returns either the text or one
 * WebFailure. Names and questions are built from the address as written, taken apart by split, and
 * no state is kept between calls.
 */
#include <glib.h>

#include <fmt/format.h>

#include "quarnel/app/scheme_url.hpp"
#include "quarnel/app/web_document.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::app::remote {
namespace web_document {
namespace {

using page_bridge::ascii_lower;

// The views point into the text given to split, so the pieces must not outlive it.
struct Pieces {
  std::string_view scheme;
  std::string_view userinfo;  // without its "@"
  bool has_userinfo = false;
  std::string_view host;            // as written, brackets kept, without the port
  std::string_view authority_rest;  // ":port" or empty
  std::string_view rest;            // path, query and fragment
};

// The text taken apart as written, without decoding: what names and questions show.
std::optional<Pieces> split(std::string_view text) {
  Pieces p;
  const auto colon = text.find(':');
  // The first colon has to begin "://", so "mailto:x" and text without a colon are refused.
  if (colon == std::string_view::npos || text.substr(colon, 3) != "://") return std::nullopt;
  p.scheme = text.substr(0, colon);
  std::string_view after = text.substr(colon + 3);
  const auto end = std::min(after.find_first_of("/?#"), after.size());
  std::string_view authority = after.substr(0, end);
  p.rest = after.substr(end);
  // The last "@" ends the user part: in "a@b@c" the host is "c", not "b@c". The search stays
  // inside the authority, so an "@" in the path does not count.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    p.has_userinfo = true;
    p.userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
  }
  std::size_t host_end = authority.size();
  // A bracketed IPv6 address has colons of its own, so its host ends at the bracket: "[::1]:80"
  // gives "[::1]" and ":80". Without a closing bracket the text is refused.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host_end = close + 1;
  } else if (const auto port = authority.rfind(':'); port != std::string_view::npos) {
    host_end = port;
  }
  p.host = authority.substr(0, host_end);
  p.authority_rest = authority.substr(host_end);
  return p;
}

// "%20" passes; "%2" at the end, "%zz" and "%00" do not.
bool escapes_well_formed(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return false;
    if (text[i + 1] == '0' && text[i + 2] == '0') return false;  // a NUL
  }
  return true;
}

std::string_view host_shown(std::string_view url) {
  auto p = split(url);
  return p ? p->host : std::string_view{};
}

std::string without_fragment(std::string_view url) {
  return std::string(page_bridge::without_fragment(url));
}

// One user-perceived character at a time: a mark belongs to the character before it.
std::string sanitized_label(std::string_view label, std::size_t limit) {
  std::string out;
  std::size_t count = 0;
  bool last_kept = false;
  const char* p = label.data();
  const char* end = p + label.size();
  while (p < end) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // Not UTF-8 (a name from a decoded path): one byte, one replaced character.
      if (count >= limit) break;
      out += '-';
      ++count;
      last_kept = false;
      ++p;
      continue;
    }
    const char* next = g_utf8_next_char(p);
    // A mark takes no place in the count and shares the fate of its base: kept after a kept
    // character, dropped after one that became "-". So a limit of 1 still lets "e" plus a
    // combining accent through whole. A mark at the very start has no base and falls through to
    // become "-".
    if (g_unichar_ismark(c) && count > 0) {
      if (last_kept) out.append(p, next);
      p = next;
      continue;
    }
    if (count >= limit) break;
    const bool keep = g_unichar_isalnum(c) || c == ' ' || c == '-' || c == '_' || c == '.';
    if (keep)
      out.append(p, next);
    else
      out += '-';
    last_kept = keep;
    ++count;
    p = next;
  }
  return out;
}

}  // namespace

std::optional<std::string> target_of(std::string_view link) {
  if (link.empty() || link.size() > kMaxLinkBytes || !util::utf8::is_valid(link))
    return std::nullopt;
  for (const char c : link) {
    // Through unsigned char, bytes of 0x80 and above stay large and pass; as a signed char they
    // would be negative and fall under 0x21. Spaces, control characters and DEL are refused.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x21 || u == 0x7f) return std::nullopt;
  }
  if (!escapes_well_formed(link)) return std::nullopt;
  auto pieces = split(link);
  if (!pieces || ascii_lower(pieces->scheme) != "https") return std::nullopt;
  std::string out = "https://";
  out += pieces->host;
  out += pieces->authority_rest;
  out += pieces->rest;
  // The rebuilt text is parsed, not the link, so the check covers exactly what is returned.
  const auto parsed = page_bridge::parse_url(out);
  if (!parsed || !parsed->has_authority || parsed->host.empty()) return std::nullopt;
  return out;
}

std::expected<void, FetchError> check(long status, std::string_view mime, std::uint64_t size) {
  using K = FetchError::Kind;
  if (status != 200) return std::unexpected(FetchError{K::status, status, {}});
  const std::string_view type = mime.empty() ? std::string_view("text/plain") : mime;
  // Has to come before the "text/" test, which would accept HTML as well. A missing type was taken
  // as plain text just above.
  if (type == "text/html") return std::unexpected(FetchError{K::web_page, 0, {}});
  if (type.starts_with("text/") || type == "application/octet-stream" ||
      type == "application/markdown") {
    // A document of exactly kMaxBytes is accepted.
    if (size > kMaxBytes) return std::unexpected(FetchError{K::too_large, 0, {}});
    return {};
  }
  return std::unexpected(FetchError{K::not_text, 0, std::string(type)});
}

net::HttpSession session(std::optional<std::string> ca_file) {
  net::HttpSession s;
  s.request_timeout = std::chrono::seconds(20);
  s.resource_timeout = kTimeout;
  s.max_redirects = kMaxRedirects;
  s.ca_file = std::move(ca_file);
  return s;
}

std::expected<std::string, WebFailure> fetch(const std::string& url,
                                             const net::HttpSession& session,
                                             page_bridge::ApprovedHostRedirects::Confirm confirm,
                                             const runtime::CancellationToken& cancel) {
  page_bridge::ApprovedHostRedirects redirects(
      page_bridge::redirect_policy::authority_of(url).value_or(""), std::move(confirm));
  net::HttpRequest request;
  request.url = url;
  request.headers = {{"Accept", std::string(kAccept)}};
  // Captures redirects by reference, which works because capped_download returns before redirects
  // goes out of scope. An empty return means the redirect is not followed; a followed one gets
  // only the Accept header from here.
  request.redirect = [&redirects](const std::string& next) -> std::optional<net::Headers> {
    if (!redirects.will_redirect(next)) return std::nullopt;
    return net::Headers{{"Accept", std::string(kAccept)}};
  };
  auto got = net::capped_download(request, session, kMaxBytes, cancel);
  if (!got) {
    switch (got.error().kind) {
      case net::NetErrorKind::too_large:
        return std::unexpected(WebFailure{
            WebFailure::Kind::fetch, FetchError{FetchError::Kind::too_large, 0, {}}, {}});
      case net::NetErrorKind::cancelled:
        return std::unexpected(WebFailure{WebFailure::Kind::cancelled, std::nullopt, {}});
      case net::NetErrorKind::transfer:
      case net::NetErrorKind::too_many_redirects:
        break;
    }
    return std::unexpected(
        WebFailure{WebFailure::Kind::transfer, std::nullopt, got.error().message});
  }
  // Why a redirect was not followed, before the answer it left behind is judged.
  switch (redirects.outcome()) {
    // Without this step the unfollowed answer would reach check and be reported as, say, status
    // 302. A declined question counts as cancelled, because the user already knows.
    case page_bridge::ApprovedHostRedirects::Outcome::declined:
      return std::unexpected(WebFailure{WebFailure::Kind::cancelled, std::nullopt, {}});
    case page_bridge::ApprovedHostRedirects::Outcome::refused:
      return std::unexpected(WebFailure{
          WebFailure::Kind::fetch, FetchError{FetchError::Kind::insecure_redirect, 0, {}}, {}});
    case page_bridge::ApprovedHostRedirects::Outcome::none:
      break;
  }
  if (auto ok = check(got->response.status, got->response.content_type, got->body.size()); !ok)
    return std::unexpected(WebFailure{WebFailure::Kind::fetch, ok.error(), {}});
  // The type sent by the server says nothing certain about the bytes, so the body itself is tested
  // before it is handed on as text.
  if (!util::utf8::is_valid(got->body))
    return std::unexpected(
        WebFailure{WebFailure::Kind::fetch, FetchError{FetchError::Kind::not_utf8, 0, {}}, {}});
  return std::move(got->body);
}

// The fetch error has priority over the kind; transfer and storage failures have none and show
// their own message.
std::string failure_message(const WebFailure& failure, bool project_like) {
  if (failure.fetch) {
    std::string text = failure.fetch->description();
    if (project_like) text += " If this is a GitLab server, add it in Settings \u2192 Accounts.";
    return text;
  }
  if (failure.kind == WebFailure::Kind::cancelled) return "The download was cancelled.";
  return failure.message;
}

// 32-bit FNV-1a, where the multiplication wraps as unsigned arithmetic does. The result is part of
// file names on disk, so a change here would give a known link a new file. Empty text gives
// "811c9dc5".
std::string stable_hash(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return fmt::format("{:08x}", hash);
}

std::string file_name(std::string_view url) {
  std::string base;
  std::string_view host = "web";
  if (auto p = split(url)) {
    if (!p->host.empty()) host = p->host;
    std::string_view path =
        p->rest.substr(0, std::min(p->rest.find_first_of("?#"), p->rest.size()));
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    base = page_bridge::percent_decode(last).value_or(std::string(last));
    // Cuts only the last extension, "a.tar.gz" to "a.tar", and leaves a name such as ".profile"
    // alone, which would otherwise become empty.
    if (const auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  }
  if (base.empty() || base == "/") base = "document";
  // The limit of 80 covers host and name together, so a long host can push the name out; the hash
  // added afterwards is never cut.
  const std::string label = sanitized_label(std::string(host) + " " + base, 80);
  return label + " " + stable_hash(without_fragment(url)) + ".md";
}

// The title names the bare host, without user part or port; confirm_detail shows the address in
// full.
std::string confirm_title(std::string_view url) {
  const std::string_view host = host_shown(url);
  return "Open this document from " + (host.empty() ? std::string("the web") : std::string(host)) +
         "?";
}

std::string confirm_detail(std::string_view url) {
  return "A link asked Quarnel Studio to download and show:\n" + std::string(url);
}

}  // namespace web_document

std::string FetchError::description() const {
  switch (kind) {
    case Kind::status:
      return fmt::format("The server answered with status {}.", status);
    case Kind::not_text:
      return "The link is not a text document (" + mime + ").";
    case Kind::web_page:
      return "The link is a web page, not a Markdown file. On GitHub and similar sites, use the "
             "file's Raw link.";
    case Kind::too_large:
      return "The document is larger than 10 MB.";
    case Kind::not_utf8:
      return "The document is not UTF-8 text.";
    case Kind::insecure_redirect:
      return "The link redirected to an address that is not HTTPS.";
  }
  return {};
}

}  // namespace quarnel::app::remote
