#pragma once
// CommonMark 0.31 with the GFM extensions and the extension syntaxes the render needs.

#include <span>
#include <string_view>

#include "quarnel/markdown/node.hpp"

namespace quarnel::markdown {

struct Options {
  // Extensions; all off by default (plain CommonMark).
  bool strikethrough = false;
  bool tables = false;
  bool autolinks = false;  // bare www., http(s):// and e-mail addresses
  bool task_lists = false;
  bool footnotes = false;
  bool alerts = false;
  bool math_dollars = false;  // $...$ and $$...$$
  bool math_code = false;     // $`...`$
  bool description_lists = false;
  std::string_view front_matter_delimiter;  // empty: no front matter
  // Lines, ascending, that never continue a paragraph lazily: a block that a line pass
  // rewrote as a quote ends before them, as it did in the text as written.
  std::span<const std::uint32_t> unlazy_lines;
  // HTML writing.
  bool sourcepos = false;
  bool github_pre_lang = false;  // the language as `lang` on pre, not a class on code
  // The tree's texts may be views of `text` instead of copies in the arena: `text` must
  // then stay as it is for as long as the tree is read.
  bool borrow_text = false;
};

// Parses `text` into `arena` and returns a new document node. Never fails: any input gives a
// tree. Several texts may be parsed into one arena and their nodes moved between trees.
Node* parse(Arena& arena, std::string_view text, const Options& options);

}  // namespace quarnel::markdown
