#pragma once
// Redirects of a download from a web address the user approved: followed silently within
// the approved host and port over HTTPS, refused when not HTTPS or without a host, put to
// the user for another host. One ApprovedHostRedirects per download; the transfer calls it
// from its own thread, the caller reads `outcome()` afterwards.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::app::page_bridge {

struct RedirectDecision {
  enum class Kind { ask, follow, refuse };
  Kind kind = Kind::refuse;
  std::string authority;  // for ask
  friend bool operator==(const RedirectDecision&, const RedirectDecision&) = default;
};

namespace redirect_policy {
// Lower-cased host, in brackets when it holds ":", then ":port" unless the port is 443 or absent.
std::optional<std::string> authority_of(std::string_view url);
RedirectDecision decide(std::string_view approved_host, std::string_view redirect_url);
}  // namespace redirect_policy

class ApprovedHostRedirects {
 public:
  enum class Outcome { none, declined, refused };
  // Asks the user whether to follow a redirect to (authority, address); it may block.
  using Confirm = std::function<bool(const std::string& authority, const std::string& url)>;

  ApprovedHostRedirects(std::string approved_host, Confirm confirm);

  // Whether the transfer may follow a redirect to `url`; any thread.
  bool will_redirect(std::string_view url);
  Outcome outcome() const;

 private:
  mutable std::mutex mutex_;
  std::string host_;
  Outcome stored_ = Outcome::none;
  Confirm confirm_;
};

}  // namespace quarnel::app::page_bridge
