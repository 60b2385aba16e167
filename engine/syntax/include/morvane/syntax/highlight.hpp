#pragma once
// Highlighting classes of the markup language, read off the syntax tree.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "morvane/syntax/linked.hpp"

namespace morvane::syntax {

enum class HighlightTag : std::uint8_t {
  Comment,
  Punctuation,
  Escape,
  Strong,
  Emph,
  Link,
  Raw,
  Label,
  Ref,
  Heading,
  ListMarker,
  ListTerm,
  MathDelimiter,
  MathOperator,
  MathPunctuation,
  Keyword,
  Operator,
  Number,
  String,
  Function,
  Interpolated,
  Error,
};

// The scope a theme styles the tag under, e.g. "comment.morvane".
std::string_view scope_name(HighlightTag tag);

// A node's tag when its kind and its parent's decide it (inside, nothing when it has none),
// or nothing when its neighbours must be looked at too, through `highlight`: a walk
// over a whole tree asks here first and makes linked nodes only where needed.
std::optional<std::optional<HighlightTag>> highlight_kind(SyntaxKind kind,
                                                          std::optional<SyntaxKind> parent);

// One node on its own. An identifier deep in a chain of field accesses costs time in
// the length of the chain; walk a whole tree with a `Highlighter` instead.
std::optional<HighlightTag> highlight(const LinkedNode& node);

// Answers already found for identifiers and field-access chains of one tree.
struct HighlightMemo {
  std::unordered_map<const SyntaxNode*, std::optional<HighlightTag>> idents;
  std::unordered_map<const SyntaxNode*, std::pair<bool, bool>>
      tops;  // in a show rule, after a hash
};

// `highlight` for many nodes of one tree (which must outlive it), remembering what the
// identifier rules found so a walk over the tree takes time linear in its size.
class Highlighter {
 public:
  std::optional<HighlightTag> operator()(const LinkedNode& node);

 private:
  HighlightMemo memo_;
};

// One node of a tree as a walk over the whole tree sees it: where it lies, its parent (by
// its place in the list), its tag and whether it has children.
struct TaggedNode {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::size_t parent = 0;  // the root's is its own
  std::optional<HighlightTag> tag;
  bool inner = false;
};

// Every node of the tree with its tag, in source order (a parent before its children),
// the root first and untagged: the tags a `Highlighter` gives, found without linking
// nodes, in time linear in the tree's size.
std::vector<TaggedNode> highlight_tree(const SyntaxNode& root);

// A stack of tags: its innermost tag on top of the stack `under`. Stack 0 is the empty one.
struct HighlightStack {
  std::uint32_t under = 0;
  HighlightTag tag{};
};

// A node without children, its length and the stack of its tagged ancestors' and its own
// tags. A leaf starts where the one before it ends, the first at the root's start: the
// leaves of a long text are many, and their list is read once, in order.
struct HighlightLeaf {
  std::uint32_t length = 0;
  std::uint32_t stack = 0;
};

struct HighlightLeaves {
  std::vector<HighlightStack> stacks{HighlightStack{}};  // each met once
  // In source order, none empty; a node longer than a length can be (4 GiB) is given as
  // several leaves of its stack.
  std::vector<HighlightLeaf> leaves;
};

// The leaves of the tree below the root with the tags `highlight_tree` gives, found in one
// walk over the tree that keeps nothing per node.
HighlightLeaves highlight_leaves(const SyntaxNode& root);

}  // namespace morvane::syntax
