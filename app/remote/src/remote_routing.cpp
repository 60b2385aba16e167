/*
 * Decides whether a link opens as a remote source, as a web page or not at all, and words the
 * errors that opening can end in. The text is trimmed, split and checked first; then the parse
 * rule gets a try with the known GitLab hosts, and a link it refuses falls back to the web. When
 * the host might be a GitLab not yet listed, routing stops with a question that holds what is
 * needed to go on, and the answer finishes the route. The policy's methods change no state, so
 * they can be called in any order.
 */
#include "quarnel/app/remote_routing.hpp"

#include <algorithm>
#include <charconv>

namespace quarnel::app::remote {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// None for a "%" not followed by two hexadecimal digits.
std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "%2F" hi is 2 and lo is 15, giving 47, the slash. Any byte can come out, zero included,
    // so the result needn't be UTF-8.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Empty pieces are dropped: "/group//project/" gives group and project. The views point into path,
// whose storage must outlive them.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view piece = path.substr(0, slash);
    if (!piece.empty()) out.push_back(piece);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

bool is_scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::string_view trim_link(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Splits a link, refusing it whole at the first part it can't accept. A link without "//" gets
// only scheme and text, so callers test for an empty host.
std::optional<LinkParts> link_parts(std::string_view text) {
  if (text.empty() || text.size() > RemoteOpenPolicy::kMaxLinkBytes) return std::nullopt;
  for (const char c : text) {
    // Goes through unsigned char because plain char can be signed, and bytes above 0x7f would then
    // count as control characters. Blanks are refused even at the ends, so route trims first.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return std::nullopt;
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i)
    if (!is_scheme_char(text[i], i == 0)) return std::nullopt;
  LinkParts parts;
  parts.scheme = ascii_lower(text.substr(0, colon));
  // Only the scheme changes case; the rest keeps the bytes it came with.
  parts.text = parts.scheme + std::string(text.substr(colon));
  std::string_view rest = text.substr(colon + 1);
  // Covers everything after the scheme, query and fragment included, so a stray "%" anywhere
  // refuses the link.
  if (!percent_decode(rest)) return std::nullopt;
  if (!rest.starts_with("//")) return parts;
  rest.remove_prefix(2);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // Credentials in a link are never used, kept or shown: such a link is refused whole.
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view after = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  // A bracketed IPv6 host has colons of its own, so it is cut at "]" before a port is looked for:
  // "[::1]:8080" gives host "[::1]", brackets kept, and leaves ":8080".
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.host = std::string(authority.substr(0, close + 1));
    authority.remove_prefix(close + 1);
  } else {
    const std::size_t port_colon = authority.find(':');
    parts.host = std::string(authority.substr(0, port_colon));
    authority =
        port_colon == std::string_view::npos ? std::string_view{} : authority.substr(port_colon);
  }
  if (authority.starts_with(':') && authority.size() > 1) {
    const std::string_view digits = authority.substr(1);
    int port = 0;
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // from_chars stops at the first character that doesn't fit and accepts a minus sign, hence the
    // checks on p and on the range: "80x" and "-1" are refused. A bare ":" skips this branch and
    // leaves the port unset.
    if (ec != std::errc() || p != digits.data() + digits.size() || port < 0 || port > 65535)
      return std::nullopt;
    parts.port = port;
  } else if (!authority.empty() && authority != ":") {
    return std::nullopt;
  }
  const std::string_view path = after.substr(0, after.find_first_of("?#"));
  parts.path = percent_decode(path).value_or(std::string());
  return parts;
}

// hosts_ is built from rules_ because the parameter has been moved from by then; this needs rules_
// to be declared before hosts_ in the class.
RemoteOpenPolicy::RemoteOpenPolicy(LinkRules rules)
    : rules_(std::move(rules)), hosts_(rules_.normalize, rules_.endpoints) {}

bool RemoteOpenPolicy::is_known_forge_host(const std::string& authority) const {
  const auto& e = rules_.endpoints;
  return authority == e.github_web || authority == e.github_raw || authority == e.gitlab_com;
}

// Says whether the host is worth a question. Hosts in known were already offered to the parse
// rule, so they aren't asked about again. Beyond those, "/group/project/-/tree/main" qualifies by
// its "/-/", and "/group/project" only if the host contains "gitlab".
bool RemoteOpenPolicy::may_be_gitlab(std::string_view path, const std::string& authority,
                                     const std::vector<std::string>& known) const {
  if (is_known_forge_host(authority)) return false;
  for (const auto& host : known) {
    const auto normal = rules_.normalize ? rules_.normalize(host) : std::nullopt;
    if (normal && *normal == authority) return false;
  }
  if (segments(path).size() < 2) return false;
  if (path.find("/-/") != std::string_view::npos) return true;
  return authority.find("gitlab") != std::string::npos;
}

RemoteOpenPolicy::Step RemoteOpenPolicy::route(std::string_view text,
                                               const std::vector<std::string>& gitlab_hosts) const {
  const std::string_view trimmed = trim_link(text);
  const auto parts = link_parts(trimmed);
  if (!parts) return Route{};
  // Other schemes get a default Route, not a web one.
  if (parts->scheme != "https") return Route{};
  if (parts->host.empty()) return Route{};
  if (rules_.parse)
    if (auto link = rules_.parse(parts->text, gitlab_hosts))
      return Route{Route::Kind::remote, std::move(*link), std::nullopt, {}};
  Route web{Route::Kind::web, {}, std::nullopt, parts->text};
  const auto authority = hosts_.authority(parts->text);
  if (!authority) return web;
  if (!may_be_gitlab(parts->path, *authority, gitlab_hosts)) return web;
  return GitLabQuestion{parts->text, *authority, gitlab_hosts};
}

Route RemoteOpenPolicy::answer(const GitLabQuestion& question,
                               std::optional<bool> is_gitlab) const {
  // No answer differs from "no": it cancels, while false opens the web page.
  if (!is_gitlab) return Route{Route::Kind::cancelled, {}, std::nullopt, {}};
  Route web{Route::Kind::web, {}, std::nullopt, question.text};
  if (!*is_gitlab) return web;
  // The confirmed host joins the list so that the parse rule can accept the link this time. It
  // also goes into the resulting route, where a link that needed no question has nothing.
  std::vector<std::string> hosts{question.authority};
  hosts.insert(hosts.end(), question.gitlab_hosts.begin(), question.gitlab_hosts.end());
  if (rules_.parse)
    if (auto link = rules_.parse(question.text, hosts))
      return Route{Route::Kind::remote, std::move(*link), question.authority, {}};
  return web;
}

Route RemoteOpenPolicy::route(
    std::string_view text, const std::vector<std::string>& gitlab_hosts,
    const std::function<std::optional<bool>(const std::string&)>& is_gitlab) const {
  auto step = route(text, gitlab_hosts);
  if (auto* done = std::get_if<Route>(&step)) return std::move(*done);
  const auto& question = std::get<GitLabQuestion>(step);
  // Without a callback the question counts as unanswered, so the route is cancelled.
  return answer(question, is_gitlab ? is_gitlab(question.authority) : std::nullopt);
}

// Lower-cases the host when it can't be normalized, and turns GitHub's raw host into its web host,
// so that links to either match the same account.
std::string RemoteOpenPolicy::display_host(const std::string& host) const {
  std::string h =
      (rules_.normalize ? rules_.normalize(host) : std::nullopt).value_or(ascii_lower(host));
  if (h.empty()) h = ascii_lower(host);
  if (h == rules_.endpoints.github_raw) return rules_.endpoints.github_web;
  return h;
}

bool RemoteOpenPolicy::has_account(const std::string& host,
                                   const std::vector<forge::ForgeAccount>& accounts) const {
  const std::string h = display_host(host);
  return std::any_of(accounts.begin(), accounts.end(),
                     [&](const forge::ForgeAccount& a) { return a.host == h; });
}

// "group/sub/project" with "docs/a.md" gives "project › a.md"; an empty path gives the project
// alone.
std::string RemoteOpenPolicy::display_name(std::string_view project, std::string_view path) {
  const auto project_pieces = segments(project);
  std::string name =
      project_pieces.empty() ? std::string(project) : std::string(project_pieces.back());
  const auto path_pieces = segments(path);
  if (!path_pieces.empty()) name += " \u203a " + std::string(path_pieces.back());
  return name;
}

bool RemoteOpenPolicy::is_cancellation(const mirrors::MirrorFailure& error) {
  return error.cancelled ||
         (error.forge && error.forge->kind == forge::ForgeError::Kind::cancelled);
}

// True for the three refusals by a forge after which an existing copy is still shown. A failure
// without a forge error doesn't qualify, nor does not_found.
bool RemoteOpenPolicy::shows_copy(const mirrors::MirrorFailure& error) {
  if (!error.forge) return false;
  using K = forge::ForgeError::Kind;
  const K kind = error.forge->kind;
  return kind == K::unauthorized || kind == K::forbidden || kind == K::rate_limited;
}

// Empty only for a cancellation; callers rely on that to stay silent.
std::optional<std::string> RemoteOpenPolicy::message(const mirrors::MirrorFailure& error,
                                                     const core_api::RemoteLinkRecord& link,
                                                     bool has_account) const {
  if (is_cancellation(error)) return std::nullopt;
  if (!error.forge) return error.message();
  const forge::ForgeError& e = *error.forge;
  const std::string host = display_host(link.host);
  using K = forge::ForgeError::Kind;
  switch (e.kind) {
    case K::rate_limited: {
      // The wording about a missing token is for GitHub without an account. GitLab takes the text
      // with its host name in either case.
      const bool host_specific = link.forge == core_api::RemoteForge::gitlab || has_account;
      if (host_specific)
        return e.reset_at ? host + "'s limit for requests is reached. Try again after " +
                                forge::short_time(*e.reset_at) + "."
                          : host + "'s limit for requests is reached. Try again later.";
      return e.reset_at
                 ? "GitHub's limit for requests without a token is reached. Try again after " +
                       forge::short_time(*e.reset_at) +
                       ", or add a token in Settings \u2192 Accounts."
                 : std::string(
                       "GitHub's limit for requests without a token is reached. Try again "
                       "later, or add a token in Settings \u2192 Accounts.");
    }
    case K::unauthorized:
      return "The token for " + e.host + " no longer works. Update it in Settings \u2192 Accounts.";
    case K::not_found:
      // Without the hint, the error's own message at the end is used.
      if (e.sign_in_hint)
        return "This repository is private or doesn't exist. Add a token for " + host +
               " in Settings \u2192 Accounts.";
      break;
    default:
      break;
  }
  return e.message();
}

// Makes the same choice as RemoteOpenFlow::failed, but as a value: forbidden gives show_copy when
// there is a copy and an alert when there is none.
Failure RemoteOpenPolicy::failure(const mirrors::MirrorFailure& error,
                                  const core_api::RemoteLinkRecord& link, bool has_account,
                                  bool has_copy) const {
  auto text = message(error, link, has_account);
  if (!text) return Failure{};
  if (shows_copy(error) && has_copy) return Failure{Failure::Kind::show_copy, std::move(*text)};
  return Failure{Failure::Kind::alert, std::move(*text)};
}

bool RemoteOpenPolicy::looks_like_project(std::string_view url) const {
  const auto parts = link_parts(url);
  if (!parts || parts->host.empty()) return false;
  std::string host = percent_decode(parts->host).value_or(parts->host);
  if (parts->port) host += ":" + std::to_string(*parts->port);
  const auto normal = rules_.normalize ? rules_.normalize(host) : std::nullopt;
  if (!normal || is_known_forge_host(*normal)) return false;
  const auto pieces = segments(parts->path);
  if (pieces.size() < 2) return false;
  // A dot in the last piece is taken for a file name: "/group/project" passes and
  // "/group/project/a.md" doesn't, nor does a project with a dot in its own name.
  return pieces.back().find('.') == std::string_view::npos;
}

}  // namespace quarnel::app::remote
