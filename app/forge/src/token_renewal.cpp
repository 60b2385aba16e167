/*
 * Renews access tokens with their refresh tokens. TokenRenewal reads the stored credential,
 * decides whether a renewal is needed, posts the form and stores the new credential before it
 * hands out the new token. TokenRefresher runs that work under the account's key and remembers
 * refresh tokens that a server has refused, so they are not sent again. classify_refresh separates
 * a refusal, which is remembered, from a failure, which may be tried again.
 */
#include "quarnel/app/token_renewal.hpp"

#include <cmath>
#include <future>

#include <nlohmann/json.hpp>

namespace quarnel::app::forge {
namespace {

// Refuses characters that would end the host early or change its meaning: in "a@b", for instance,
// the part before the sign would be read as user information. A colon is allowed, so
// "git.example:8443" keeps its port. The finished address must also split into parts with a host.
std::optional<std::string> https_address(const std::string& host, std::string_view path) {
  if (host.empty() || host.find_first_of("/?#@ \t\r\n\\") != std::string::npos) return std::nullopt;
  std::string url = "https://" + host + std::string(path);
  const auto parts = split_url(url);
  if (!parts || parts->host.empty()) return std::nullopt;
  return url;
}

}  // namespace

// For GitHub the host argument is not used; the address comes from endpoints. For GitLab the
// account's own host is asked. token_url chooses in the same way.
std::optional<std::string> device_code_url(RemoteForge forge, const std::string& host,
                                           const Endpoints& endpoints) {
  if (forge == RemoteForge::github)
    return https_address(endpoints.github_web, "/login/device/code");
  return https_address(host, "/oauth/authorize_device");
}

std::optional<std::string> token_url(RemoteForge forge, const std::string& host,
                                     const Endpoints& endpoints) {
  if (forge == RemoteForge::github)
    return https_address(endpoints.github_web, "/login/oauth/access_token");
  return https_address(host, "/oauth/token");
}

// Turns the callback style of in_flight_ into a call that waits. The promise lives on this stack
// frame and the callbacks refer to it, so the function must not return before get() has the value.
std::optional<std::string> TokenRefresher::fresh(
    const std::string& key, const std::function<std::optional<std::string>()>& refresh) {
  std::promise<std::optional<std::string>> promise;
  auto result = promise.get_future();
  in_flight_.join(
      key, [&refresh](auto done) { done(refresh()); },
      [&promise](const std::optional<std::string>& value) { promise.set_value(value); });
  return result.get();
}

// Compares with the last refused token for the key. After a new sign-in the refresh token differs,
// so renewal is tried again without clearing anything.
bool TokenRefresher::was_refused(const std::string& key, const std::string& refresh_token) const {
  std::lock_guard lock(mutex_);
  const auto it = refused_.find(key);
  return it != refused_.end() && it->second == refresh_token;
}

void TokenRefresher::record_refused(const std::string& key, const std::string& refresh_token) {
  std::lock_guard lock(mutex_);
  refused_[key] = refresh_token;
}

TokenRefresher& TokenRefresher::shared() {
  static TokenRefresher refresher;
  return refresher;
}

RefreshOutcome classify_refresh(const FormAnswer& answer, RemoteForge forge,
                                const std::string& sent_refresh, Instant started) {
  using K = RefreshOutcome::Kind;
  if (answer.status == 400 || answer.status == 401) return {K::refused, {}};
  if (answer.status != 200) return {K::failed, {}};
  if (!answer.object || answer.object->empty()) return {K::failed, {}};
  const auto& o = *answer.object;
  // An error can also arrive with status 200, and it counts as a refusal.
  if (o.contains("error")) return {K::refused, {}};
  const auto access = o.find("access_token");
  if (access == o.end() || !access->is_string() || access->get<std::string>().empty())
    return {K::failed, {}};
  ForgeCredential c;
  c.version = 1;
  c.access = access->get<std::string>();
  const auto refresh = o.find("refresh_token");
  // A server may leave out the refresh token when the old one stays valid, so the one that was
  // sent is kept.
  c.refresh =
      refresh != o.end() && refresh->is_string() ? refresh->get<std::string>() : sent_refresh;
  if (const auto expires = o.find("expires_in"); expires != o.end() && expires->is_number()) {
    const double seconds = expires->get<double>();
    // Counts from the moment before the request was sent. If it was sent at second 100 with a
    // lifetime of 7200, the expiry is 7300 even when the answer arrives at 103, so the token is
    // not thought valid for too long.
    if (std::isfinite(seconds)) c.expires = instant_after(started, seconds);
  }
  c.oauth = forge == RemoteForge::gitlab;
  return {K::renewed, std::move(c)};
}

// Without an expiry there is nothing to measure, so the answer is false.
bool TokenRenewal::expiring_soon() const {
  if (!store) return false;
  const auto c = store->credential(account);
  if (!c || !c->expires) return false;
  return std::chrono::duration<double>(*c->expires - now()).count() < renew_ahead_seconds;
}

std::optional<std::string> TokenRenewal::fresh(const std::optional<std::string>& held,
                                               bool rejected) const {
  if (!store || !refresher) return std::nullopt;
  return refresher->fresh(account.key(), [&] { return renew(held, rejected); });
}

std::optional<std::string> TokenRenewal::renew(const std::optional<std::string>& held,
                                               bool rejected) const {
  const auto stored = store->credential(account);
  if (!stored) return std::nullopt;
  // The caller's token is not the stored one, so the stored one is returned without a request; it
  // may have been renewed in the meantime.
  if (!held || *held != stored->access) return stored->access;
  // A token that the server did not reject is kept while its expiry is unknown or far enough off.
  // A rejected one goes on to renewal whatever its expiry says.
  if (!rejected &&
      (!stored->expires ||
       std::chrono::duration<double>(*stored->expires - now()).count() >= renew_ahead_seconds))
    return stored->access;
  if (!stored->refresh) return std::nullopt;
  const auto id = client_id ? client_id() : std::nullopt;
  if (!id) return std::nullopt;
  const std::string key = account.key();
  if (refresher->was_refused(key, *stored->refresh)) return std::nullopt;
  const Instant started = now();
  const auto url = token_url(account.forge, host, endpoints);
  if (!url) return std::nullopt;
  const std::map<std::string, std::string> form = {
      {"client_id", *id}, {"grant_type", "refresh_token"}, {"refresh_token", *stored->refresh}};
  const auto answer = post ? post(*url, form) : post_form(*url, form, session);
  if (!answer) return std::nullopt;
  const auto outcome = classify_refresh(*answer, account.forge, *stored->refresh, started);
  switch (outcome.kind) {
    case RefreshOutcome::Kind::renewed: {
      const auto write = [&] {
        return bool(store->replace_credential(outcome.credential, account));
      };
      // The new token is handed out only once it is stored. The write fails, for example, when the
      // account was removed during the request.
      if (!(write_on_main ? write_on_main(write) : write())) return std::nullopt;
    }
      return outcome.credential.access;
    case RefreshOutcome::Kind::refused:
      // Only a refusal is recorded. A failure leaves no trace, so the next call sends the same
      // refresh token again.
      refresher->record_refused(key, *stored->refresh);
      return std::nullopt;
    case RefreshOutcome::Kind::failed:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace quarnel::app::forge
