#pragma once
// The reader's forge accounts and their credentials: the accounts are a JSON list in the
// user defaults under "remote.accounts", each credential an item of the Secret Service
// named by the account's key. Elements of the list this version does not understand are
// kept byte for byte. An unreadable list is never overwritten.

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_model.hpp"
#include "quarnel/app/forge_error.hpp"
#include "quarnel/app/forge_hosts.hpp"
#include "quarnel/app/secret_store.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}

namespace quarnel::app::forge {

using core_api::RemoteForge;

inline constexpr const char* accounts_key = "remote.accounts";
inline constexpr const char* token_service = "studio.quarnel.forge-token";

struct ForgeAccount {
  std::string host;  // normalised
  RemoteForge forge = RemoteForge::github;
  std::optional<std::string> login;
  std::optional<std::string> label;

  // The host, or the host, a space and the login.
  std::string key() const;
  friend bool operator==(const ForgeAccount& a, const ForgeAccount& b) {
    return a.host == b.host && a.forge == b.forge && a.login == b.login;
  }
};

std::string forge_name(RemoteForge forge);  // "github", "gitlab"
std::optional<RemoteForge> parse_forge_name(std::string_view name);

struct ForgeCredential {
  int version = 1;
  std::string access;
  std::optional<std::string> refresh;
  std::optional<Instant> expires;
  bool oauth = false;

  // A JSON object for OAuth or renewable credentials, else the bare access token.
  std::string stored() const;
  static ForgeCredential from_stored(std::string_view text);
  friend bool operator==(const ForgeCredential&, const ForgeCredential&) = default;
};

// One element of the account list: an account, or anything else kept as it was.
struct AccountEntry {
  std::optional<ForgeAccount> known;
  std::string raw;                      // the element's JSON when not known
  std::optional<std::string> raw_host;  // its "host", normalised, when it has one
};
// None when the text is not a JSON array.
std::optional<std::vector<AccountEntry>> parse_account_list(std::string_view json,
                                                            const NormalizeHost& normalize);
std::string write_account_list(const std::vector<AccountEntry>& entries);

class ForgeTokens {
 public:
  struct Failure {
    enum class Kind { keyring, invalid_host, empty_token, accounts_unreadable, not_listed };
    Kind kind = Kind::keyring;
    SecretError secret;  // for `keyring`
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  using Result = std::expected<void, Failure>;

  // The list is read and written through `defaults`; calls that touch it must come from the
  // defaults' executor (the main one) or from threads while it is idle. `service` names the
  // items.
  ForgeTokens(SecretStore& secrets, settings::DefaultsStore& defaults, const ForgeHost& hosts,
              std::string service = token_service);

  std::vector<ForgeAccount> accounts() const;
  std::optional<ForgeCredential> credential(const ForgeAccount& account);
  std::optional<std::string> token(const ForgeAccount& account);
  std::optional<std::string> token_for_host(const std::string& host);

  Result save(const std::string& token, const ForgeAccount& account);
  Result replace_credential(const ForgeCredential& credential, const ForgeAccount& account);
  Result remove(const ForgeAccount& account);
  Result remove_host(const std::string& host);

  // Moves host-keyed items to their accounts' keys, then deletes items no account owns.
  void reconcile();
  // Runs reconcile() once for this store, on first call.
  void reconcile_once();

 private:
  enum class ListState { absent, unreadable, read };
  std::optional<std::vector<AccountEntry>> read_list(bool& unreadable) const;
  void write_list(const std::vector<AccountEntry>& entries);
  // The account's keyring key, its host written as the store writes hosts; none for a host
  // that is no host.
  std::optional<std::string> key_of(const ForgeAccount& account) const;
  void migrate_locked();
  void clean_up_locked();

  SecretStore& secrets_;
  settings::DefaultsStore& defaults_;
  const ForgeHost& hosts_;
  std::string service_;
  std::mutex lock_;
  std::once_flag reconciled_;
};

}  // namespace quarnel::app::forge
