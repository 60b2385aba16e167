// The content-tab steps of the road.

#include "pipeline.hpp"

#include <algorithm>

#include "quarnel/markdown/node.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/tabs/tabs.hpp"
#include "quarnel/lines/lines.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::render::parse {

void tab_lines(Run& r) {
  // These are views into r.text, which may itself be r.owned, so replace_text has to wait until
  // the header lines below are copied.
  const std::vector<std::string_view> lines = util::text::lines_with_endings(r.text);
  std::vector<std::string> out = tabs::rewrite_lines(lines, 1, 1, 0, r.tab_scan);
  // Reported before the early return, so a text without a single group still gets its problems.
  for (const tabs::Malformed& m : r.tab_scan.malformed)
    r.problems.push_back(tabs::malformed_problem(m));
  if (r.tab_scan.groups.empty()) return;
  // Header lines count from 1: header_line 3 reads lines[2]. The copies let written_lines()
  // restore the author's wording for keys_pass.
  for (const tabs::Group& g : r.tab_scan.groups)
    for (const tabs::Member& m : g.members)
      if (m.header_line >= 1 && m.header_line <= lines.size())
        r.tab_headers.emplace_back(m.header_line,
                                   quarnel::lines::split_ending(lines[m.header_line - 1]).first);
  std::string text;
  text.reserve(r.text.size() + r.text.size() / 8);
  for (const std::string& line : out) text += line;
  r.replace_text(std::move(text));
}

void tab_tree(Run& r) { tabs::build(r.arena, r.root, r.tab_scan.groups, r.problems, options()); }

// A header indented under a list item is never one to the line pass; the author hears why.
void tab_list_headers(Run& r) {
  using markdown::NodeKind;
  const std::span<const std::string_view> lines = r.lines();
  std::size_t items = 0;  // item and task item ancestors of the node entered
  markdown::Walker walk(r.root);
  markdown::Node* n = nullptr;
  bool entering = false;
  while (walk.next(n, entering)) {
    if (n->kind == NodeKind::Item || n->kind == NodeKind::TaskItem) {
      // The walker gives an item on entering and on leaving, so the count is 2 inside a nested
      // item and 0 again outside lists.
      entering ? ++items : --items;
      continue;
    }
    if (!entering || n->kind != NodeKind::Paragraph) continue;
    walk.skip_children();
    if (items == 0 || n->pos.start_line == 0 || n->pos.start_line > lines.size()) continue;
    std::string_view line = lines[n->pos.start_line - 1];
    // Columns count from 1: column 5 gives offset 4, while 0 and 1 both give 0. An offset past the
    // line's end would make substr throw.
    std::size_t from = n->pos.start_column > 1 ? n->pos.start_column - 1 : 0;
    if (from > line.size()) continue;
    std::string_view text = line.substr(from);
    if (tabs::header(text))
      r.problems.push_back(tabs::list_item_problem(text, n->pos.start_line, n->pos.start_column));
  }
}

void tab_escape_markers(Run& r) { tabs::escape_raw_markers(r.arena, r.root); }

}  // namespace quarnel::render::parse
