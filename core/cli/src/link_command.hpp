#pragma once
// `quarnel link URL [--gitlab-host HOST]... [--json]`: a GitHub or GitLab link, or one of
// the application's own links, as the core reads it;
// `quarnel link --format show|open PATH [--anchor TEXT] [--broad]` and
// `quarnel link --format url URL`: the application's link made from its fields.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int link_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 std::string_view usage);

}  // namespace quarnel::cli
