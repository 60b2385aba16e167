#pragma once
// `quarnel compare OLD NEW [--json]` and `quarnel compare FILE --rev REV [--json]`: the
// blocks changed between two versions of a document, the old one a file or a revision.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int compare_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                    std::string_view usage);

}  // namespace quarnel::cli
