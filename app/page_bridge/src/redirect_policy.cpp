/*
 * Decides whether a download may go on to another address. The policy functions compare
 * authorities only; ApprovedHostRedirects keeps the approved host and the last failure under a
 * mutex and asks the user about a new one.
 */
#include "quarnel/app/redirect_policy.hpp"

#include "quarnel/app/scheme_url.hpp"

namespace quarnel::app::page_bridge {
namespace redirect_policy {

std::optional<std::string> authority_of(std::string_view url) {
  const auto parsed = parse_url(url);
  if (!parsed || !parsed->has_authority || parsed->host.empty()) return std::nullopt;
  std::string out = ascii_lower(parsed->host);
  if (out.find(':') != std::string::npos) out = "[" + out + "]";
  if (parsed->port && *parsed->port != 443) out += ":" + std::to_string(*parsed->port);
  return out;
}

RedirectDecision decide(std::string_view approved_host, std::string_view redirect_url) {
  const auto parsed = parse_url(redirect_url);
  if (!parsed || ascii_lower(parsed->scheme) != "https")
    return {RedirectDecision::Kind::refuse, {}};
  auto authority = authority_of(redirect_url);
  if (!authority) return {RedirectDecision::Kind::refuse, {}};
  // The port is part of the comparison, so going from "a.com" to "a.com:8443" asks.
  if (*authority == ascii_lower(approved_host)) return {RedirectDecision::Kind::follow, {}};
  return {RedirectDecision::Kind::ask, std::move(*authority)};
}

}  // namespace redirect_policy

ApprovedHostRedirects::ApprovedHostRedirects(std::string approved_host, Confirm confirm)
    : host_(std::move(approved_host)), confirm_(std::move(confirm)) {}

bool ApprovedHostRedirects::will_redirect(std::string_view url) {
  std::string host;
  {
    std::lock_guard lock(mutex_);
    host = host_;
  }
  const RedirectDecision d = redirect_policy::decide(host, url);
  switch (d.kind) {
    case RedirectDecision::Kind::follow:
      return true;
    case RedirectDecision::Kind::refuse: {
      std::lock_guard lock(mutex_);
      stored_ = Outcome::refused;
      return false;
    }
    case RedirectDecision::Kind::ask:
      break;
  }
  // The lock is not held while the user is asked.
  const bool yes = confirm_ && confirm_(d.authority, std::string(url));
  std::lock_guard lock(mutex_);
  if (yes)
    host_ = d.authority;
  else
    stored_ = Outcome::declined;
  return yes;
}

ApprovedHostRedirects::Outcome ApprovedHostRedirects::outcome() const {
  std::lock_guard lock(mutex_);
  return stored_;
}

}  // namespace quarnel::app::page_bridge
