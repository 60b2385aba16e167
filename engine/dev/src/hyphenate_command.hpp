#pragma once
// `morvane-dev hyphenate --lang L WORD...`: each word with a hyphen at every point where
// paragraph layout may hyphenate it.

#include <ostream>

namespace morvane::dev {

int hyphenate_command(std::ostream& out, std::ostream& err, int argc, char** argv);

}  // namespace morvane::dev
