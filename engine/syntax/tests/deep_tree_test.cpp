// Every consumer of the tree on chains a million nodes deep, on a small stack: the
// parser bounds nesting, not depth, so operator and access chains grow this deep from
// a few megabytes of legal text.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "morvane/syntax/highlight.hpp"
#include "morvane/syntax/linked.hpp"
#include "morvane/syntax/print.hpp"
#include "morvane/syntax/source.hpp"
#include "small_stack.hpp"

namespace morvane::syntax {
namespace {

using testing::on_small_stack;

// Links per chain, each one adding a level of nesting; the test accepts a measured depth above
// half of this.
constexpr int kDepth = 1'000'000;

// Reserves the exact final size first, so a million appends never reallocate: "#a" with ".b" links
// and no tail comes to 2 + 2 * 1,000,000 = 2,000,002 bytes.
std::string repeated(std::string_view head, std::string_view link, std::string_view tail) {
  std::string text(head);
  text.reserve(head.size() + link.size() * kDepth + tail.size());
  for (int i = 0; i < kDepth; ++i) text += link;
  text += tail;
  return text;
}

// Steps into the longest child at each level, the earlier one on a tie, and counts the steps; a
// root without children gives 0. Being one path, the count is a lower bound on the tree's depth.
// It loops because recursion would itself need a deep stack.
std::size_t depth_of(const SyntaxNode& root) {
  std::size_t depth = 0;
  for (const SyntaxNode* n = &root; !n->children().empty(); ++depth) {
    const auto kids = n->children();
    const SyntaxNode* widest = &kids[0];
    for (const auto& k : kids) widest = k.len() > widest->len() ? &k : widest;
    n = widest;
  }
  return depth;
}

// Takes the first child at every level, so the result is the leftmost leaf of the text; a root
// without children is returned itself. The reference points into the tree and dies with it.
const SyntaxNode& deepest_leaf(const SyntaxNode& root) {
  const SyntaxNode* n = &root;
  while (!n->children().empty()) n = &n->children().front();
  return *n;
}

TEST(DeepTree, ConsumersOfMillionDeepChainsKeepToASmallStack) {
  const struct {
    const char* shape;
    std::string text;
  } cases[] = {
      {"field access", repeated("#a", ".b", "")},
      {"infix", repeated("#(a", "+a", ")")},
      {"postfix call", repeated("#f", "()", "")},
      {"math field access", repeated("$ab", ".c", "$")},
      {"math one-letter field call", repeated("$a", ".c", "(x)$")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    on_small_stack([&] {
      // Held by pointer so that the reset at the end runs the destructor inside this lambda, on
      // the small stack too.
      auto src = std::make_unique<Source>(FileId::from_raw(11), c.text);
      const SyntaxNode& root = src->root();
      // Guards the premise: on a shallow tree the checks below would prove nothing about depth. A
      // failed ASSERT leaves only this lambda, so the remaining shapes still run.
      ASSERT_GT(depth_of(root), static_cast<std::size_t>(kDepth / 2));
      EXPECT_FALSE(root.erroneous());
      EXPECT_EQ(root.full_text().view(), src->text());
      EXPECT_NE(src->hash128(), utils::Hash128{});
      EXPECT_TRUE(root.errors_and_warnings().errors.empty());

      const SyntaxNode& leaf = deepest_leaf(root);
      const auto found = src->find(leaf.span());
      ASSERT_TRUE(found.has_value());
      // Compares addresses: the lookup must reach this very node, not an equal one elsewhere in
      // the chain.
      EXPECT_EQ(&found->get(), &leaf);
      const auto range = src->span_range(leaf.span());
      ASSERT_TRUE(range.has_value());
      EXPECT_EQ(found->find_range(range->start, range->end)->offset(), found->offset());
      EXPECT_TRUE(found->next_leaf().has_value());
      (void)found->prev_leaf();
      (void)highlight(*found);

      const LinkedNode top(root);
      EXPECT_EQ(top.rightmost_leaf()->end(), src->text().size());
      EXPECT_TRUE(top.leftmost_leaf().has_value());
      EXPECT_TRUE(top.find_range(range->start, range->end).has_value());

      // The whole tree, highlighted node by node as an editor does.
      Highlighter tags;
      std::size_t tagged = 0;
      // Pending nodes wait on the heap, so the walk itself uses no call stack per level.
      std::vector<LinkedNode> stack{top};
      while (!stack.empty()) {
        const LinkedNode n = std::move(stack.back());
        stack.pop_back();
        tagged += tags(n).has_value() ? 1 : 0;
        auto kids = n.children();
        // Pushed last to first, so the first child is popped next and the one highlighter meets
        // the nodes in document order.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(std::move(*it));
      }
      EXPECT_GT(tagged, static_cast<std::size_t>(kDepth));
      EXPECT_FALSE(compact_tree(root).empty());

      // Dropping the source tears the million-deep tree down.
      src.reset();
    });
  }
}

}  // namespace
}  // namespace morvane::syntax
