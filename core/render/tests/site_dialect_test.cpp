// The site dialect as documentation sites write it: shapes that real pages use and that a
// literal reading of the syntax turned into text, code blocks or wrong languages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarnel/render/render.hpp"

namespace quarnel::render {
namespace {

// Turns on tabs, collapsibles, attribute lists, Markdown inside HTML, keys, emoji, icons,
// superfences and highlight together. Each row of the table below is rendered with this same set,
// so a row also tests that the constructs do not disturb one another. Flags not named here keep
// the defaults of Dialect.
structure::dialect::Dialect site() {
  structure::dialect::Dialect d;
  d.tabbed = d.details = d.attr_list = d.md_in_html = d.keys = d.emoji = d.icons = true;
  d.superfences = d.highlight = true;
  return d;
}

// Goes through render_with, the whole path from text to page, and keeps only the html member of
// the result. The expectations therefore describe the finished elements, such as a div with class
// qnv-tabs.
std::string html(std::string_view text) {
  return render_with(text, util::format::Format::Markdown, site()).html;
}

// One row of the table. The views refer to string literals, which live as long as the program, so
// a row can hold them without owning any text.
struct Case {
  std::string_view name;
  std::string_view text;
  // Pieces that must each occur somewhere in the output. Their order and number are not checked. A
  // piece that spans a closing tag and the next opening one fixes the nesting: "After the
  // group.</p>\n</div>\n" fails if the paragraph lands outside the box.
  std::vector<std::string_view> present;
  // Pieces that must not occur, mostly raw markers such as === or "<pre", which show that a
  // construct was left as text or became an indented code block. An empty list checks nothing.
  std::vector<std::string_view> absent;
};

// Positions in the expected HTML are line:column pairs counted from 1, the end included. In the
// tab label row, the text starts after the three signs, a space and a quote, at column 6. "Press
// ++ctrl+c++" has 16 characters, so it ends at column 21, giving 1:6-1:21. Changing the text of a
// row shifts these numbers, even when only a blank line is added.
TEST(SiteDialect, RealPagesRenderTheirConstructs) {
  // Text inside a box that is not in a list is reported from column 3 although its source is
  // indented by four, as in 7:3-7:18. Inside a list item the source column is kept, as in
  // 5:5-5:10. Both forms are pinned by rows here.
  const Case cases[] = {
      {"text after a tab group inside a box stays in the box",
       "!!! note\n\n    === \"A\"\n\n        a\n\n    After the group.\n",
       {"<p data-sourcepos=\"7:3-7:18\" dir=\"auto\">After the group.</p>\n</div>\n"},
       {"<pre", "qnv-tabs--"}},
      {"keys in a tab label",
       "=== \"Press ++ctrl+c++\"\n\n    body\n",
       {"<p class=\"qnv-tab-label\" data-sourcepos=\"1:6-1:21\" dir=\"auto\">Press <span class=\"qnv-keys\"><kbd class=\"key-control\">"},
       {"++ctrl"}},
      {"escaped keys in a tab label stay text",
       "=== \"Press \\+\\+ctrl+c++\"\n\n    body\n",
       {"++ctrl+c++"},
       {"qnv-keys"}},
      {"brace-form info string",
       "```{.python title=\"a.py\"}\nx\n```\n",
       {"data-lang=\"python\"", "a.py"},
       {"data-lang=\"{"}},
      {"brace form with classes only",
       "``` { .py .annotate }\nx\n```\n",
       {"data-lang=\"py\""},
       {"data-lang=\"{"}},
      {"attributes alone",
       "``` hl_lines=\"1\"\nx\n```\n",
       {"<pre data-sourcepos=\"1:1-3:3\"><code>x\n"},
       {"lang="}},
      {"attributes alone with a title",
       "``` hl_lines=\"1 2\" title=\"b c.sh\"\nx\n```\n",
       {"b c.sh"},
       {"lang=", "hl_lines"}},
      {"attributes after the language",
       "```python hl_lines=\"1\" title=\"a.py\"\nx\n```\n",
       {"data-lang=\"python\"", "a.py"},
       {"hl_lines"}},
      {"braces without a class give no language", "```{title=\"t\"}\nx\n```\n", {"t</"}, {"lang="}},
      {"an unclosed brace is an ordinary language",
       "```{.python\nx\n```\n",
       {"data-lang=\"{.python\""},
       {}},
      {"a box inside a list item",
       "1. Step\n\n    !!! warning \"Careful\"\n\n        Read.\n\n    Then go on.\n",
       {"<li data-sourcepos=\"1:1-7:15\" dir=\"auto\">\n<p data-sourcepos=\"1:4-1:7\" dir=\"auto\">Step</p>\n<div class=\"markdown-alert markdown-alert-warning\"",
        "<p class=\"markdown-alert-title\" dir=\"auto\">Careful</p>", "Then go on.</p>\n</li>"},
       {"!!!", "<pre"}},
      {"a collapsible inside a list item",
       "- Step\n\n    ???+ tip\n        Shown.\n",
       {"<details class=\"markdown-alert markdown-alert-tip\" data-sourcepos=\"3:5-4:12\" open=\"\">"},
       {"???", "<pre"}},
      {"tabs inside a list item",
       "1. Install:\n\n    === \"Linux\"\n\n        apt\n\n    === \"Mac\"\n\n        brew\n\n    Then run.\n\n2. Done\n",
       {"<p data-sourcepos=\"1:4-1:11\" dir=\"auto\">Install:</p>\n<div class=\"qnv-tabs\" data-sourcepos=\"3:5-9:8\">",
        "<p class=\"qnv-tab-label\" data-sourcepos=\"7:10-7:12\" dir=\"auto\">Mac</p>",
        "Then run.</p>\n</li>"},
       {"===", "<pre"}},
      {"annotated code inside a list item keeps its notes inside the item",
       "1. Step\n\n    ``` yaml\n    theme: # (1)!\n    ```\n\n    1.  A note.\n\n2. Next\n",
       {"<ol class=\"qnv-annotations\" data-sourcepos=\"7:5-8:0\">\n<li data-sourcepos=\"7:5-8:0\" "
        "dir=\"auto\">A note.</li>\n</ol>\n</div>\n</li>\n<li data-sourcepos=\"9:1-9:7\"",
        "aria-label=\"Annotation 1\""},
       {"qnv-note", "<ol class=\"qnv-annotations\" data-sourcepos=\"7:5-8:0\">\n</ol>"}},
      {"tabs in a list item after a line holding only an attribute list",
       "- Item\n\n    { #id }\n    === \"A\"\n\n        a\n\n    === \"B\"\n\n        b\n",
       {"<li data-sourcepos=\"1:1-10:5\" dir=\"auto\">\n<p data-sourcepos=\"1:3-1:6\" dir=\"auto\">Item</p>",
        "<div class=\"qnv-tabs\" data-sourcepos=\"4:5-10:5\">",
        "<p class=\"qnv-tab-label\" data-sourcepos=\"8:10-8:10\" dir=\"auto\">B</p>\n<p "
        "data-sourcepos=\"10:5-10:5\" dir=\"auto\">b</p>\n</div>\n</div>\n</li>"},
       {"===", "<pre"}},
      {"tabs in a list item right under the item's attribute list",
       "1. Item text\n   { #id }\n   === \"Tab\"\n\n       content\n",
       {"<p data-sourcepos=\"1:4-2:10\" id=\"id\" dir=\"auto\">Item text</p>\n<div class=\"qnv-tabs\"",
        "content</p>\n</div>\n</div>\n</li>"},
       {"===", "{ #id }"}},
      {"a line right after a box's body ends the box",
       "!!! note\n    Indented body.\nAfter.\n",
       {"Indented body.</p>\n</div>\n<p data-sourcepos=\"3:1-3:6\" dir=\"auto\">After.</p>"},
       {"body.\nAfter."}},
      {"a line right after a nested box's body ends only that box",
       "!!! note\n    Outer.\n\n    !!! tip\n        Inner.\n    Outer again.\n",
       {"Inner.</p>\n</div>\n<p data-sourcepos=\"6:3-6:14\" dir=\"auto\">Outer again.</p>\n</div>"},
       {"Inner.\nOuter"}},
      {"a line right after a box in a list item stays in the item",
       "- item\n\n    !!! note\n        Body.\n    After.\n",
       {"Body.</p>\n</div>\n<p data-sourcepos=\"5:5-5:10\" dir=\"auto\">After.</p>\n</li>"},
       {"Body.\nAfter."}},
      {"an alert written as a quote keeps its lazy lines",
       "> [!NOTE]\n> Body.\nLazy.\n",
       {"Body.\nLazy.</p>"},
       {}},
      {"a comment as a definition's term",
       "<!-- md:option strict -->\n\n:   Enables strict mode.\n",
       {"<dl data-sourcepos=\"1:1-3:24\">\n<dt data-sourcepos=\"1:1-1:25\" dir=\"auto\">",
        "</dt>\n<dd data-sourcepos=\"3:1-3:24\" dir=\"auto\">\n<p data-sourcepos=\"3:5-3:24\""},
       {":   Enables"}},
      {"a comment as a term, the definition right under it",
       "Intro.\n\n<!-- md:option -->\n:   Def.\n\n<!-- md:option -->\n:   Two.\n",
       {"<dd data-sourcepos=\"4:1-4:8\" dir=\"auto\">Def.</dd>",
        "<dd data-sourcepos=\"7:1-7:8\" dir=\"auto\">Two.</dd>"},
       {":   "}},
      {"a comment with text beside it or over two lines is no term",
       "<!-- a --> b\n:   One.\n\n<!--\nx -->\n:   Two.\n",
       {":   One.", ":   Two."},
       {"<dl"}},
      {"a directive of another dialect stays as written",
       "```{toctree}\nx\n```\n",
       {"lang=\"{toctree}\""},
       {}},
  };
  // The checks are EXPECT, not ASSERT, so one failing row does not hide the rows after it. Each
  // failure prints the row's name, the piece looked for and the whole output.
  for (const Case& c : cases) {
    const std::string out = html(c.text);
    for (std::string_view p : c.present)
      EXPECT_NE(out.find(p), std::string::npos) << c.name << ": " << p << "\n" << out;
    // The search is for plain substrings, so a short piece rules out more than it spells: "lang="
    // also forbids "data-lang=", and "<pre" forbids a code block with or without attributes.
    for (std::string_view a : c.absent)
      EXPECT_EQ(out.find(a), std::string::npos) << c.name << ": " << a << "\n" << out;
  }
}

}  // namespace
}  // namespace quarnel::render
