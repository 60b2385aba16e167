/*
 * Sends requests to a forge server and turns the answers into data or a ForgeError. json calls
 * get, which obtains the token and retries once after a refused one; get calls send, which makes
 * one transfer and sorts its status. authorize decides for the first URL and for each followed
 * redirect whether the token goes along. post_form stands apart: it uses no ForgeHttp settings and
 * hands back the HTTP status unjudged.
 */
#include "quarnel/app/forge_http.hpp"
#include "quarnel/util/text.hpp"
#include "ascii.hpp"

#include <nlohmann/json.hpp>

namespace quarnel::app::forge {
namespace {

using detail::ascii_lower;

bool is_https(std::string_view url) {
  const auto parts = split_url(url);
  return parts && ascii_lower(parts->scheme) == "https";
}

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  return ascii_lower(text).find(ascii_lower(word)) != std::string::npos;
}

}  // namespace

net::HttpSession forge_session() {
  net::HttpSession s;
  // 20 seconds for the request and 60 for the whole resource.
  s.request_timeout = std::chrono::milliseconds(20'000);
  s.resource_timeout = std::chrono::milliseconds(60'000);
  return s;
}

net::Headers ForgeHttp::authorize(const std::string& url, const std::optional<std::string>& token,
                                  const std::string& accept) const {
  net::Headers headers{{"Accept", accept}};
  // The token leaves only over HTTPS and only to api_host. Without `hosts` the target cannot be
  // compared, so the request goes out anonymously.
  if (token && hosts && is_https(url) && hosts->authority(url) == api_host) {
    if (auth == ForgeAuth::bearer)
      headers.emplace_back("Authorization", "Bearer " + *token);
    else
      headers.emplace_back("PRIVATE-TOKEN", *token);
  }
  return headers;
}

ForgeResult<net::Download> ForgeHttp::send(const std::string& url, const std::string& accept,
                                           RequestKind kind, std::uint64_t limit,
                                           const std::optional<std::string>& token) const {
  net::HttpRequest request;
  request.url = url;
  request.headers = authorize(url, token, accept);
  bool refused = false;  // the transfer runs on this thread; no lock is needed
  // Headers are built anew for the next URL, so a redirect from the API to another known host
  // drops the token. An API request may not leave api_host at all; other kinds may go to any HTTPS
  // host that authority() accepts.
  request.redirect = [&](const std::string& next) -> std::optional<net::Headers> {
    const auto authority = hosts ? hosts->authority(next) : std::nullopt;
    if (!is_https(next) || !authority || (kind == RequestKind::api && *authority != api_host)) {
      refused = true;
      return std::nullopt;
    }
    return authorize(next, token, accept);
  };
  auto got = net::capped_download(request, session, limit, cancel);
  if (!got) return std::unexpected(from_transfer(got.error(), token_host, online));
  // Tested before the status, so that a refused redirect is not reported as a plain server error.
  if (refused) return std::unexpected(ForgeError::of(ForgeError::Kind::refused_redirect));
  const long status = got->response.status;
  if (status <= 0) return std::unexpected(ForgeError::of(ForgeError::Kind::unexpected_response));
  // A 401 or 403 says something about the token only if the answer came from the host that was
  // given it.
  const bool credentialed =
      token && hosts && hosts->authority(got->response.url) == std::optional(api_host);
  // This has to precede the general 403 handling, which would report a rate limit or missing
  // access instead. Only the first 4096 bytes are searched, to bound the work on large bodies.
  if (status == 403 &&
      contains_ignoring_case(std::string_view(got->body).substr(0, 4096), "IP allow list"))
    return std::unexpected(ForgeError::with_host(ForgeError::Kind::ip_allow_list, token_host));
  if (status >= 200 && status <= 299) return std::move(*got);
  if (status == 401) {
    if (credentialed)
      return std::unexpected(ForgeError::with_host(ForgeError::Kind::unauthorized, token_host));
    // Without a token in play the refusal reads as not found, with the sign-in hint set when there
    // was no token at all.
    return std::unexpected(ForgeError::not_found(!token));
  }
  if (status == 403 || status == 429) {
    // Servers also use 403 for rate limits, so the headers are consulted before the token is
    // blamed.
    if (const auto limited = rate_limit_reset(got->response, now()))
      return std::unexpected(ForgeError::rate_limited(*limited));
    // 429 means too many requests even when no header tells the reset time.
    if (status == 429) return std::unexpected(ForgeError::rate_limited(std::nullopt));
    if (credentialed)
      return std::unexpected(ForgeError::with_host(ForgeError::Kind::forbidden, token_host));
    return std::unexpected(ForgeError::not_found(!token));
  }
  if (status == 404) return std::unexpected(ForgeError::not_found(!token));
  return std::unexpected(ForgeError::server(static_cast<int>(status)));
}

ForgeResult<net::Download> ForgeHttp::get(const std::string& url, const std::string& accept,
                                          RequestKind kind, std::uint64_t limit) const {
  // Rejected before any token is looked up or renewed.
  if (!is_https(url)) return std::unexpected(ForgeError::of(ForgeError::Kind::not_https));
  const bool renew_first = expiring_soon && expiring_soon();
  std::optional<std::string> token = tokens ? tokens(token_host) : std::nullopt;
  // A failed early renewal is not an error: the old token is still tried, and the server decides.
  if (renew_first && refresh) {
    if (auto fresh = refresh(token, false)) token = std::move(fresh);
  }
  auto first = send(url, accept, kind, limit, token);
  // send reports unauthorized only for a 401 to a request that carried the token, so anonymous
  // requests never reach the refresh below.
  if (first || first.error().kind != ForgeError::Kind::unauthorized) return first;
  if (!refresh) return first;
  if (cancel.is_cancelled()) return std::unexpected(ForgeError::of(ForgeError::Kind::cancelled));
  auto fresh = refresh(token, true);
  // Repeating the request with the same token would fail the same way. There is one retry at most,
  // and its result is final.
  if (fresh && (!token || *fresh != *token)) return send(url, accept, kind, limit, fresh);
  return first;
}

std::optional<nlohmann::json> parse_json(std::string_view text) {
  // Nesting is measured on the raw text, so a too deeply nested document is turned away before any
  // value is built.
  if (!util::text::json_depth_within(text, max_json_depth)) return std::nullopt;
  // The last argument turns exceptions off; a syntax error then gives a discarded value.
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

ForgeResult<std::pair<nlohmann::json, net::HttpResponse>> ForgeHttp::json(
    const std::string& url, const std::string& accept) const {
  auto got = get(url, accept, RequestKind::api, max_api_bytes);
  if (!got) return std::unexpected(got.error());
  auto value = parse_json(got->body);
  if (!value) return std::unexpected(ForgeError::of(ForgeError::Kind::unexpected_response));
  return std::pair{std::move(*value), std::move(got->response)};
}

// An error means that the transfer failed. A 400 is still an answer, and its status and JSON
// object go to the caller.
std::expected<FormAnswer, net::NetError> post_form(const std::string& url,
                                                   const std::map<std::string, std::string>& form,
                                                   const net::HttpSession& session,
                                                   const runtime::CancellationToken& cancel) {
  net::HttpRequest request;
  request.url = url;
  request.post = true;
  request.headers = {{"Accept", "application/json"},
                     {"Content-Type", "application/x-www-form-urlencoded"}};
  for (const auto& [name, value] : form) {  // std::map: sorted by name
    if (!request.body.empty()) request.body += '&';
    // {"a": "x", "b": "y"} becomes "a=x&b=y". Only values are escaped, so names must be usable as
    // they are.
    request.body += name + "=" + net::form_escape(value);
  }
  // No redirect is followed: its 3xx answer is the result.
  auto got = net::capped_download(request, session, max_api_bytes, cancel);
  if (!got) return std::unexpected(got.error());
  FormAnswer answer;
  answer.status = got->response.status;
  // A body that is no JSON object leaves `object` at its default, and the status still comes back.
  if (auto value = parse_json(got->body); value && value->is_object())
    answer.object = std::move(*value);
  return answer;
}

}  // namespace quarnel::app::forge
