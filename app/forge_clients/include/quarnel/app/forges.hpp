#pragma once
// The one place a client is made for a remote link: the GitHub or GitLab client, as
// nobody, as the one account of the server, or as several accounts tried in turn (the
// routed one first) with the one that answers remembered for the repository's owner.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/app/account_routing.hpp"
#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/rest_forge.hpp"
#include "quarnel/app/token_renewal.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}

namespace quarnel::app::forge_clients {

using TokenLookup = std::function<std::optional<std::string>(const std::string& host)>;

struct Forges {
  Forges(const forge::ForgeHost& h, forge::ForgeTokens& t, forge::AccountRouting& r,
         settings::DefaultsStore& d, RefCandidates c)
      : hosts(h), tokens(t), routing(r), defaults(d), candidates(std::move(c)) {}

  const forge::ForgeHost& hosts;
  forge::ForgeTokens& tokens;
  forge::AccountRouting& routing;
  settings::DefaultsStore& defaults;
  RefCandidates candidates;
  net::HttpSession session = forge::forge_session();
  forge::TokenRefresher* refresher = &forge::TokenRefresher::shared();
  forge::NetworkAvailable online = forge::network_available;
  std::function<Instant()> now = [] { return std::chrono::system_clock::now(); };
  runtime::CancellationToken cancel;
  // Where a renewal made on a worker thread writes the renewed credential; empty: there.
  std::function<bool(const std::function<bool()>& write)> write_on_main;

  // Never fails: an account without a readable credential reads as nobody.
  std::shared_ptr<forge::Forge> make(const core_api::RemoteLinkRecord& link) const;
  // With a plain token lookup and no renewal, routing or fallback.
  std::shared_ptr<forge::Forge> make(const core_api::RemoteLinkRecord& link,
                                     TokenLookup lookup) const;

  // What make() builds for one account (or nobody): the client and its HTTP settings.
  std::shared_ptr<forge::Forge> client(const core_api::RemoteLinkRecord& link,
                                       const std::optional<forge::ForgeAccount>& account,
                                       TokenLookup lookup = {}) const;
  // Whether a credential expires within 300 s of `now`, expired ones included.
  static bool expires_soon(const std::optional<forge::ForgeCredential>& credential, Instant now);
};

// Several accounts of one server for one repository.
class AccountFallbackForge final : public forge::Forge {
 public:
  using Entry = std::pair<forge::ForgeAccount, std::shared_ptr<forge::Forge>>;
  AccountFallbackForge(std::vector<Entry> forges, std::string owner, std::string host,
                       forge::AccountRouting& routing)
      : forges_(std::move(forges)),
        owner_(std::move(owner)),
        host_(std::move(host)),
        routing_(routing) {}

  ForgeResult<ResolvedLink> resolve(const core_api::RemoteLinkRecord& link) override;
  ForgeResult<ForgeListing> tree(const std::string& commit, const std::string& folder) override;
  ForgeResult<std::vector<TreeEntry>> files(const std::string& commit,
                                            const std::string& folder) override;
  ForgeResult<std::string> file(const std::string& commit, const std::string& path) override;
  ForgeResult<std::string> who_am_i() override;
  std::string web_url(const std::string& commit, const std::string& path) override;
  ForgeResult<std::vector<ForgeHistoryEntry>> history(const std::string& path,
                                                      const std::string& from,
                                                      std::optional<Instant> until,
                                                      std::int64_t limit) override;
  ForgeResult<std::vector<ForgeHistoryEntry>> history_page(const std::string& path,
                                                           const std::string& from,
                                                           std::optional<Instant> until,
                                                           std::int64_t page) override;
  ForgeResult<std::optional<std::vector<std::string>>> app_installations() override;
  ForgeResult<ForgeBranchList> branches() override;
  ForgeResult<std::string> merge_base(const std::string& a, const std::string& b) override;
  ForgeResult<ForgeRequest> request(std::int64_t number) override;
  ForgeResult<ReviewProgress> progress(const std::string& from, const std::string& to) override;
  ForgeResult<std::optional<ForgeComparison>> compare_files(const std::string& base,
                                                            const std::string& head) override;

  std::size_t chosen() const;

 private:
  forge::Forge& current() const;
  template <class T, class Op>
  ForgeResult<T> falling_back(Op&& op);

  std::vector<Entry> forges_;
  std::string owner_;
  std::string host_;
  forge::AccountRouting& routing_;
  mutable std::mutex lock_;
  std::size_t chosen_ = 0;
};

}  // namespace quarnel::app::forge_clients
