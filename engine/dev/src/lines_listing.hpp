#pragma once
// `morvane-dev compile FILE --lines`: every paragraph line as paragraph layout chose it,
// for comparing breaks by eye.

#include <ostream>

namespace morvane::dev {

// From now on paragraph layout reports its lines here.
void record_lines();
// The recorded lines, paragraph by paragraph in source order.
void print_lines(std::ostream& os);

}  // namespace morvane::dev
