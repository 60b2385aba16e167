/*
 * Signs in with the OAuth device flow: start() obtains a code for the user to enter on the
 * server's own page, and poll() then asks the token endpoint until it grants, refuses or the code
 * runs out. Both post through send(), which turns transfer failures into DeviceError and
 * guarantees an object in the answer. poll() checks the cancel token around each wait and request,
 * so a grant that arrives after cancelling is dropped. The remaining functions choose the client
 * id for a host and turn the grant into a credential to store.
 */
#include "quarnel/app/device_sign_in.hpp"

#include <charconv>
#include <cmath>
#include <condition_variable>

#include <nlohmann/json.hpp>

#include "quarnel/app/clock.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/token_renewal.hpp"
#include "ascii.hpp"

namespace quarnel::app::forge {
namespace {

using detail::ascii_lower;

std::optional<std::string> text_member(const nlohmann::json& o, const char* name) {
  const auto it = o.find(name);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> number_member(const nlohmann::json& o, const char* name) {
  const auto it = o.find(name);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  // A lifetime or wait of more than a year is no answer a server means.
  if (!std::isfinite(v)) return std::nullopt;
  // A year here is 365 × 86,400 s. Negative values pass, so an expires_in of -10 makes a time
  // already past.
  return std::clamp(v, -31'536'000.0, 31'536'000.0);
}

Instant after(Instant t, double seconds) {
  // Lifetimes are clamped to a year, so this stays within the clock's range.
  return instant_after(t, seconds).value_or(t);
}

DeviceError cancelled() { return DeviceError{DeviceError::Kind::cancelled, {}}; }

}  // namespace

std::string DeviceError::message() const {
  switch (kind) {
    case Kind::network:
      return network.message();
    case Kind::expired:
      return "The code expired \u2014 try again.";
    case Kind::denied:
      return "Sign-in was declined.";
    case Kind::unsupported:
      return "This server doesn't support signing in here; paste a read-only token instead.";
    case Kind::rejected_client:
      return "The server didn't accept the Application ID. Check it with the server's admin.";
    case Kind::cancelled:
      return "Cancelled.";
  }
  return "Cancelled.";
}

// True when the full time has passed, false when cancelled; cancellation wins if both hold. The
// time left is worked out anew from the deadline on each turn, so early wake-ups do no harm: 2.5 s
// becomes waits of about 1, 1 and 0.5 s.
bool sleep_continuous(double seconds, const runtime::CancellationToken& cancel) {
  const auto& clock = runtime::ContinuousClock::shared();
  const auto deadline = clock.now() + runtime::seconds(seconds);
  // Shared with the cancel callback, which may outlive this call and must still find a live mutex
  // and condition variable.
  auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  cancel.on_cancel([state] {
    std::lock_guard lock(state->first);
    state->second.notify_all();
  });
  std::unique_lock lock(state->first);
  while (!cancel.is_cancelled()) {
    const auto left = deadline - clock.now();
    if (left <= runtime::Duration::zero()) return true;
    // Short slices: the steady clock the wait uses stops while the machine sleeps.
    state->second.wait_for(lock, std::min<runtime::Duration>(left, std::chrono::seconds(1)));
  }
  return false;
}

DeviceAuthorization DeviceAuthorization::make(RemoteForge forge, const std::string& host,
                                              const std::string& client_id,
                                              const Endpoints& endpoints) {
  DeviceAuthorization a;
  a.forge = forge;
  // For GitHub the host passed in is ignored; the page check in start() therefore compares against
  // the configured web endpoint.
  a.host = forge == RemoteForge::github ? endpoints.github_web : host;
  a.client_id = client_id;
  a.endpoints = endpoints;
  return a;
}

// Tells whether the page is https on the host being signed in to, port included, since start()
// hands it on for the user to open. With host "git.example:8443" the page must name port 8443;
// with "git.example" it may name 443 or none.
bool DeviceAuthorization::is_own_page(std::string_view url, const std::string& host) {
  const std::string h = ascii_lower(host);
  std::vector<std::string> pieces;
  const std::size_t colon = h.find(':');
  if (colon == std::string::npos) {
    if (!h.empty()) pieces.push_back(h);
  } else {
    if (colon > 0) pieces.push_back(h.substr(0, colon));
    if (colon + 1 < h.size()) pieces.push_back(h.substr(colon + 1));
  }
  const auto parts = split_url(url);
  if (!parts || parts->scheme != "https") return false;
  if (pieces.empty() || parts->host.empty() || ascii_lower(parts->host) != pieces[0]) return false;
  if (pieces.size() == 1) return !parts->port || *parts->port == 443;
  int port = 0;
  const std::string& p = pieces[1];
  const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
  // The whole text must be a number: "8443x" parses as 8443 but stops short of the end and is
  // refused.
  if (ec != std::errc() || end != p.data() + p.size()) return false;
  return port == parts->port.value_or(443);
}

std::expected<FormAnswer, DeviceError> DeviceAuthorization::send(
    const std::optional<std::string>& url, const std::map<std::string, std::string>& form) const {
  if (!url) return std::unexpected(DeviceError{DeviceError::Kind::unsupported, {}});
  auto answer = post ? post(*url, form) : post_form(*url, form, session, cancel);
  if (!answer) {
    // The token is asked too, so a transfer error after a cancel is reported as cancelled, not as
    // a network failure.
    if (answer.error().kind == net::NetErrorKind::cancelled || cancel.is_cancelled())
      return std::unexpected(cancelled());
    return std::unexpected(
        DeviceError{DeviceError::Kind::network, from_transfer(answer.error(), host, online)});
  }
  // Callers dereference the object unchecked, so an answer without one gets an empty object, in
  // which members just read as missing.
  if (!answer->object) answer->object = nlohmann::json::object();
  return std::move(*answer);
}

std::expected<DeviceCode, DeviceError> DeviceAuthorization::start() const {
  using K = DeviceError::Kind;
  std::map<std::string, std::string> form = {{"client_id", client_id}};
  if (forge == RemoteForge::gitlab) form["scope"] = "read_api read_repository";
  auto answer = send(device_code_url(forge, host, endpoints), form);
  if (!answer) return std::unexpected(answer.error());
  const long status = answer->status;
  const auto& o = *answer->object;
  if (status == 400 || status == 401) {
    if (text_member(o, "error") == "invalid_client")
      return std::unexpected(DeviceError{K::rejected_client, {}});
    return std::unexpected(DeviceError{K::network, ForgeError::server(static_cast<int>(status))});
  }
  if (status == 404) return std::unexpected(DeviceError{K::unsupported, {}});
  if (status < 200 || status > 299)
    return std::unexpected(DeviceError{K::network, ForgeError::server(static_cast<int>(status))});
  const auto device = text_member(o, "device_code");
  const auto user = text_member(o, "user_code");
  const auto page = text_member(o, "verification_uri");
  // A success answer that lacks one of the three, or names a page on another host, counts as no
  // support for this sign-in.
  if (!device || !user || !page || !is_own_page(*page, host))
    return std::unexpected(DeviceError{K::unsupported, {}});
  DeviceCode code;
  code.user_code = *user;
  code.verification_url = *page;
  code.device_code = *device;
  code.expires_at = after(now(), number_member(o, "expires_in").value_or(900));
  // Without an interval poll() waits 5 s; a zero or negative one is raised to 1 s, so the server
  // is not asked in a tight loop.
  code.interval = std::max(number_member(o, "interval").value_or(5), 1.0);
  return code;
}

std::expected<GrantedToken, DeviceError> DeviceAuthorization::poll(const DeviceCode& code) const {
  using K = DeviceError::Kind;
  double interval = code.interval;
  const std::map<std::string, std::string> form = {
      {"client_id", client_id},
      {"device_code", code.device_code},
      {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}};
  const auto url = token_url(forge, host, endpoints);
  for (;;) {
    if (cancel.is_cancelled()) return std::unexpected(cancelled());
    if (now() >= code.expires_at) return std::unexpected(DeviceError{K::expired, {}});
    if (!sleep(interval, cancel)) return std::unexpected(cancelled());
    if (cancel.is_cancelled()) return std::unexpected(cancelled());
    auto answer = send(url, form);
    if (!answer) {
      // An unreachable server does not end the sign-in: the code may still be good, so asking goes
      // on until it expires.
      if (answer.error().kind == K::network &&
          answer.error().network.kind == ForgeError::Kind::unreachable)
        continue;
      return std::unexpected(answer.error());
    }
    if (cancel.is_cancelled()) return std::unexpected(cancelled());
    const auto& o = *answer->object;
    // The body is read before the status, because GitHub sends pending and other errors with
    // status 200.
    if (const auto access = text_member(o, "access_token"); access && !access->empty()) {
      GrantedToken token;
      token.access_token = *access;
      token.refresh_token = text_member(o, "refresh_token");
      if (const auto expires = number_member(o, "expires_in"))
        token.expires_at = after(now(), *expires);
      return token;
    }
    if (const auto error = text_member(o, "error")) {
      if (*error == "authorization_pending") continue;
      if (*error == "slow_down") {
        // The longer wait stays for the rest of the poll: starting at 5 s, two slow_down answers
        // make it 15 s.
        interval += 5;
        continue;
      }
      if (*error == "expired_token") return std::unexpected(DeviceError{K::expired, {}});
      if (*error == "access_denied") return std::unexpected(DeviceError{K::denied, {}});
    }
    if (answer->status == 404)
      return std::unexpected(DeviceError{K::network, ForgeError::not_found(false)});
    return std::unexpected(
        DeviceError{K::network, ForgeError::server(static_cast<int>(answer->status))});
  }
}

BuiltInClientIDs BuiltInClientIDs::from_build() {
  BuiltInClientIDs ids;
#ifdef QUARNEL_FORGE_GITHUB_CLIENT_ID
  ids.github = QUARNEL_FORGE_GITHUB_CLIENT_ID;
  ids.gitlab_com = QUARNEL_FORGE_GITLAB_COM_APP_ID;
  ids.github_app_slug = QUARNEL_FORGE_GITHUB_APP_SLUG;
#endif
  return ids;
}

std::optional<std::string> gitlab_server_id(const std::string& host,
                                            const settings::DefaultsStore& defaults) {
  const auto ids = defaults.string_map(gitlab_application_ids_key);
  if (!ids) return std::nullopt;
  const auto it = ids->find(host);
  if (it == ids->end()) return std::nullopt;
  return it->second;
}

void set_gitlab_server_id(const std::string& id, const std::string& host,
                          settings::DefaultsStore& defaults) {
  auto ids = defaults.string_map(gitlab_application_ids_key)
                 .value_or(std::map<std::string, std::string>{});
  constexpr std::string_view space = " \t\r\n\v\f";
  const std::size_t first = id.find_first_not_of(space);
  // A blank id is stored as an empty string, which client_id() reads as none; the test also keeps
  // substr from throwing on npos. For "  abc " first is 2 and the last is 4, giving the 3
  // characters "abc".
  ids[host] = first == std::string::npos ? std::string()
                                         : id.substr(first, id.find_last_not_of(space) - first + 1);
  defaults.set_string_map(gitlab_application_ids_key, ids);
}

// GitHub takes its built-in id whatever the host, gitlab.com has its own, and another GitLab
// server needs one saved under exactly the same host text. An empty id counts as none.
std::optional<std::string> client_id(RemoteForge forge, const std::string& host,
                                     const settings::DefaultsStore& defaults,
                                     const BuiltInClientIDs& built_in, const Endpoints& endpoints) {
  std::optional<std::string> id;
  if (forge == RemoteForge::github)
    id = built_in.github;
  else if (host == endpoints.gitlab_com)
    id = built_in.gitlab_com;
  else
    id = gitlab_server_id(host, defaults);
  if (id && id->empty()) return std::nullopt;
  return id;
}

ForgeCredential credential_of(const GrantedToken& token, RemoteForge forge) {
  ForgeCredential c;
  c.access = token.access_token;
  c.refresh = token.refresh_token;
  c.expires = token.expires_at;
  // stored() writes flagged credentials as a JSON object; a GitHub token stays unflagged and is
  // written bare unless it is renewable.
  c.oauth = forge == RemoteForge::gitlab;
  return c;
}

}  // namespace quarnel::app::forge
