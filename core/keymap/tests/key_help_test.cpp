// The key help: the whole result table, the extra rows and the summary lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarnel/keymap/key_help.hpp"

namespace quarnel::keymap {
namespace {

// Both styles share one list, so a style's expected rows are one column read from top to bottom,
// with the "no row" entries left out.
struct Expected {
  const char* command;
  const char* vim;  // "no row" where the style lists nothing
  const char* emacs;
};

// Keys joined with ", " as the core interface joins them, in group order.
const Expected kTable[] = {
    {"line-down", "{n}j, {n}C-e", "C-n"},
    {"line-up", "{n}k, {n}C-y", "C-p"},
    {"half-page-down", "{n}C-d", "no row"},
    {"half-page-up", "{n}C-u", "no row"},
    {"page-down", "{n}C-f", "C-v"},
    {"page-up", "{n}C-b", "M-v"},
    {"top", "gg", "M-<"},
    {"bottom", "G", "M->"},
    {"goto-line", "{n}gg, {n}G, :{n}", "M-g g, M-x goto-line {n}"},
    {"find", "/", "C-s"},
    {"find-backward", "no row", "C-r"},
    {"find-next", "{n}n", "no row"},
    {"find-prev", "{n}N", "no row"},
    {"cancel", "Escape", "C-g"},
    {"next-heading", "{n}]]", "C-c C-n"},
    {"prev-heading", "{n}[[", "C-c C-p"},
    {"next-note", "{n}]n", "C-c n"},
    {"prev-note", "{n}[n", "C-c p"},
    {"next-change", "{n}]c", "C-c c"},
    {"prev-change", "{n}[c", "C-c C"},
    {"next-document", ":n, :{n}n", "C-x →, M-x next"},
    {"prev-document", ":N, :prev", "C-x ←, M-x previous"},
    {"close", ":q", "C-x k"},
    {"next-tab", "gt", "C-x t o"},
    {"prev-tab", "gT", "C-x t O"},
    {"next-window", "C-w w", "C-x o"},
    {"prev-window", "C-w W", "C-x O"},
    {"back", "C-o", "M-,"},
    {"forward", "C-i", "C-M-,"},
    {"jump-back", "''", "no row"},
    {"set-mark", "m{a-z}", "C-x r Space {a-z}"},
    {"jump-mark", "'{a-z}", "C-x r j {a-z}"},
    {"fold-toggle", "za", "C-c Tab"},
    {"fold-open", "zo", "no row"},
    {"fold-close", "zc", "no row"},
    {"fold-open-all", "zR", "C-c C-a"},
    {"fold-close-all", "zM", "C-c C-t"},
    {"copy-reference", "yy", "M-w"},
    {"copy-path", "yp", "C-c w"},
    {"hints", "f", "C-c f"},
    {"hints-new-tab", "F", "C-c F"},
    {"help", "?, :h", "C-h b, C-h ?"},
    {"command-line", ":", "M-x"},
};

// The separator goes before each key but the first, so {"?", ":h"} becomes "?, :h". The
// parentheses matter: without them "+ k" would belong to the second branch only, and the string
// would never start to grow.
std::string joined(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "" : ", ") + k;
  return out;
}

// Every row but the two extra ones that end "Moving".
std::vector<std::string> command_rows(Style style) {
  // The groups are flattened into one list, so the comparison covers the order of the groups as
  // well as that of the rows inside them.
  std::vector<std::string> out;
  auto groups = help(style);
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (std::size_t r = 0; r < groups[g].rows.size(); ++r) {
      // With 11 rows in the first Vim group this skips rows 9 and 10. Adding 2 to r, rather than
      // taking 2 from the size, keeps the unsigned arithmetic from wrapping when a group has fewer
      // than two rows.
      if (g == 0 && r + 2 >= groups[g].rows.size()) continue;
      out.push_back(joined(groups[g].rows[r].keys));
    }
  return out;
}

TEST(KeyHelp, EqualsTheWholeResultTable) {
  for (Style style : {Style::Vim, Style::Emacs}) {
    std::vector<std::string> expected;
    for (const auto& row : kTable) {
      // Made a std::string so that the test against "no row" compares text and not pointers.
      const std::string keys = style == Style::Vim ? row.vim : row.emacs;
      if (keys != "no row") expected.push_back(keys);
    }
    // Comparing whole vectors makes a missing, extra or swapped row fail. Of the 43 table rows,
    // Vim keeps 42 (no find-backward) and Emacs 36.
    EXPECT_EQ(command_rows(style), expected);
  }
}

TEST(KeyHelp, GroupsExtraRowsAndDescriptions) {
  auto vim = help(Style::Vim);
  auto emacs = help(Style::Emacs);
  // The sizes are asserted, not just expected, because the code below indexes the groups and must
  // not run past a shorter list.
  ASSERT_EQ(vim.size(), 8u);
  ASSERT_EQ(emacs.size(), 8u);
  const char* titles[] = {"Moving",
                          "Searching",
                          "Headings, notes and changes",
                          "Documents, tabs and windows",
                          "Jumps and marks",
                          "Folding and copying",
                          "Links",
                          "Help"};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(vim[i].title, titles[i]);
    EXPECT_EQ(emacs[i].title, titles[i]);
  }
  // Vim has nine moving commands plus the two extra rows. Emacs has no keys for the two half-page
  // commands, which makes seven plus two.
  ASSERT_EQ(vim[0].rows.size(), 11u);
  ASSERT_EQ(emacs[0].rows.size(), 9u);
  // The extra rows come last in the group, which command_rows() relies on when it leaves them out.
  EXPECT_EQ(vim[0].rows[9],
            (HelpRow{{"Space", "Shift-Space"}, "Scroll down / up a page (as always)"}));
  EXPECT_EQ(vim[0].rows[10], (HelpRow{{"{n}"}, "Count before a command (up to 999)"}));
  EXPECT_EQ(emacs[0].rows[7], (HelpRow{{"C-u {n}", "M-{n}"},
                                       "Count for the next command (up to 999; C-u alone is 4)"}));
  EXPECT_EQ(emacs[0].rows[8], (HelpRow{{"Escape {key}"}, "Same as M-{key} (Escape v is M-v)"}));
  EXPECT_EQ(vim[1].rows[0].description, "Find; Enter closes the field and keeps the matches");
  EXPECT_EQ(emacs[1].rows[0].description, "Find forward; again for the next match");
  // Row 2 is page-down here, not half-page-down, since commands without keys take up no row; in
  // the Vim list page-down is row 4.
  EXPECT_EQ(emacs[0].rows[2].description, "Scroll down a page (C-u {n}: n pages)");
  EXPECT_EQ(vim[4].rows[0].description, "Back (same history as ⌘[)");
  // Row 1 is fold-open-all for the same reason: Emacs binds neither fold-open nor fold-close, so
  // it follows fold-toggle directly.
  EXPECT_EQ(emacs[5].rows[1].description, "Show all sections and blocks");
}

TEST(KeyHelp, SummaryLines) {
  // The key named in the sentence differs by style. Emacs has two Help bindings, and the expected
  // text names the one that stands first in its table, "C-h b".
  EXPECT_EQ(description(Style::Vim),
            "Move, search and jump with Vim keys. Press ? in a document for the full list.");
  EXPECT_EQ(description(Style::Emacs),
            "Move, search and jump with Emacs keys. Press C-h b in a document for the full list.");
}

}  // namespace
}  // namespace quarnel::keymap
