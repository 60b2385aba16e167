#pragma once
// `quarnel search FOLDER QUERY [--regex] [--case-sensitive] [--whole-word] [--json]`: the
// matching lines of a folder as path:line:excerpt, or as JSON records with their ranges.
// Exit 0 with hits, 1 without, 2 for a refused pattern.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int search_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                   std::string_view usage);

}  // namespace quarnel::cli
