#pragma once
// `svg FILE --pdf OUT`: one SVG drawing alone on a page of its size.

#include <iosfwd>
#include <string>

#include "morvane/svg/svg.hpp"

namespace morvane::dev {

// 0 when the file was written; 1 with the reason on `err` otherwise.
int write_svg_pdf(const svg::Tree& tree, const std::string& output, std::ostream& err);

}  // namespace morvane::dev
