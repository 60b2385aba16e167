// The Markdown-in-HTML steps of the road.

#include "pipeline.hpp"

#include <memory>
#include <optional>

#include "quarnel/mdhtml/mdhtml.hpp"
#include "quarnel/render/parse.hpp"

namespace quarnel::render::parse {

void md_html_lines(Run& r) {
  auto found = std::make_shared<mdhtml::Found>();
  std::optional<std::string> text = mdhtml::rewrite_text(r.text, *found);
  // With no rewritten text the run keeps its current text, and md_html_found stays false, so the
  // gate of md_html_tree skips that step.
  if (!text) return;
  r.replace_text(std::move(*text));
  r.md_html_found = true;
  // Run holds this as a shared_ptr<void>, so md_html_tree must cast it back to exactly
  // mdhtml::Found.
  r.md_html = std::move(found);
}

void md_html_tree(Run& r) {
  auto found = std::static_pointer_cast<mdhtml::Found>(r.md_html);
  if (!found || !r.root) return;
  for (const mdhtml::Unclosed& u : found->unclosed)
    r.problems.push_back(mdhtml::unclosed_problem(u));
  const mdhtml::MarkerMap markers = mdhtml::marker_map(*found);
  // Fragments parse as the document did, description lists included.
  markdown::Options o = options();
  // Counted on the rewritten text, as parse_text does, so both reach the same answer.
  o.description_lists = definition_markers(r.text) <= kMaxDefinitionMarkers;
  mdhtml::split_swallowed(r.arena, r.root, markers, r.text, o);
  mdhtml::build(r.arena, r.root, found->regions, found->unclosed, markers, r.problems);
}

}  // namespace quarnel::render::parse
