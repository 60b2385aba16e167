#pragma once

#include <ostream>

namespace morvane::dev {

// morvane-dev wasm FILE.wasm --list | --invoke NAME [TYPE:VALUE]... | --run-exports
// morvane-dev wasm --script FILE.json
int wasm_command(std::ostream& out, std::ostream& err, int argc, char** argv);

}  // namespace morvane::dev
