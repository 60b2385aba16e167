#pragma once
// `morvane-dev eval`: evaluates code or a file and prints the value's representation or
// every diagnostic; `--cases` runs a table of cases and reports each mismatch.

namespace morvane::dev {

// argv[0] is the program, argv[1] "eval". Returns the exit status.
int eval_command(int argc, char** argv);

}  // namespace morvane::dev
