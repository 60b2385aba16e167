#pragma once
// `morvane-dev pdfw-sample OUT.pdf [--font FILE]... [--image FILE]... [--pdf FILE PAGE]
// [--attach FILE] [--readable] [--version 1.4|1.5|1.6|1.7|2.0]`: writes a sample of what the
// PDF writer draws: a text page per font, shapes, dashes, opacity, gradients, a tiling,
// images, links, a three-level outline, page labels, metadata and an attachment.

#include <ostream>

namespace morvane::dev {

// 0 on success, 1 when the writer refuses or a file cannot be read, 2 on a usage error.
int pdfw_sample_command(std::ostream& out, std::ostream& err, int argc, char** argv);

}  // namespace morvane::dev
