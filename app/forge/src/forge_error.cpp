/*
 * Turns failed transfers and rate-limit headers into ForgeError values, and those values into
 * sentences for the user. from_transfer sorts a transport failure into a kind, while
 * rate_limit_reset reads an HTTP answer's headers and yields the time that message() prints
 * through short_time. Header numbers go through decimal and instant_after, which refuse what the
 * clock cannot hold, so an unusable reset time costs the date and not the rate-limit error.
 * Nothing here keeps state, but the printed time follows the process locale and time zone.
 */
#include "quarnel/app/forge_error.hpp"

#include <gio/gio.h>
#include <langinfo.h>

#include <charconv>
#include <ctime>

namespace quarnel::app::forge {
// The locale's time format without its seconds: the reader needs hours and minutes.
std::string short_time(Instant at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&t, &local);
  std::string format = nl_langinfo(T_FMT);
  if (format.empty()) format = "%H:%M";
  // "%T" and "%r" hide the seconds inside a shorthand, so they are written out before the next
  // loop looks for "%S"; "%r" becomes "%I:%M %p". The search ends because no replacement contains
  // the text it replaces.
  for (const char* whole : {"%T", "%r"}) {
    for (std::size_t at_pos; (at_pos = format.find(whole)) != std::string::npos;)
      format.replace(at_pos, 2, whole[1] == 'T' ? "%H:%M" : "%I:%M %p");
  }
  // The order matters: with "%S" first, "%H:%M:%S" would become "%H:%M:" and keep a stray colon.
  for (const char* seconds : {":%S", ".%S", "%S"}) {
    for (std::size_t at_pos; (at_pos = format.find(seconds)) != std::string::npos;)
      format.erase(at_pos, std::char_traits<char>::length(seconds));
  }
  char out[64];
  // strftime returns 0 when the result does not fit, which gives an empty text and never reads the
  // unset buffer.
  const std::size_t n = std::strftime(out, sizeof out, format.c_str(), &local);
  // A format ending in "%p" leaves a space at the end in locales without AM/PM words, hence the
  // trimming.
  std::string text(out, n);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A whole decimal number, fraction allowed.
std::optional<double> decimal(std::string_view s) {
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars stops at the first character it cannot use, so the end check is what rejects "12
  // s".
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  // from_chars also accepts "nan" and "inf": NaN is not equal to itself, and the range test drops
  // the infinities.
  if (!(value == value) || value > 1e15 || value < -1e15) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Instant> instant_after(Instant base, double seconds) {
  const double from_epoch =
      std::chrono::duration<double>(base.time_since_epoch()).count() + seconds;
  // Signed 64-bit nanoseconds reach about 9.22e9 seconds either side of 1970, so this bound keeps
  // the cast below from overflowing. Negating the inside test makes NaN fail too.
  if (!(from_epoch > -9.0e9 && from_epoch < 9.0e9)) return std::nullopt;
  return Instant{} +
         std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(from_epoch));
}

std::string ForgeError::message() const {
  switch (kind) {
    case Kind::not_found:
      return sign_in_hint
                 ? "The repository or file was not found. If it is private, add a read-only token "
                   "in Settings \u2192 Accounts (GitHub: fine-grained, Contents read-only; GitLab: "
                   "read_api)."
                 : "The repository, branch or file was not found.";
    case Kind::unauthorized:
      return "The token for " + host + " no longer works. Update it in Settings \u2192 Accounts.";
    case Kind::forbidden:
      return "Your token for " + host + " can't read this repository. Check its access.";
    case Kind::rate_limited:
      if (!reset_at)
        return "The server's request limit was reached. Try again later, or add a token in "
               "Settings \u2192 Accounts.";
      return "The server's request limit was reached. Try again after " + short_time(*reset_at) +
             ", or add a token in Settings \u2192 Accounts.";
    case Kind::unreachable:
      return "Can't reach " + host +
             ". If it's on a private network, check that Tailscale or your VPN is connected.";
    case Kind::ip_allow_list:
      return "This organisation only allows access from approved networks. Connect to your VPN "
             "and try again.";
    case Kind::server:
      return "The server answered with an error (" + std::to_string(status) + "). Try again later.";
    case Kind::too_large:
      return "The file is larger than 10 MB.";
    case Kind::not_text:
      return "The file is not text.";
    case Kind::offline:
      return "The server cannot be reached. Check the connection and try again.";
    case Kind::refused_redirect:
      return "The server redirected to an address Quarnel Studio does not follow.";
    case Kind::not_https:
      return "Quarnel Studio reads repositories only over HTTPS.";
    case Kind::unexpected_response:
      return "The server sent an answer Quarnel Studio cannot read. Try again later.";
    case Kind::cancelled:
      return "Cancelled.";
  }
  return "The server sent an answer Quarnel Studio cannot read. Try again later.";
}

// Equality looks at the data that belongs to the kind: server errors 500 and 503 differ, while two
// not_text errors are equal whatever their other fields hold. A new kind that carries data needs
// its own case, or the default ignores that data.
bool operator==(const ForgeError& a, const ForgeError& b) {
  if (a.kind != b.kind) return false;
  using K = ForgeError::Kind;
  switch (a.kind) {
    case K::not_found:
      return a.sign_in_hint == b.sign_in_hint;
    case K::unauthorized:
    case K::forbidden:
    case K::unreachable:
    case K::ip_allow_list:
      return a.host == b.host;
    case K::rate_limited:
      return a.reset_at == b.reset_at;
    case K::server:
      return a.status == b.status;
    default:
      return true;
  }
}

bool network_available() {
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  // Without a monitor the answer is yes, so a missing monitor never produces the offline error.
  return monitor == nullptr || g_network_monitor_get_network_available(monitor);
}

ForgeError from_transfer(const net::NetError& error, const std::string& host,
                         const NetworkAvailable& online) {
  switch (error.kind) {
    case net::NetErrorKind::too_large:
      return ForgeError::of(ForgeError::Kind::too_large);
    case net::NetErrorKind::cancelled:
      return ForgeError::of(ForgeError::Kind::cancelled);
    default:
      break;
  }
  // This comes before the unreachable test because without a network any host looks unreachable,
  // and the VPN advice would mislead. An empty callback skips the question.
  if (online && !online()) return ForgeError::of(ForgeError::Kind::offline);
  if (error.unreachable) return ForgeError::with_host(ForgeError::Kind::unreachable, host);
  // Status 0 marks a failure that came with no HTTP status.
  return ForgeError::server(0);
}

// The outer optional says whether the answer is a rate limit, the inner one when it ends. An empty
// outer value means not limited; a set outer value with an empty inner one means limited until an
// unknown time.
std::optional<std::optional<Instant>> rate_limit_reset(const net::HttpResponse& response,
                                                       Instant now) {
  const std::string* remaining = response.header("x-ratelimit-remaining");
  if (!remaining) remaining = response.header("ratelimit-remaining");
  const std::string* reset_text = response.header("x-ratelimit-reset");
  if (!reset_text) reset_text = response.header("ratelimit-reset");
  std::optional<double> reset;
  if (reset_text) reset = decimal(*reset_text);
  // A reset header alone proves nothing, since ordinary answers carry it too; the remaining count
  // must be zero.
  if (remaining && trim(*remaining) == "0") {
    if (!reset) return std::optional<Instant>{};
    // A reset beyond what the clock holds is no time to show: limited, no date.
    return instant_after(Instant{}, *reset);
  }
  if (const std::string* retry = response.header("retry-after")) {
    // "120" gives now plus two minutes. The header may also hold an HTTP date, which decimal
    // rejects, so that form is not taken as a limit here.
    if (const auto seconds = decimal(*retry))
      return std::optional<std::optional<Instant>>{instant_after(now, *seconds)};
  }
  return std::nullopt;
}

}  // namespace quarnel::app::forge
