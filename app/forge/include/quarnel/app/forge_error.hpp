#pragma once
// The one failure of every request to GitHub or GitLab, with the text the reader is shown.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "quarnel/app/capped_download.hpp"

namespace quarnel::app::forge {

using Instant = std::chrono::system_clock::time_point;

// `seconds` after `base`; none when the instant would fall outside what the clock holds
// (about 1678 to 2261), so no date from a server can overflow it.
std::optional<Instant> instant_after(Instant base, double seconds);

struct ForgeError {
  enum class Kind {
    not_found,      // `sign_in_hint`
    unauthorized,   // `host`
    forbidden,      // `host`
    rate_limited,   // `reset_at`
    unreachable,    // `host`
    ip_allow_list,  // `host` (not shown)
    server,         // `status`, 0 for a transfer failure with no better kind
    too_large,
    not_text,
    offline,
    refused_redirect,
    not_https,
    unexpected_response,
    // Not an answer: the caller stopped the request. Passed through, never shown.
    cancelled,
  };
  Kind kind = Kind::server;
  bool sign_in_hint = false;
  std::string host;
  std::optional<Instant> reset_at;
  int status = 0;

  static ForgeError not_found(bool hint) { return {Kind::not_found, hint, {}, {}, 0}; }
  static ForgeError with_host(Kind k, std::string h) { return {k, false, std::move(h), {}, 0}; }
  static ForgeError rate_limited(std::optional<Instant> at) {
    return {Kind::rate_limited, false, {}, at, 0};
  }
  static ForgeError server(int status) { return {Kind::server, false, {}, {}, status}; }
  static ForgeError of(Kind k) { return {k, false, {}, {}, 0}; }

  // The reader's text; the reset time in the locale's short time of day.
  std::string message() const;
  bool is_unreachable() const { return kind == Kind::offline || kind == Kind::unreachable; }

  // Only the value the kind carries takes part.
  friend bool operator==(const ForgeError& a, const ForgeError& b);
};

// A time of day in the locale's short form, without seconds.
std::string short_time(Instant at);

template <class T>
using ForgeResult = std::expected<T, ForgeError>;

// Whether the device has a usable network; asked only after a transfer failed.
using NetworkAvailable = std::function<bool()>;
// GIO's network monitor.
bool network_available();

// A failure before any answer: offline when there is no network, unreachable for a name,
// connection or time-out failure, cancellation as itself, else `server` with 0.
ForgeError from_transfer(const net::NetError& error, const std::string& host,
                         const NetworkAvailable& online = network_available);

// Rate-limit headers of a 403 or 429: none = not limited; a value = limited, until the
// date when one is given.
std::optional<std::optional<Instant>> rate_limit_reset(const net::HttpResponse& response,
                                                       Instant now);

}  // namespace quarnel::app::forge
