// The content-tab steps of the road.

#include "pipeline.hpp"

namespace quarnel::render::parse {

void tab_lines(Run&) {}
void tab_tree(Run&) {}
void tab_list_headers(Run&) {}
void tab_escape_markers(Run&) {}

}  // namespace quarnel::render::parse
