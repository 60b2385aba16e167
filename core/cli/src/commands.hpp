#pragma once
// The commands of the quarnel program, writing to the streams they are given so that the
// tests can run them in process.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

// Runs the program with its arguments (without the program name); returns the exit code:
// 0 done, 1 a file could not be read, 2 the command line was wrong.
int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace quarnel::cli
