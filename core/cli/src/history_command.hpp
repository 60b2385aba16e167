#pragma once
// `quarnel history FILE [--json]`: a document's versions along first parents, its last
// change, where it comes from (commit, branch, tag, describe, remote, dirty flags), the
// branches and their merge bases with HEAD; `quarnel history FILE --at REV`: its text at a
// revision.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int history_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                    std::string_view usage);

}  // namespace quarnel::cli
