#pragma once
// `quarnel quick-open FOLDER QUERY [--current PATH] [--json]`: the ranked documents and
// headings of a folder with their scores.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int quick_open_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                       std::string_view usage);

}  // namespace quarnel::cli
