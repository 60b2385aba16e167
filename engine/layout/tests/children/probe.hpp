#pragma once
// Runs a layout routine on the first element of a kind in a small document, inside a
// compile, with lines of given sizes standing in for paragraph layout: the word "40x10"
// is a line 40 pt wide and 10 pt high with its baseline at the bottom.

#include <functional>
#include <string>

#include "morvane/layout/layout.hpp"

namespace morvane::layout::children {

using Check =
    std::function<SourceResult<void>(library::Engine&, const Content& elem, const StyleChain&)>;

// The errors of the run (empty: success); fails the test when no such element exists.
library::Diagnostics with_first(const std::string& source, library::Element kind, Check check);
// Writes a file into the documents' root, for images.
void put_file(const std::string& name, const std::string& bytes);

std::string first_message(const library::Diagnostics& d);

inline library::Regions regions_of(Size size, library::Axes<bool> expand,
                                   std::span<const Abs> later = {},
                                   std::optional<Abs> last = std::nullopt) {
  library::Regions r;
  r.size = size;
  r.full_height = size.y;
  r.axis_flags = expand;
  r.later_heights = later;
  r.final_height = last;
  return r;
}

// A stand-in line where it sits, transforms of groups not applied.
struct Placed {
  library::Point at;
  Size size;
};
// The stand-in lines within `f` (their link items), in item order.
std::vector<Placed> lines_in(const Frame& f);

}  // namespace morvane::layout::children
