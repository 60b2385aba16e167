#pragma once
// Parsing helpers shared by the pass tests.

#include <string>
#include <string_view>
#include <vector>

#include "quarnel/extras/keys.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/markdown/parser.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::extras::testing {

// Source lines: split at LF, CRLF and lone CR; a final empty remainder is no line.
inline std::vector<std::string_view> lines_of(std::string_view text) {
  return util::text::source_lines(text);
}

inline markdown::Options site_options() {
  markdown::Options o;
  o.strikethrough = o.tables = o.autolinks = o.task_lists = o.footnotes = o.alerts = true;
  return o;
}

// The inline children of the first paragraph-like block, described as "kind:text" items.
inline std::string describe(const markdown::Node* parent) {
  std::string out;
  for (const markdown::Node* n = parent->first; n; n = n->next) {
    if (!out.empty()) out += " | ";
    switch (n->kind) {
      case markdown::NodeKind::Text:
        out += "T:";
        break;
      case markdown::NodeKind::Raw:
        if (auto keys = extras::of(n)) {
          // A key run: "K:" and its keys joined by "+", each its table name, "=", its label.
          out += "K:";
          for (std::size_t i = 0; i < keys->size(); ++i) {
            if (i > 0) out += '+';
            out += (*keys)[i].name.value_or("") + "=" + (*keys)[i].label;
          }
          continue;
        }
        out += "R:";
        break;
      case markdown::NodeKind::SoftBreak:
        out += "SB";
        continue;
      default:
        out += "?:";
        break;
    }
    for (char c : std::string_view(n->literal)) {
      if (c == '\0')
        out += "\\0";
      else if (c == '\x01')
        out += "\\1";
      else
        out += c;
    }
  }
  return out;
}

inline markdown::Node* first_of(markdown::Node* root, markdown::NodeKind kind) {
  for (markdown::Node* n = root; n; n = markdown::next_preorder(root, n))
    if (n->kind == kind) return n;
  return nullptr;
}

}  // namespace quarnel::extras::testing
