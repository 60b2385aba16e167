#pragma once
// Small pure helpers the forge layer shares: the normalised form of a host and of a URL's
// authority, where a GitHub account is filed, path escaping, the next-page link of a paged
// answer, a path's folder, and the timestamps forge answers carry.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/capped_download.hpp"
#include "quarnel/app/forge_error.hpp"

namespace quarnel::app::forge {

// The core's host normalisation: lower case, letters, digits, "-" and "." only, ":port"
// unless the port is 443.
using NormalizeHost = std::function<std::optional<std::string>(const std::string&)>;

// The hosts this build talks to; settings of the build (see app/forge/CMakeLists.txt).
struct Endpoints {
  std::string github_api = "api.github.com";
  std::string github_web = "github.com";
  std::string github_raw = "raw.githubusercontent.com";
  std::string gitlab_com = "gitlab.com";

  static Endpoints from_build();
};

// A URL taken apart as far as the forge layer needs: none when it has no scheme.
struct UrlParts {
  std::string scheme;  // as written
  std::string host;    // as written, without user information
  std::optional<int> port;
};
std::optional<UrlParts> split_url(std::string_view url);

class ForgeHost {
 public:
  ForgeHost(NormalizeHost normalize, Endpoints endpoints)
      : normalize_(std::move(normalize)), endpoints_(std::move(endpoints)) {}

  std::optional<std::string> normalize(const std::string& host) const { return normalize_(host); }
  // The host an account for `host` is filed under: raw-content links are GitHub's.
  std::string account_host(const std::string& host) const;
  // The normalised host (and port) of a URL; none without a host or for another form.
  std::optional<std::string> authority(std::string_view url) const;
  const Endpoints& endpoints() const { return endpoints_; }

 private:
  NormalizeHost normalize_;
  Endpoints endpoints_;
};

// A repository path made safe for a URL path, segment by segment ("/" kept).
std::string encode_path(std::string_view path);

// The URL of the next page from a "Link" header; none without one, or past 16 KiB.
inline constexpr std::size_t max_link_bytes = 16'384;
std::optional<std::string> next_link(const net::HttpResponse& response);
std::optional<std::string> next_link(std::string_view header);

// The folder of a repository path: "" for a file at the root, none for "" or "a/".
std::optional<std::string> direct_parent(std::string_view path);

// RFC 3339 timestamps with or without fractions: "2024-05-01T10:00:00Z",
// "2024-05-01T10:00:00.123+02:00".
std::optional<Instant> parse_forge_date(std::string_view text);

// Seconds since 1 January 2001 UTC, as stored credentials write expiry dates.
inline constexpr std::int64_t reference_epoch = 978'307'200;

}  // namespace quarnel::app::forge
