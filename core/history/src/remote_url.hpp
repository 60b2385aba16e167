#pragma once
// The host and path of a remote URL, never its scheme, user, password or port.

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::history {

// "host/path" without leading or trailing "/" and without one trailing ".git"; nothing
// for a URL without a host (a local path, file://).
std::optional<std::string> remote_host_path(std::string_view url);

}  // namespace quarnel::history
