#pragma once
// One HTTP request whose body is read as a stream and given up as soon as it is known to
// pass a byte limit, so no answer can grow memory beyond the cap plus one 64 KiB piece.
// Over libcurl: HTTPS only on every hop, no cookie engine, no credentials, no cache; the
// redirects are followed here one hop at a time so that a caller's policy sees each one
// and the limit counts the bytes of all hops. Blocking: run it off the main executor.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/app/cancellation.hpp"

namespace quarnel::app::net {

inline constexpr std::size_t piece_bytes = 65'536;
// The most header bytes one response may carry; more ends the transfer.
inline constexpr std::size_t max_header_bytes = 65'536;

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpSession {
  // No progress for this long ends the transfer (the request time-out).
  std::chrono::milliseconds request_timeout{15'000};
  // The whole transfer, all hops together.
  std::chrono::milliseconds resource_timeout{60'000};
  int max_redirects = 5;
  // A certificate authority bundle that replaces the system's (tests make their own).
  std::optional<std::string> ca_file;
};

struct HttpResponse {
  long status = 0;
  std::string content_type;  // as the server gave it, parameters cut off
  std::string url;           // the address of the last hop
  std::optional<std::uint64_t> announced_length;
  Headers headers;  // of the last hop, names as sent, values trimmed

  // The first header of that name, compared without regard to case.
  const std::string* header(std::string_view name) const;
};

struct Download {
  std::string body;
  HttpResponse response;
};

enum class NetErrorKind { too_large, transfer, cancelled, too_many_redirects };

struct NetError {
  NetErrorKind kind = NetErrorKind::transfer;
  std::string message;
  // A transfer that failed because the host could not be reached: the name did not
  // resolve, the connection was refused or lost, or it timed out.
  bool unreachable = false;
};

// Asked before each redirect with the new address; false ends the download at the
// redirect response (returned as the result). Called on the transfer's thread.
using RedirectHook = std::function<bool(const std::string& url)>;

// One request with its own headers and, for a POST, a body. `redirect` is asked before each
// redirect with the new address: none stops at the redirect answer, else it gives the
// headers of the next hop (so a credential can be kept for one host and dropped for others).
struct HttpRequest {
  std::string url;
  bool post = false;
  // The body goes up with PUT instead; like a POST, it is never sent on to a redirect.
  bool put = false;
  std::string body;  // sent when `post` or `put`
  Headers headers;
  std::function<std::optional<Headers>(const std::string& url)> redirect;
};

std::expected<Download, NetError> capped_download(const HttpRequest& request,
                                                  const HttpSession& session, std::uint64_t limit,
                                                  const runtime::CancellationToken& cancel = {});

// A form field's value: percent_encode keeping "!$'()*,:@" as well.
// `value` with every byte but ASCII letters, digits, "-._~" and those in `also_kept`
// written as %XX.
std::string percent_encode(std::string_view value, std::string_view also_kept);
std::string form_escape(std::string_view value);

std::expected<Download, NetError> capped_download(const std::string& url,
                                                  const HttpSession& session, std::uint64_t limit,
                                                  const RedirectHook& redirect = {},
                                                  const runtime::CancellationToken& cancel = {});

}  // namespace quarnel::app::net
