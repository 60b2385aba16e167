// Random documents built from the passes' syntax, through the three passes in pipeline order:
// no crash, a well-linked tree, and every text the passes made covering source that exists.
#include <gtest/gtest.h>

#include <random>

#include "quarnel/extras/annotate.hpp"
#include "quarnel/extras/icons.hpp"
#include "quarnel/extras/keys.hpp"
#include "support.hpp"

namespace quarnel::extras {
namespace {

using markdown::Node;

// Serves as both annotation callbacks below and says yes to Raw nodes only, whatever its name
// suggests.
bool always_annotate(const Node* node) { return node->kind == markdown::NodeKind::Raw; }

// Checks the links in both directions: each child names its parent, each next sibling points back,
// and the child without a next one is the parent's last.
void expect_well_linked(Node* root) {
  for (Node* n = root; n; n = markdown::next_preorder(root, n)) {
    for (Node* c = n->first; c; c = c->next) {
      ASSERT_EQ(c->parent, n);
      if (c->next)
        ASSERT_EQ(c->next->prev, c);
      else
        ASSERT_EQ(n->last, c);
    }
  }
}

TEST(PassesRandom, DocumentsOfTheirSyntax) {
  const std::string_view parts[] = {
      ":",
      "++",
      "+",
      "ctrl",
      "alt",
      "Ctrl",
      "material-home",
      "smile",
      "+1",
      "fontawesome-solid-house",
      "(1)",
      "(2)",
      "(0)",
      "#",
      "//",
      "\\",
      "[",
      "](x)",
      "![",
      "`",
      "```py\n",
      "```\n",
      "\n",
      "\n\n",
      " ",
      "\"",
      "'",
      "é",
      "1. ",
      "- ",
      "> ",
      "> [!NOTE]\n",
      "www.x.org/",
      "<http://a.b/>",
      "{ .big }",
  };
  // A fixed seed, and plain remainders instead of a library distribution, give the same documents
  // on every platform, so a failing round can be repeated.
  std::mt19937 random(20261215);
  for (int round = 0; round < 3000; ++round) {
    std::string source;
    // 0 to 59 parts; 0 gives the empty document.
    int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) source += parts[random() % std::size(parts)];
    SCOPED_TRACE(source);
    markdown::Arena arena;
    Node* root = markdown::parse(arena, source, testing::site_options());
    std::vector<std::string_view> lines = testing::lines_of(source);
    // Shortcodes go first and annotations last, so the later passes meet Raw nodes made by the
    // earlier ones. The callback returns 8, the length of "{ .big }", or 0 for no list.
    extras::replace_shortcodes(arena, root,
                               {.icons = true,
                                .emoji = true,
                                .attribute_list_length = [](std::string_view t) -> std::size_t {
                                  return t.starts_with("{ .big }") ? 8 : 0;
                                }});
    extras::replace(arena, root, lines);
    extras::wrap_annotated(arena, root, lines,
                           {.highlight = true,
                            .attr_list = true,
                            .annotate_marker = always_annotate,
                            .alert_annotates = always_annotate});
    expect_well_linked(root);
    // A Raw node must be a key run, an icon marker or an annotation tag. Key runs must also lie on
    // lines that exist, counted from 1.
    for (Node* n = root; n; n = markdown::next_preorder(root, n)) {
      if (n->kind != markdown::NodeKind::Raw) continue;
      if (extras::of(n)) {
        ASSERT_GT(n->pos.start_line, 0u);
        ASSERT_LE(n->pos.end_line, lines.size());
      } else {
        ASSERT_TRUE(extras::marker_name(n->literal) ||
                    std::string_view(n->literal).starts_with("<qnv-annotation data-n=\""))
            << std::string_view(n->literal);
      }
    }
  }
}

}  // namespace
}  // namespace quarnel::extras
