#pragma once
// `quarnel send FILE|FOLDER [--to DIR]` sends a copy into the folder a sync tool carries to
// the reader's other devices; `quarnel sent [--to DIR] [--json]` lists the copies there and
// `quarnel sent --refresh [--to DIR]` brings each up to date from its origin.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int send_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 std::string_view usage);
int sent_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 std::string_view usage);

}  // namespace quarnel::cli
