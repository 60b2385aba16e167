#pragma once

namespace morvane::dev {

// morvane-dev csl --style S.csl --items ITEMS.json [--locale L] [--cite "k1,k2@p. 5"]...
//                 [--purpose prose|full|author|year] [--bibliography] [--offset N]
//                 [--format text|html|tree]
// Prints each citation, one per line (or as trees), then the bibliography. Without a
// citation the bibliography lists every entry.
int csl_command(int argc, char** argv);

}  // namespace morvane::dev
