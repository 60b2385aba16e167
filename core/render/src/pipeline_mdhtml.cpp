// The Markdown-in-HTML steps of the road.

#include "pipeline.hpp"

namespace quarnel::render::parse {

void md_html_lines(Run&) {}
void md_html_tree(Run&) {}

}  // namespace quarnel::render::parse
