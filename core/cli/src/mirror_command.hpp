#pragma once
// `quarnel mirror FOLDER [--json]`: what the mirror rules say of each file below a folder
// (or below a mirror folder's "tree"), and the provenance the mirror around it gives.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int mirror_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                   std::string_view usage);

}  // namespace quarnel::cli
