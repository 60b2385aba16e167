#pragma once
// Renewal of OAuth access tokens with the refresh-token grant: before they expire or when
// a server has just rejected one. Concurrent callers of one account share one renewal; a
// refresh token a server refused is not sent again while the process lives.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "quarnel/app/forge_http.hpp"
#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/in_flight.hpp"

namespace quarnel::app::forge {

// The OAuth endpoints; none when the host does not make an address.
std::optional<std::string> device_code_url(RemoteForge forge, const std::string& host,
                                           const Endpoints& endpoints);
std::optional<std::string> token_url(RemoteForge forge, const std::string& host,
                                     const Endpoints& endpoints);

class TokenRefresher {
 public:
  // The result of the one renewal run for `key`; callers arriving while it runs wait for it.
  std::optional<std::string> fresh(const std::string& key,
                                   const std::function<std::optional<std::string>()>& refresh);
  bool was_refused(const std::string& key, const std::string& refresh_token) const;
  void record_refused(const std::string& key, const std::string& refresh_token);
  static TokenRefresher& shared();

 private:
  runtime::SharedInFlight<std::string, std::optional<std::string>> in_flight_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> refused_;
};

// How a renewal ended, from the token endpoint's answer.
struct RefreshOutcome {
  enum class Kind { renewed, refused, failed };
  Kind kind = Kind::failed;
  ForgeCredential credential;  // for `renewed`
};
RefreshOutcome classify_refresh(const FormAnswer& answer, RemoteForge forge,
                                const std::string& sent_refresh, Instant started);

inline constexpr double renew_ahead_seconds = 300;

struct TokenRenewal {
  ForgeAccount account;
  std::string host;  // whose token endpoint (GitLab)
  ForgeTokens* store = nullptr;
  TokenRefresher* refresher = &TokenRefresher::shared();
  std::function<std::optional<std::string>()> client_id;
  Endpoints endpoints;
  net::HttpSession session = forge_session();
  std::function<Instant()> now = [] { return std::chrono::system_clock::now(); };
  // The form post; replaced by tests.
  std::function<std::expected<FormAnswer, net::NetError>(
      const std::string& url, const std::map<std::string, std::string>& form)>
      post;
  // Runs the write of a renewed credential where the stored accounts may be written (the
  // main executor, for a client on a worker thread) and waits for it; empty: right here.
  std::function<bool(const std::function<bool()>& write)> write_on_main;

  // The token to use next; none when no usable token can be had. Never fails.
  std::optional<std::string> fresh(const std::optional<std::string>& held, bool rejected) const;
  // Whether the stored credential expires within 300 s (or has expired).
  bool expiring_soon() const;

 private:
  std::optional<std::string> renew(const std::optional<std::string>& held, bool rejected) const;
};

}  // namespace quarnel::app::forge
