#pragma once
// `quarnel tree FOLDER [--json]`: the sidebar tree of a folder, with its reading order and
// book chapters in the JSON form.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int tree_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 std::string_view usage);

}  // namespace quarnel::cli
