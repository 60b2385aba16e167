#pragma once
// Where problem reports go and what travels with them: the report endpoint and support
// address (build settings), the version lines and the feedback message. Nothing here is
// kept between calls.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::app::support {

inline constexpr std::string_view kFeedbackSubject = "Quarnel Studio feedback";

// Whether `url` is an absolute "https" address (scheme in any case) with a host.
bool is_https_with_host(std::string_view url);

// The endpoint a report is posted to: none for no text or an empty one; none, with one
// error line in the reports log, for a text that is not an HTTPS address with a host.
std::optional<std::string> endpoint_from(std::optional<std::string_view> text);
// The build's endpoint by that rule.
std::optional<std::string> report_endpoint();
// The address that receives mailed reports and feedback.
std::string email();

// PRETTY_NAME of an os-release text, unquoted; "Linux" when it names none.
std::string os_pretty_name(std::string_view os_release);
// The system's description from /etc/os-release, else /usr/lib/os-release.
std::string system_version();

// "app", "core" and "system", in that order.
using Versions = std::vector<std::pair<std::string, std::string>>;
Versions versions(std::string app, std::string core, std::string system);

// Two empty lines, "---", then one "key: value" line per version in key order.
std::string feedback_body(const Versions& versions);
// A mailto address for the mail application when no portal composes the message.
std::string mailto(std::string_view address, std::string_view subject, std::string_view body);

}  // namespace quarnel::app::support
