#pragma once
// The one road of every read from GitHub and GitLab: an HTTPS GET with the account's
// credential only for the forge's API host, a byte cap, redirects by the kind of request,
// one renewal and one retry of a rejected token, and every failure as a ForgeError.
// Blocking: run it off the main executor.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "quarnel/app/cancellation.hpp"
#include "quarnel/app/capped_download.hpp"
#include "quarnel/app/clock.hpp"
#include "quarnel/app/forge_error.hpp"
#include "quarnel/app/forge_hosts.hpp"

namespace quarnel::app::forge {

inline constexpr std::uint64_t max_api_bytes = 33'554'432;   // 32 MiB
inline constexpr std::uint64_t max_file_bytes = 10'485'760;  // 10 MiB
// Deeper JSON is refused before it is parsed.
inline constexpr int max_json_depth = 512;

// The transfer settings of all forge traffic: 20 s without progress, 60 s for a request.
net::HttpSession forge_session();

enum class ForgeAuth { bearer, private_token };
enum class RequestKind { api, download };

struct ForgeHttp {
  std::string api_host;    // normalised authority; the only one a credential goes to
  std::string token_host;  // carried by the errors that name a host
  ForgeAuth auth = ForgeAuth::bearer;
  net::HttpSession session = forge_session();
  const ForgeHost* hosts = nullptr;
  std::function<std::optional<std::string>(const std::string& host)> tokens;
  // (held token, rejected) → the token to use next; absent: no renewal.
  std::function<std::optional<std::string>(const std::optional<std::string>&, bool)> refresh;
  std::function<bool()> expiring_soon;
  NetworkAvailable online = network_available;
  std::function<Instant()> now = [] { return std::chrono::system_clock::now(); };
  runtime::CancellationToken cancel;

  ForgeResult<net::Download> get(const std::string& url, const std::string& accept,
                                 RequestKind kind, std::uint64_t limit) const;
  // An API answer decoded as JSON (32 MiB at most); undecodable: unexpected_response.
  ForgeResult<std::pair<nlohmann::json, net::HttpResponse>> json(const std::string& url,
                                                                 const std::string& accept) const;
  // The headers of a request to `url` with `token`: the credential only for the API host.
  net::Headers authorize(const std::string& url, const std::optional<std::string>& token,
                         const std::string& accept) const;

 private:
  ForgeResult<net::Download> send(const std::string& url, const std::string& accept,
                                  RequestKind kind, std::uint64_t limit,
                                  const std::optional<std::string>& token) const;
};

// Parses JSON no deeper than max_json_depth; none for anything else.
std::optional<nlohmann::json> parse_json(std::string_view text);

// An OAuth form post: fields sorted by name, URL-encoded, redirects never followed.
struct FormAnswer {
  long status = 0;
  std::optional<nlohmann::json> object;  // the body when it is a JSON object
};
std::expected<FormAnswer, net::NetError> post_form(const std::string& url,
                                                   const std::map<std::string, std::string>& form,
                                                   const net::HttpSession& session,
                                                   const runtime::CancellationToken& cancel = {});

}  // namespace quarnel::app::forge
