/*
 * Builds the client for a remote link and picks the stored account it signs in with. `make`
 * gathers the accounts kept for the link's host, asks the routing for the preferred one and lets
 * `client` wire up tokens and renewal; several fitting accounts are wrapped in one forge, the
 * preferred first. In that wrapper `resolve` settles on an account, reads of trees and files stay
 * with it, and the other project queries may move on after a refusal. The settled account's index
 * is shared state under `lock_`.
 */
#include "quarnel/app/forges.hpp"

#include "quarnel/app/device_sign_in.hpp"
#include "quarnel/app/github_forge.hpp"
#include "quarnel/app/gitlab_forge.hpp"

namespace quarnel::app::forge_clients {
namespace {

using K = ForgeError::Kind;
using core_api::RemoteForge;

// Errors that another account might not get, so the search goes on after them. GitHub answers 404
// for a private repository the token can't see, which is why not_found counts.
bool refusal(const ForgeError& e) {
  return e.kind == K::not_found || e.kind == K::unauthorized || e.kind == K::forbidden;
}

}  // namespace

// A credential without an expiry doesn't count as expiring. With 299 seconds left the answer is
// true, with exactly 300 it is false, and past the expiry the difference is negative and so true.
bool Forges::expires_soon(const std::optional<forge::ForgeCredential>& credential, Instant now) {
  if (!credential || !credential->expires) return false;
  return *credential->expires - now < std::chrono::seconds(300);
}

std::shared_ptr<forge::Forge> Forges::client(const core_api::RemoteLinkRecord& link,
                                             const std::optional<forge::ForgeAccount>& account,
                                             TokenLookup lookup) const {
  forge::ForgeHttp http;
  http.session = session;
  http.hosts = &hosts;
  http.online = online;
  http.now = now;
  http.cancel = cancel;
  const auto& endpoints = hosts.endpoints();
  const bool github = link.forge == RemoteForge::github;
  const std::string gitlab_host = hosts.normalize(link.host).value_or(link.host);
  http.api_host = github ? endpoints.github_api : gitlab_host;
  http.token_host = github ? endpoints.github_web : gitlab_host;
  http.auth = github ? forge::ForgeAuth::bearer : forge::ForgeAuth::private_token;
  if (account) {
    const auto credential = tokens.credential(*account);
    // GitHub credentials renew only with a refresh token, while for GitLab being an OAuth
    // credential is enough. Decided once, when the client is built.
    const bool renews =
        credential && (github ? credential->refresh.has_value() : credential->oauth);
    // Looks the token up at each call, so a renewed one is used without building a new client. The
    // store is held by pointer and must outlive the client; the account is a copy.
    http.tokens = [store = &tokens, acct = *account](const std::string&) {
      return store->token(acct);
    };
    if (renews) {
      // Shared, because `http.refresh` outlives this function and copies of that callback must
      // work on the same renewal.
      auto renewal = std::make_shared<forge::TokenRenewal>();
      renewal->account = *account;
      renewal->host = link.host;
      renewal->store = &tokens;
      renewal->refresher = refresher;
      renewal->endpoints = endpoints;
      renewal->session = session;
      renewal->now = now;
      renewal->write_on_main = write_on_main;
      renewal->client_id = [defaults = &defaults, forge = link.forge, host = link.host, endpoints] {
        return forge::client_id(forge, host, *defaults, forge::BuiltInClientIDs::from_build(),
                                endpoints);
      };
      http.refresh = [renewal](const std::optional<std::string>& held, bool rejected) {
        return renewal->fresh(held, rejected);
      };
      http.expiring_soon = [store = &tokens, acct = *account, clock = now] {
        return expires_soon(store->credential(acct), clock());
      };
      // A GitLab OAuth token goes out as a bearer token; other GitLab credentials keep the
      // private-token form set above.
      if (!github) http.auth = forge::ForgeAuth::bearer;
    }
  } else if (lookup) {
    http.tokens = std::move(lookup);
  } else {
    http.tokens = [](const std::string&) { return std::optional<std::string>{}; };
  }
  if (github)
    return std::make_shared<GitHubForge>(link.project, std::move(http), endpoints, candidates);
  return std::make_shared<GitLabForge>(gitlab_host, link.project, std::move(http), candidates);
}

std::shared_ptr<forge::Forge> Forges::make(const core_api::RemoteLinkRecord& link) const {
  // GitHub accounts are matched under the configured web host, whatever host the link carries.
  const std::string host =
      link.forge == RemoteForge::github ? hosts.endpoints().github_web : link.host;
  const std::string owner = forge::AccountRouting::owner_of_project(link.project);
  std::vector<forge::ForgeAccount> candidates_here;
  for (const auto& a : tokens.accounts())
    if (a.host == host) candidates_here.push_back(a);
  const auto routed = routing.account(host, owner, candidates_here);
  if (!routed) return client(link, std::nullopt);
  // With accounts A, B, C and B routed, the order is B, A, C. The routed one must be first:
  // `resolve` takes index 0 as the choice the routing already knows.
  std::vector<forge::ForgeAccount> order{*routed};
  for (const auto& a : candidates_here)
    if (!(a == *routed)) order.push_back(a);
  if (order.size() == 1) return client(link, order[0]);
  std::vector<AccountFallbackForge::Entry> forges;
  for (const auto& a : order) forges.emplace_back(a, client(link, a));
  return std::make_shared<AccountFallbackForge>(std::move(forges), owner, host, routing);
}

std::shared_ptr<forge::Forge> Forges::make(const core_api::RemoteLinkRecord& link,
                                           TokenLookup lookup) const {
  return client(link, std::nullopt, std::move(lookup));
}

// --- the fallback ---

std::size_t AccountFallbackForge::chosen() const {
  std::lock_guard hold(lock_);
  return chosen_;
}

// The lock covers reading the index, not the call made on the result, so a slow request doesn't
// block other threads.
forge::Forge& AccountFallbackForge::current() const {
  std::lock_guard hold(lock_);
  return *forges_[chosen_].second;
}

// Tries the settled account first, then the others by index: of three with 1 settled, 1, 0, 2. A
// success makes that account the settled one; if all refuse, the last refusal is returned. `op`
// may run several times, so it must not use up what it captures.
template <class T, class Op>
ForgeResult<T> AccountFallbackForge::falling_back(Op&& op) {
  std::size_t first;
  {
    std::lock_guard hold(lock_);
    first = chosen_;
  }
  std::vector<std::size_t> order{first};
  for (std::size_t i = 0; i < forges_.size(); ++i)
    if (i != first) order.push_back(i);
  std::optional<ForgeError> last;
  for (const std::size_t i : order) {
    ForgeResult<T> got = op(*forges_[i].second);
    if (got) {
      std::lock_guard hold(lock_);
      chosen_ = i;
      return got;
    }
    if (!refusal(got.error())) return got;
    last = got.error();
  }
  return std::unexpected(last.value_or(ForgeError::not_found(false)));
}

// Goes through the accounts from the routed one, not from `chosen_`, and settles on the first that
// finds the link.
ForgeResult<ResolvedLink> AccountFallbackForge::resolve(const core_api::RemoteLinkRecord& link) {
  std::optional<ForgeError> last;
  for (std::size_t i = 0; i < forges_.size(); ++i) {
    auto& [account, client] = forges_[i];
    auto got = client->resolve(link);
    if (got) {
      {
        std::lock_guard hold(lock_);
        chosen_ = i;
      }
      // Entry 0 came from the routing itself, so just a switch to another account needs
      // remembering.
      if (i != 0) routing_.remember(account, owner_, host_);
      return got;
    }
    const ForgeError& e = got.error();
    // Not found may mean the app isn't installed for this owner, so the routing gets this
    // account's current list of owners. A failed request or an absent list is passed over, and the
    // search goes on.
    if (e.kind == K::not_found) {
      if (auto owners = client->app_installations(); owners && *owners)
        routing_.set_installations(**owners, account);
    }
    if (!refusal(e)) return got;
    last = e;
  }
  return std::unexpected(last.value_or(ForgeError::not_found(false)));
}

ForgeResult<ForgeListing> AccountFallbackForge::tree(const std::string& commit,
                                                     const std::string& folder) {
  return current().tree(commit, folder);
}
ForgeResult<std::vector<TreeEntry>> AccountFallbackForge::files(const std::string& commit,
                                                                const std::string& folder) {
  return current().files(commit, folder);
}
ForgeResult<std::string> AccountFallbackForge::file(const std::string& commit,
                                                    const std::string& path) {
  return current().file(commit, path);
}
ForgeResult<std::string> AccountFallbackForge::who_am_i() { return current().who_am_i(); }
std::string AccountFallbackForge::web_url(const std::string& commit, const std::string& path) {
  return current().web_url(commit, path);
}
// An empty optional means no list, unlike an empty list: `resolve` asks each account's client
// itself.
ForgeResult<std::optional<std::vector<std::string>>> AccountFallbackForge::app_installations() {
  return std::optional<std::vector<std::string>>{};
}

ForgeResult<std::vector<ForgeHistoryEntry>> AccountFallbackForge::history(
    const std::string& path, const std::string& from, std::optional<Instant> until,
    std::int64_t limit) {
  return falling_back<std::vector<ForgeHistoryEntry>>(
      [&](forge::Forge& f) { return f.history(path, from, until, limit); });
}
ForgeResult<std::vector<ForgeHistoryEntry>> AccountFallbackForge::history_page(
    const std::string& path, const std::string& from, std::optional<Instant> until,
    std::int64_t page) {
  return falling_back<std::vector<ForgeHistoryEntry>>(
      [&](forge::Forge& f) { return f.history_page(path, from, until, page); });
}
ForgeResult<ForgeBranchList> AccountFallbackForge::branches() {
  return falling_back<ForgeBranchList>([](forge::Forge& f) { return f.branches(); });
}
ForgeResult<std::string> AccountFallbackForge::merge_base(const std::string& a,
                                                          const std::string& b) {
  return falling_back<std::string>([&](forge::Forge& f) { return f.merge_base(a, b); });
}
ForgeResult<ForgeRequest> AccountFallbackForge::request(std::int64_t number) {
  return falling_back<ForgeRequest>([&](forge::Forge& f) { return f.request(number); });
}
ForgeResult<ReviewProgress> AccountFallbackForge::progress(const std::string& from,
                                                           const std::string& to) {
  return falling_back<ReviewProgress>([&](forge::Forge& f) { return f.progress(from, to); });
}
ForgeResult<std::optional<ForgeComparison>> AccountFallbackForge::compare_files(
    const std::string& base, const std::string& head) {
  return falling_back<std::optional<ForgeComparison>>(
      [&](forge::Forge& f) { return f.compare_files(base, head); });
}

}  // namespace quarnel::app::forge_clients
