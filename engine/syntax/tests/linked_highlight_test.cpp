// Linked nodes (finding by number and range, siblings, leaves) and highlighting tags.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "morvane/syntax/highlight.hpp"
#include "morvane/syntax/linked.hpp"
#include "morvane/syntax/parser.hpp"
#include "morvane/syntax/source.hpp"
#include "small_stack.hpp"

namespace morvane::syntax {
namespace {

using testing::on_small_stack;

TEST(LinkedNode, FindingTheDeepestNodeOfALongChainAndDroppingIt) {
  std::string text = "#a";
  for (int i = 0; i < 200'000; ++i) text += ".b";
  const Source src(FileId::from_raw(9), text);
  const SyntaxNode* deepest = &src.root();
  std::size_t depth = 0;
  while (!deepest->children().empty()) {
    const auto kids = deepest->children();
    deepest = &*std::max_element(kids.begin(), kids.end(),
                                 [](const auto& a, const auto& b) { return a.len() < b.len(); });
    ++depth;
  }
  ASSERT_GT(depth, 200'000u);
  bool found = false;
  on_small_stack([&] {
    const auto node = src.find(deepest->span());
    found = node.has_value() && &node->get() == deepest && node->offset() == 1 &&
            node->parent() != nullptr;
    // The first leaf is the hash; the climb back to it passes every ancestor.
    found = found && node->prev_leaf() && node->prev_leaf()->kind() == SyntaxKind::Hash;
  });
  EXPECT_TRUE(found);
}

TEST(LinkedNode, FindingAndNeighbours) {
  const Source src(FileId::from_raw(9), "a *b* #f(x)");
  const LinkedNode root(src.root());
  EXPECT_EQ(root.find_number(src.root().span().number())->offset(), 0u);
  EXPECT_EQ(root.find_range(0, src.text().size())->kind(), SyntaxKind::Markup);
  const auto strong = root.find_range(2, 5);
  ASSERT_TRUE(strong.has_value());
  EXPECT_EQ(strong->kind(), SyntaxKind::Strong);
  EXPECT_EQ(root.find_range(0, 4), std::nullopt);  // spans two siblings
  // Every node is found again by its own number.
  std::vector<LinkedNode> stack{root};
  while (!stack.empty()) {
    const LinkedNode n = stack.back();
    stack.pop_back();
    const auto found = root.find_number(n.get().span().number());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->offset(), n.offset());
    EXPECT_EQ(&found->get(), &n.get());
    for (const auto& c : n.children()) stack.push_back(c);
  }
  EXPECT_EQ(strong->next_sibling_kind(), SyntaxKind::Hash);  // the space is skipped
  EXPECT_EQ(strong->prev_sibling()->kind(), SyntaxKind::Text);
  EXPECT_EQ(root.next_sibling(), std::nullopt);
  EXPECT_EQ(strong->leftmost_leaf()->kind(), SyntaxKind::Star);
  const auto last = root.rightmost_leaf();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->kind(), SyntaxKind::RightParen);
  EXPECT_EQ(last->next_leaf(), std::nullopt);
  EXPECT_EQ(last->prev_leaf()->kind(), SyntaxKind::Ident);
  EXPECT_EQ(strong->next_leaf()->kind(), SyntaxKind::Hash);
  // An error node is no leaf.
  const SyntaxNode err = parse("]");
  EXPECT_EQ(LinkedNode(err).leftmost_leaf(), std::nullopt);
}

// "text=tag" for every tagged node, in source order (inner nodes shown by kind).
std::string tags(const SyntaxNode& root) {
  std::string out;
  Highlighter remembering;
  std::vector<LinkedNode> stack{LinkedNode(root)};
  while (!stack.empty()) {
    const LinkedNode n = stack.back();
    stack.pop_back();
    const auto tag = highlight(n);
    EXPECT_EQ(remembering(n), tag) << n.get().full_text().view();
    if (tag) {
      if (!out.empty()) out += ' ';
      out += n.get().children().empty() ? std::string(n.get().full_text().view())
                                        : std::string(identifier(n.kind()));
      static constexpr std::string_view kNames[] = {
          "comment", "punct",   "escape", "strong",   "emph",      "link",   "raw",       "label",
          "ref",     "heading", "marker", "term",     "mathdelim", "mathop", "mathpunct", "keyword",
          "op",      "number",  "string", "function", "interp",    "error"};
      out += '=';
      out += kNames[static_cast<std::size_t>(*tag)];
    }
    const auto kids = n.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

TEST(Highlight, Tags) {
  const struct {
    std::string_view text, tags;
  } cases[] = {
      {"#f(x)", "#=function f=function (=punct )=punct"},
      {"#f (x)", "#=interp f=interp"},
      {"#x.at(0)", "#=interp x=interp .=punct at=function (=punct 0=number )=punct"},
      {"#x.y", "#=interp x=interp .=punct y=interp"},
      {"#{x.y.z(1)}",
       "#=punct {=punct .=punct .=punct z=function (=punct 1=number )=punct }=punct"},
      {"#{x.y.z}", "#=punct {=punct .=punct .=punct }=punct"},
      {"#show heading: it => it", "#=keyword show=keyword heading=function :=punct =>=op"},
      {"#let x = 1", "#=keyword let=keyword ==op 1=number"},
      {"$alpha a/b x_1$", "$=mathdelim alpha=interp /=mathop _=mathop $=mathdelim"},
      // A lone letter before a group is text, so only named calls are functions.
      {"$f(x) a.b(x)$", "$=mathdelim a=interp .=punct b=function (=punct )=punct $=mathdelim"},
      {"$(a+b)/2 sin(x)$",
       "$=mathdelim (=mathpunct )=mathpunct /=mathop sin=function (=punct )=punct $=mathdelim"},
      {"*bold* #(2 * 3)", "Strong=strong #=punct (=punct 2=number *=op 3=number )=punct"},
      {"/ Term: description", "/=marker Markup=term :=punct"},
      {"#{ x // c\n}", "#=punct {=punct // c=comment }=punct"},
      {"]", "]=error"},
      {"= Head", "Heading=heading"},
      {"#\"s\" <l> @r", "#=string \"s\"=string <l>=label Ref=ref"},
  };
  for (const auto& c : cases) EXPECT_EQ(tags(parse(c.text)), c.tags) << c.text;
  EXPECT_EQ(scope_name(HighlightTag::Error), "invalid.morvane");
  EXPECT_EQ(scope_name(HighlightTag::ListTerm), "markup.list.term.morvane");
}

// What a node's kind and its parent's decide is what the node's own rules give; the
// rules that look at neighbours are left to those.
TEST(Highlight, KindAndParentDecideAsTheNodeWould) {
  const std::string_view texts[] = {
      "#f(x) #x.at(0) #{x.y.z(1)} #show heading: it => it\n#let x = (1, \"s\") // c\n",
      "$alpha a/b x_1 (a+b)/2 sin(x) f'$ *bold* _it_ #(2 * 3) \\ ~ -- <l> @r\n",
      "= Head\n/ Term: description\n- item\n+ enum\n`raw` https://x.org ]\n",
  };
  std::size_t decided = 0, left = 0;
  for (const std::string_view text : texts) {
    const SyntaxNode root = parse(text);
    std::vector<LinkedNode> todo{LinkedNode(root)};
    while (!todo.empty()) {
      const LinkedNode n = todo.back();
      todo.pop_back();
      for (const LinkedNode& c : n.children()) todo.push_back(c);
      const auto known = highlight_kind(n.kind(), n.parent_kind());
      if (!known) {
        ++left;
        continue;
      }
      ++decided;
      EXPECT_EQ(*known, highlight(n)) << text << " at " << n.offset();
    }
  }
  EXPECT_GT(decided, 100u);
  EXPECT_GT(left, 10u);  // identifiers, hashes and a term's markup
}

// Each link of a chain takes its answer from the one before the dot: highlighting the
// last link alone follows the chain once, not once per link climbed.
TEST(Highlight, TheLastLinkOfALongChainAlone) {
  // In a code block a link is plain, and finding that out follows the chain to its head.
  std::string text = "#{a";
  for (int i = 0; i < 100'000; ++i) text += ".b";
  text += "}";
  const Source src(FileId::from_raw(9), text);
  std::optional<HighlightTag> tag = HighlightTag::Error;
  on_small_stack([&] {
    for (auto at = LinkedNode(src.root()).rightmost_leaf(); at; at = at->prev_leaf()) {
      if (at->kind() == SyntaxKind::Ident) {
        tag = highlight(*at);
        break;
      }
    }
  });
  EXPECT_EQ(tag, std::nullopt);
}

// The whole tree at once tags every node as linked nodes do one by one, with the same
// places and parents, across the three modes, errors and long chains included.
TEST(Highlight, TheWholeTreeAsLinkedNodesTagIt) {
  std::string chain = "#a";
  for (int i = 0; i < 2'000; ++i) chain += ".b";
  chain += "(x) #{c";
  for (int i = 0; i < 2'000; ++i) chain += ".d";
  chain += "}\n";
  const struct {
    std::string_view text;
    int mode;  // 0 markup, 1 code, 2 math
  } cases[] = {
      {"#f(x) #x.at(0) #{x.y.z(1)} #show heading: it => it\n#let x = (1, \"s\") // c\n", 0},
      {"$alpha a/b x_1 (a+b)/2 sin(x) f'$ *bold* _it_ #(2 * 3) \\ ~ -- <l> @r\n", 0},
      {"= Head\n/ Term: description\n- item\n+ enum\n`raw` https://x.org ]\n", 0},
      {"#show: x => x.y\n#show raw.where(block: true): set text(1pt)\n#set f[a] <l>", 0},
      {"#{ let f(a, b: 2) = a.b.c; f[x] } #x.\n#(a.b).c #\"s\".len() #none #3pt", 0},
      {"#f(\n/* c */ x // e\n)[#let (a, ..b) = ]] $ #a.b $ #", 0},
      {"let x = a.b.c(1)\nshow heading: it => [*#it.body*]\nimport \"m\": a as b", 1},
      {"x.y(z) f_(a)^2 #f.g(1) sqrt(x) a.b.c", 2},
      {chain, 0},
      {"", 0},
  };
  const auto check = [](const SyntaxNode& root, std::string_view text) {
    const std::vector<TaggedNode> flat = highlight_tree(root);
    Highlighter linked;
    // Source order, with each node's place in it for its children's parent.
    std::vector<std::pair<LinkedNode, std::size_t>> todo{{LinkedNode(root), 0}};
    std::size_t i = 0;
    for (; !todo.empty(); ++i) {
      const auto [n, parent] = std::move(todo.back());
      todo.pop_back();
      ASSERT_LT(i, flat.size()) << text;
      const auto kids = n.children();
      EXPECT_EQ(flat[i].start, n.offset()) << text << " node " << i;
      EXPECT_EQ(flat[i].end, n.end()) << text << " node " << i;
      EXPECT_EQ(flat[i].parent, parent) << text << " node " << i;
      EXPECT_EQ(flat[i].inner, !kids.empty()) << text << " node " << i;
      EXPECT_EQ(flat[i].tag, i == 0 ? std::nullopt : linked(n)) << text << " node " << i;
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.emplace_back(*it, i);
    }
    EXPECT_EQ(i, flat.size()) << text;
  };
  for (const auto& c : cases) {
    check(c.mode == 1   ? parse_code(c.text)
          : c.mode == 2 ? parse_math(c.text)
                        : parse(c.text),
          c.text);
  }
  // Siblings skip a trivia node whole, children and all: no parse makes one, a tree built
  // by hand can.
  using K = SyntaxKind;
  const SyntaxNode odd = SyntaxNode::inner(
      K::Markup, {SyntaxNode::leaf(K::Hash, "#"),
                  SyntaxNode::inner(K::LineComment, {SyntaxNode::leaf(K::Ident, "x")}),
                  SyntaxNode::leaf(K::Ident, "f")});
  check(odd, "a trivia node with children");
  EXPECT_EQ(highlight_tree(odd).back().tag, HighlightTag::Interpolated);  // after the hash
}

// The leaves of one walk carry the stacks the tags of every node make: the cases above,
// and texts pieced together from fragments that put identifiers, hashes, chains, show
// rules and terms next to each other in every mode.
TEST(Highlight, LeavesOfOneWalkAsTheWholeTreeTagsThem) {
  const auto expected = [](const SyntaxNode& root) {
    const std::vector<TaggedNode> nodes = highlight_tree(root);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> leaves;
    std::vector<std::vector<HighlightTag>> stacks;
    std::vector<std::vector<HighlightTag>> stack_of(nodes.size());
    for (std::size_t i = 1; i < nodes.size(); ++i) {
      stack_of[i] = stack_of[nodes[i].parent];
      if (nodes[i].tag) stack_of[i].push_back(*nodes[i].tag);
      if (nodes[i].inner || nodes[i].start == nodes[i].end) continue;
      leaves.emplace_back(nodes[i].start, nodes[i].end);
      stacks.push_back(stack_of[i]);
    }
    return std::pair{leaves, stacks};
  };
  const auto check = [&](const SyntaxNode& root, std::string_view text) {
    const auto [leaves, stacks] = expected(root);
    const HighlightLeaves walked = highlight_leaves(root);
    ASSERT_EQ(walked.leaves.size(), leaves.size()) << text;
    std::uint64_t end = 0;  // a leaf starts where the one before ends
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      const HighlightLeaf& leaf = walked.leaves[i];
      const std::uint64_t start = end;
      end += leaf.length;
      EXPECT_EQ(std::pair(start, end), leaves[i]) << text << " leaf " << i;
      std::vector<HighlightTag> stack;
      for (std::uint32_t s = leaf.stack; s != 0; s = walked.stacks.at(s).under)
        stack.insert(stack.begin(), walked.stacks.at(s).tag);
      EXPECT_EQ(stack, stacks[i]) << text << " leaf " << i;
    }
  };
  const std::string_view fragments[] = {
      "#",      "x",    "f",   ".",    "(",      ")",       "[",     "]",      "{",
      "}",      ":",    " ",   "\n",   "$",      "#show ",  "#let ", "#set ",  "a.b",
      "it => ", "= ",   "/ ",  "- ",   "+ ",     "\"s\"",   "1",     "2pt",    "<l>",
      "@r",     "*",    "_",   "`r`",  "// c\n", "/* c */", ",",     "=",      "x_1",
      "sqrt(",  "none", "#(",  "#[",   "#{",     "heading", "..",    "\\",     "'",
      "^",      ";",    "if ", "for ", "in ",    "=>",      "&",     "#x.y.z",
  };
  std::uint64_t seed = 47;
  const auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>(seed >> 33);
  };
  std::vector<std::string> texts = {
      "",          "#",           "x", "#x", "#x.y(1)", "#show a.b: c", "/ t: d", "#show: x.y.z",
      "$x.y a.b$", "#{show: a.b}"};
  for (int i = 0; i < 400; ++i) {
    std::string text;
    const std::size_t count = 1 + next() % 40;
    for (std::size_t j = 0; j < count; ++j) text += fragments[next() % std::size(fragments)];
    texts.push_back(std::move(text));
  }
  for (const std::string& text : texts) {
    check(parse(text), text);
    check(parse_code(text), text);
    check(parse_math(text), text);
  }
  // A trivia node with children, which only a tree built by hand has, and leaves of kinds
  // that are otherwise inner.
  using K = SyntaxKind;
  check(SyntaxNode::inner(K::Markup,
                          {SyntaxNode::leaf(K::Hash, "#"),
                           SyntaxNode::inner(K::LineComment, {SyntaxNode::leaf(K::Ident, "x")}),
                           SyntaxNode::leaf(K::Ident, "f")}),
        "a trivia node with children");
  check(SyntaxNode::inner(K::Markup,
                          {SyntaxNode::leaf(K::Text, "a"), SyntaxNode::leaf(K::Space, " "),
                           SyntaxNode::leaf(K::Hash, "#"), SyntaxNode::leaf(K::Ident, "f"),
                           SyntaxNode::inner(K::LineComment, {SyntaxNode::leaf(K::Ident, "x")})}),
        "leaves before a trivia node with children");
  check(SyntaxNode::inner(K::TermItem,
                          {SyntaxNode::leaf(K::Markup, "t"), SyntaxNode::leaf(K::Colon, ":")}),
        "a markup leaf");
  check(SyntaxNode::inner(K::Markup,
                          {SyntaxNode::leaf(K::Hash, "#"),
                           SyntaxNode::inner(K::FieldAccess, {SyntaxNode::leaf(K::Markup, "t")})}),
        "a hash before a markup leaf");
  check(SyntaxNode::leaf(K::Ident, "x"), "a root without children");
}

}  // namespace
}  // namespace morvane::syntax
