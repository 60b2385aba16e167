#pragma once
// `quarnel poll FOLDER [--seconds N]`: opens the folder, then polls it once a second for N
// seconds (once at once for 0), printing each poll's changed paths and taking them in.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int poll_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 std::string_view usage);

}  // namespace quarnel::cli
