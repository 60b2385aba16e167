#pragma once
// What locks a received HTML mockup down to its own folder: the "qnmock" address of each of
// its files (one token per viewer, as the address's host), the content security policy its
// answers carry, the content-blocking rules that let through only the hosts the reader
// allowed, and the script that reports which hosts the page was refused. Pure text and path
// work; the web view that uses it is elsewhere.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quarnel::app::page_bridge::mockup {

inline constexpr std::string_view kScheme = "qnmock";
inline constexpr std::string_view kHostsHandler = "qnmockHosts";

// The real path of the file inside `folder` that `url` names under `token`, or nothing:
// another scheme or token, a malformed escape, a NUL, a "." or ".." piece, or a file that
// is not strictly inside the folder once links are resolved. An empty path is index.html.
std::optional<std::string> resolve(std::string_view url, const std::string& folder,
                                   std::string_view token);

// The policy every answer carries: the page's own scheme, inline code, data and blob
// addresses, and HTTPS to the allowed hosts only; never framed, no forms.
std::string content_security_policy(const std::set<std::string>& allowed);

// The rule list (compact JSON, keys sorted): block every web load, then let the allowed
// hosts through, each matched exactly.
std::string rules_json(const std::set<std::string>& allowed);

// The page script that posts the host of each load the policy refused.
std::string_view host_report_script();

// A reported host as the page posted it, vetted: lower-cased, a-z 0-9 "." "-" only, with a
// dot, not starting with "." or "-", not ending with "."; at most 253 characters.
std::optional<std::string> accept_host(std::string_view posted);

// The type a file is served as, by its extension.
std::string_view content_type(std::string_view file_name);

}  // namespace quarnel::app::page_bridge::mockup
