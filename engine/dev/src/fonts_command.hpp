#pragma once
// `morvane-dev fonts FILE|DIR... [--metrics] [--math] [--select FAMILY [--weight N]
// [--style S] [--stretch N]] [--fallback TEXT]`: each face's info (family key, variant,
// flags, axes, coverage runs), its metrics and MATH constants, or the face selected.

#include <ostream>

namespace morvane::dev {

// 0 on success, 2 on a usage error (the message goes to `err`).
int fonts_command(std::ostream& out, std::ostream& err, int argc, char** argv);

}  // namespace morvane::dev
