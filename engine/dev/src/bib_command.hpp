#pragma once

namespace morvane::dev {

// morvane-dev bib FILE.bib|FILE.yaml [--json]
// Decodes a bibliography file: one "key type" line per entry, or with --json the entries
// as CSL-JSON, in file order; a failure prints "file:line:col: error: …" and exits 1.
int bib_command(int argc, char** argv);

}  // namespace morvane::dev
