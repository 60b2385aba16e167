#pragma once
// Signing in to GitHub or a GitLab server by the OAuth device grant (RFC 8628): ask for a
// device code, show the reader the short user code and the server's page, then poll until
// the reader approves it there. Also which client identifier identifies the application to
// a server. Blocking: run it off the main executor.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "quarnel/app/forge_http.hpp"
#include "quarnel/app/forge_tokens.hpp"

namespace quarnel::app::forge {

struct DeviceCode {
  std::string user_code;
  std::string verification_url;
  Instant expires_at;
  double interval = 5;  // seconds, at least 1
  std::string device_code;
  friend bool operator==(const DeviceCode&, const DeviceCode&) = default;
};

struct GrantedToken {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<Instant> expires_at;
  friend bool operator==(const GrantedToken&, const GrantedToken&) = default;
};

struct DeviceError {
  enum class Kind { network, expired, denied, unsupported, rejected_client, cancelled };
  Kind kind = Kind::unsupported;
  ForgeError network{};  // for `network`
  std::string message() const;
  friend bool operator==(const DeviceError& a, const DeviceError& b) {
    return a.kind == b.kind && (a.kind != Kind::network || a.network == b.network);
  }
};

// Waits `seconds`; false when cancelled first.
using Sleep = std::function<bool(double seconds, const runtime::CancellationToken& cancel)>;
// Waits on the boot-time clock, so a wait that spans a suspend ends when the machine wakes.
bool sleep_continuous(double seconds, const runtime::CancellationToken& cancel);

struct DeviceAuthorization {
  RemoteForge forge = RemoteForge::gitlab;
  std::string host;  // the GitHub web host for GitHub, whatever was asked
  std::string client_id;
  Endpoints endpoints;
  net::HttpSession session = forge_session();
  Sleep sleep = sleep_continuous;
  std::function<Instant()> now = [] { return std::chrono::system_clock::now(); };
  runtime::CancellationToken cancel;
  NetworkAvailable online = network_available;
  // The form post; replaced by tests.
  std::function<std::expected<FormAnswer, net::NetError>(
      const std::string& url, const std::map<std::string, std::string>& form)>
      post;

  static DeviceAuthorization make(RemoteForge forge, const std::string& host,
                                  const std::string& client_id, const Endpoints& endpoints);

  std::expected<DeviceCode, DeviceError> start() const;
  std::expected<GrantedToken, DeviceError> poll(const DeviceCode& code) const;
  // Whether `url` is an HTTPS page of the server `host` ("name" or "name:port").
  static bool is_own_page(std::string_view url, const std::string& host);

 private:
  std::expected<FormAnswer, DeviceError> send(const std::optional<std::string>& url,
                                              const std::map<std::string, std::string>& form) const;
};

// The identifiers built in, from the build settings; empty means none.
struct BuiltInClientIDs {
  std::string github;
  std::string gitlab_com;
  std::string github_app_slug;
  static BuiltInClientIDs from_build();
};

inline constexpr const char* gitlab_application_ids_key = "forge.gitLabApplicationIDs";

std::optional<std::string> client_id(RemoteForge forge, const std::string& host,
                                     const settings::DefaultsStore& defaults,
                                     const BuiltInClientIDs& built_in, const Endpoints& endpoints);
std::optional<std::string> gitlab_server_id(const std::string& host,
                                            const settings::DefaultsStore& defaults);
void set_gitlab_server_id(const std::string& id, const std::string& host,
                          settings::DefaultsStore& defaults);

// A sign-in's grant as the credential to store.
ForgeCredential credential_of(const GrantedToken& token, RemoteForge forge);

}  // namespace quarnel::app::forge
