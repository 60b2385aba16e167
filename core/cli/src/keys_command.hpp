#pragma once
// `quarnel keys vim|emacs [--json]`: a style's key table, or the document the preview page
// reads; `quarnel keys --help-table vim|emacs`: the key help.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int keys_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 std::string_view usage);

}  // namespace quarnel::cli
