#include "morvane/syntax/highlight.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

namespace morvane::syntax {
namespace {

using T = HighlightTag;
using K = SyntaxKind;

// The longest leaf a `HighlightLeaf` holds; a longer node is cut into leaves of this length.
constexpr std::uint64_t kMaxLeafLength = std::numeric_limits<std::uint32_t>::max();

constexpr std::array<std::string_view, 22> kScopes = {
    "comment.morvane",
    "punctuation.morvane",
    "constant.character.escape.morvane",
    "markup.bold.morvane",
    "markup.italic.morvane",
    "markup.underline.link.morvane",
    "markup.raw.morvane",
    "entity.name.label.morvane",
    "markup.other.reference.morvane",
    "markup.heading.morvane",
    "punctuation.definition.list.morvane",
    "markup.list.term.morvane",
    "punctuation.definition.math.morvane",
    "keyword.operator.math.morvane",
    "punctuation.math.morvane",
    "keyword.morvane",
    "keyword.operator.morvane",
    "constant.numeric.morvane",
    "string.quoted.double.morvane",
    "entity.name.function.morvane",
    "meta.interpolation.morvane",
    "invalid.morvane",
};

bool parent_is(const LinkedNode& n, SyntaxKind k) { return n.parent_kind() == k; }

// What an identifier's rules read off the outermost field access around it.
struct ChainTop {
  bool in_show_rule = false;
  bool after_hash = false;
};

ChainTop chain_top(const LinkedNode& node, HighlightMemo* memo) {
  std::vector<const SyntaxNode*> climbed;
  const LinkedNode* top = &node;
  while (top->parent() && top->parent()->kind() == K::FieldAccess) {
    top = top->parent();
    if (memo) {
      if (const auto it = memo->tops.find(&top->get()); it != memo->tops.end()) {
        const ChainTop known{it->second.first, it->second.second};
        for (const SyntaxNode* c : climbed) memo->tops.emplace(c, it->second);
        return known;
      }
      climbed.push_back(&top->get());
    }
  }
  ChainTop found;
  found.in_show_rule = parent_is(*top, K::ShowRule);
  const auto before = top->prev_leaf();
  found.after_hash = before && before->kind() == K::Hash;
  if (memo) {
    for (const SyntaxNode* c : climbed)
      memo->tops.emplace(c, std::pair{found.in_show_rule, found.after_hash});
  }
  return found;
}

// An identifier after a dot takes the answer of the one before the dot, so a chain is
// followed in a loop; the memo lets a walk over the whole tree answer each link once.
// One node alone still gets a memo of its own: each link climbs to the top of its chain,
// which without one costs the square of the chain's length.
std::optional<HighlightTag> highlight_ident(const LinkedNode& start, HighlightMemo* memo) {
  HighlightMemo own;
  if (!memo) memo = &own;
  std::vector<const SyntaxNode*> visited;
  std::optional<LinkedNode> hold;
  const LinkedNode* node = &start;
  std::optional<HighlightTag> answer;
  while (true) {
    if (memo) {
      if (const auto it = memo->idents.find(&node->get()); it != memo->idents.end()) {
        answer = it->second;
        break;
      }
      visited.push_back(&node->get());
    }
    const auto next = node->next_leaf();
    if (next && next->offset() == node->end()) {
      if (next->kind() == K::LeftBracket && parent_is(*next, K::ContentBlock)) {
        answer = T::Function;
        break;
      }
      if (next->kind() == K::LeftParen &&
          (parent_is(*next, K::MathArgs) || parent_is(*next, K::Args) ||
           parent_is(*next, K::Params))) {
        answer = T::Function;
        break;
      }
    }
    if (node->kind() == K::MathIdent) {
      answer = T::Interpolated;
      break;
    }
    const ChainTop top = chain_top(*node, memo);
    const auto prev = node->prev_leaf();
    if (top.in_show_rule &&
        ((next && next->kind() == K::Colon) || (prev && prev->kind() == K::Colon))) {
      answer = T::Function;
      break;
    }
    if (top.after_hash) {
      answer = T::Interpolated;
      break;
    }
    if (!prev || prev->kind() != K::Dot) break;
    auto target = prev->prev_leaf();
    if (!target || (target->kind() != K::Ident && target->kind() != K::MathIdent)) break;
    hold = std::move(target);
    node = &*hold;
  }
  if (memo) {
    for (const SyntaxNode* v : visited) memo->idents.emplace(v, answer);
  }
  return answer;
}

std::optional<HighlightTag> highlight_with(const LinkedNode& node, HighlightMemo* memo);
std::optional<std::optional<HighlightTag>> by_kind(SyntaxKind k, std::optional<SyntaxKind> parent);

// The kinds of expression a hash embeds in markup: after one of these the hash is part of
// the embedded code.
bool embeds_after_hash(SyntaxKind k) {
  switch (k) {
    case K::Ident:
    case K::None:
    case K::Auto:
    case K::Bool:
    case K::Int:
    case K::Float:
    case K::Numeric:
    case K::Str:
    case K::CodeBlock:
    case K::ContentBlock:
    case K::Parenthesized:
    case K::Array:
    case K::Dict:
    case K::FieldAccess:
    case K::FuncCall:
    case K::LetBinding:
    case K::SetRule:
    case K::ShowRule:
    case K::Contextual:
    case K::Conditional:
    case K::WhileLoop:
    case K::ForLoop:
    case K::ModuleImport:
    case K::ModuleInclude:
    case K::LoopBreak:
    case K::LoopContinue:
    case K::FuncReturn:
      return true;
    default:
      return false;
  }
}

std::optional<HighlightTag> highlight_hash(const LinkedNode& node, HighlightMemo* memo) {
  const auto sibling = node.next_sibling();
  if (!sibling || !embeds_after_hash(sibling->kind())) return std::nullopt;
  const auto leaf = sibling->leftmost_leaf();
  // The leftmost leaf of an expression is never a hash, so this goes one level deep.
  if (!leaf || leaf->kind() == K::Hash) return std::nullopt;
  return highlight_with(*leaf, memo);
}

}  // namespace

std::string_view scope_name(HighlightTag tag) { return kScopes[static_cast<std::size_t>(tag)]; }

std::optional<std::optional<HighlightTag>> highlight_kind(SyntaxKind kind,
                                                          std::optional<SyntaxKind> parent) {
  return by_kind(kind, parent);
}

std::optional<HighlightTag> highlight(const LinkedNode& node) {
  return highlight_with(node, nullptr);
}

std::optional<HighlightTag> Highlighter::operator()(const LinkedNode& node) {
  return highlight_with(node, &memo_);
}

namespace {

std::optional<std::optional<HighlightTag>> by_kind(SyntaxKind k, std::optional<SyntaxKind> parent) {
  using Known = std::optional<std::optional<HighlightTag>>;
  const Known none{std::optional<HighlightTag>()};
  if (is_keyword(k)) return T::Keyword;
  switch (k) {
    case K::Error:
      return T::Error;
    case K::Shebang:
    case K::LineComment:
    case K::BlockComment:
      return T::Comment;
    case K::Markup:
      if (parent == K::TermItem) return std::nullopt;  // a term if a colon follows
      return none;
    case K::Linebreak:
    case K::Escape:
    case K::Shorthand:
    case K::MathShorthand:
      return T::Escape;
    case K::Strong:
      return T::Strong;
    case K::Emph:
      return T::Emph;
    case K::Raw:
      return T::Raw;
    case K::Link:
      return T::Link;
    case K::Label:
      return T::Label;
    case K::Ref:
      return T::Ref;
    case K::Heading:
      return T::Heading;
    case K::ListMarker:
    case K::EnumMarker:
    case K::TermMarker:
      return T::ListMarker;
    case K::MathIdent:
    case K::Ident:
    case K::Hash:
      return std::nullopt;
    case K::MathAlignPoint:
    case K::MathPrimes:
    case K::Hat:
    case K::Root:
      return T::MathOperator;
    case K::LeftBrace:
    case K::RightBrace:
    case K::LeftBracket:
    case K::RightBracket:
    case K::Comma:
    case K::Semicolon:
    case K::Colon:
    case K::Dot:
      return T::Punctuation;
    case K::LeftParen:
    case K::RightParen:
      return parent == K::Math ? T::MathPunctuation : T::Punctuation;
    case K::Star:
      if (parent == K::Strong) return none;
      return T::Operator;
    case K::Underscore:
      if (parent == K::MathAttach) return T::MathOperator;
      return none;
    case K::Dollar:
      return T::MathDelimiter;
    case K::Plus:
    case K::Minus:
    case K::EqEq:
    case K::ExclEq:
    case K::Lt:
    case K::LtEq:
    case K::Gt:
    case K::GtEq:
    case K::PlusEq:
    case K::HyphEq:
    case K::StarEq:
    case K::SlashEq:
    case K::Dots:
    case K::Arrow:
      return T::Operator;
    case K::Slash:
      return parent == K::MathFrac ? T::MathOperator : T::Operator;
    case K::Eq:
      if (parent == K::Heading) return none;
      return T::Operator;
    case K::Bool:
      return T::Keyword;
    case K::Int:
    case K::Float:
    case K::Numeric:
      return T::Number;
    case K::Str:
      return T::String;
    default:
      return none;
  }
}

std::optional<HighlightTag> highlight_with(const LinkedNode& node, HighlightMemo* memo) {
  if (auto known = by_kind(node.kind(), node.parent_kind())) return *known;
  switch (node.kind()) {
    case K::Markup:
      if (node.next_sibling_kind() == K::Colon) return T::ListTerm;
      return std::nullopt;
    case K::MathIdent:
    case K::Ident:
      return highlight_ident(node, memo);
    case K::Hash:
      return highlight_hash(node, memo);
    default:
      return std::nullopt;
  }
}

}  // namespace

namespace {

using Index = std::uint32_t;
constexpr Index kNone = std::numeric_limits<Index>::max();

// A tree laid out in source order, where the neighbours the rules ask about are found by
// index: the leaf before a node is the last leaf listed before it, the leaf after it the
// first listed after its subtree, its next sibling the node right after its subtree
// while that is still inside the parent. Beside the listed nodes, a few bytes a node.
class FlatTree {
 public:
  explicit FlatTree(std::vector<TaggedNode>& nodes) : nodes_(nodes) {}

  // False when the tree has too many nodes for the indices, or a trivia node has
  // children: the linked siblings skip such a node whole, which the indices cannot tell.
  bool build(const SyntaxNode& root) {
    const std::uint64_t count = root.descendants();
    if (count >= kNone) return false;
    nodes_.reserve(count);
    after_.reserve(count);
    prev_leaf_.reserve(count);
    kinds_.reserve(count);
    leaf_.reserve(count);
    struct Frame {
      std::span<const SyntaxNode> kids;
      std::size_t next = 0;
      Index index = 0;
      std::uint64_t at = 0;
    };
    std::vector<Frame> frames;
    Index last_leaf = kNone;
    bool trivia_inner = false;
    // The node's end.
    const auto add = [&](const SyntaxNode& n, std::size_t parent, std::uint64_t start) {
      const auto i = static_cast<Index>(nodes_.size());
      const SyntaxKind kind = n.kind();
      const auto kids = n.children();
      const bool inner = !kids.empty();
      const std::uint64_t end = start + n.len();
      nodes_.push_back(TaggedNode{start, end, parent, std::nullopt, inner});
      after_.push_back(i + 1);
      prev_leaf_.push_back(last_leaf);
      kinds_.push_back(kind);
      const bool leaf = !inner && n.node().base().tag() == Node::Tag::Leaf && !is_trivia(kind);
      leaf_.push_back(leaf ? 1 : 0);
      if (leaf) last_leaf = i;
      if (inner) {
        trivia_inner |= is_trivia(kind);
        frames.push_back(Frame{kids, 0, i, start});
      }
      return end;
    };
    add(root, 0, 0);
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.next == f.kids.size()) {
        after_[f.index] = static_cast<Index>(nodes_.size());
        frames.pop_back();
        continue;
      }
      const SyntaxNode& child = f.kids[f.next++];
      const std::size_t at = frames.size() - 1;  // `f` moves when the child pushes a frame
      const std::uint64_t end = add(child, f.index, f.at);
      frames[at].at = end;
    }
    next_leaf_from_.assign(nodes_.size() + 1, kNone);
    for (std::size_t i = nodes_.size(); i-- > 0;)
      next_leaf_from_[i] = leaf_[i] != 0 ? static_cast<Index>(i) : next_leaf_from_[i + 1];
    return !trivia_inner && nodes_.size() == count;
  }

  std::size_t size() const { return nodes_.size(); }
  const TaggedNode& operator[](std::size_t i) const { return nodes_[i]; }
  SyntaxKind kind(std::size_t i) const { return kinds_[i]; }
  std::optional<SyntaxKind> parent_kind(std::size_t i) const {
    if (i == 0) return std::nullopt;
    return kinds_[nodes_[i].parent];
  }
  bool parent_is(std::size_t i, SyntaxKind k) const {
    return i != 0 && kinds_[nodes_[i].parent] == k;
  }
  std::size_t parent(std::size_t i) const { return nodes_[i].parent; }
  Index prev_leaf(std::size_t i) const { return prev_leaf_[i]; }
  Index next_leaf(std::size_t i) const { return next_leaf_from_[after_[i]]; }
  Index leftmost_leaf(std::size_t i) const {
    const Index first = next_leaf_from_[i];
    return first < after_[i] ? first : kNone;
  }
  // The nearest later sibling that is not trivia.
  Index next_sibling(std::size_t i) const {
    if (i == 0) return kNone;
    const Index end = after_[nodes_[i].parent];
    for (Index s = after_[i]; s < end; s = after_[s])
      if (!is_trivia(kinds_[s])) return s;
    return kNone;
  }

 private:
  std::vector<TaggedNode>& nodes_;
  std::vector<Index> after_;  // the first node past the subtree
  std::vector<Index> prev_leaf_;
  std::vector<SyntaxKind> kinds_;
  std::vector<std::uint8_t> leaf_;  // a leaf that is not trivia, as linked nodes count them
  std::vector<Index> next_leaf_from_;
};

// The rules of `highlight_with` over a flat tree, each identifier and chain answered once.
class FlatTagger {
 public:
  explicit FlatTagger(const FlatTree& tree)
      : t_(tree), idents_(tree.size(), kUnknown), tops_(tree.size(), kUnknown) {}

  std::optional<HighlightTag> tag(std::size_t i) {
    if (auto known = by_kind(t_.kind(i), t_.parent_kind(i))) return *known;
    switch (t_.kind(i)) {
      case K::Markup: {
        const Index s = t_.next_sibling(i);
        if (s != kNone && t_.kind(s) == K::Colon) return T::ListTerm;
        return std::nullopt;
      }
      case K::MathIdent:
      case K::Ident:
        return ident(i);
      case K::Hash:
        return hash(i);
      default:
        return std::nullopt;
    }
  }

 private:
  static constexpr std::uint8_t kUnknown = 0xFF;
  static constexpr std::uint8_t kNoTag = 0xFE;

  static std::uint8_t pack(std::optional<HighlightTag> t) {
    return t ? static_cast<std::uint8_t>(*t) : kNoTag;
  }
  static std::optional<HighlightTag> unpack(std::uint8_t v) {
    if (v == kNoTag) return std::nullopt;
    return static_cast<HighlightTag>(v);
  }

  ChainTop chain_top(std::size_t node) {
    climbed_.clear();
    std::size_t top = node;
    while (t_.parent_is(top, K::FieldAccess)) {
      top = t_.parent(top);
      if (tops_[top] != kUnknown) {
        for (const std::size_t c : climbed_) tops_[c] = tops_[top];
        return ChainTop{(tops_[top] & 1) != 0, (tops_[top] & 2) != 0};
      }
      climbed_.push_back(top);
    }
    ChainTop found;
    found.in_show_rule = t_.parent_is(top, K::ShowRule);
    const Index before = t_.prev_leaf(top);
    found.after_hash = before != kNone && t_.kind(before) == K::Hash;
    const auto packed =
        static_cast<std::uint8_t>((found.in_show_rule ? 1 : 0) | (found.after_hash ? 2 : 0));
    for (const std::size_t c : climbed_) tops_[c] = packed;
    return found;
  }

  std::optional<HighlightTag> ident(std::size_t start) {
    visited_.clear();
    std::size_t node = start;
    std::optional<HighlightTag> answer;
    while (true) {
      if (idents_[node] != kUnknown) {
        answer = unpack(idents_[node]);
        break;
      }
      visited_.push_back(node);
      const Index next = t_.next_leaf(node);
      if (next != kNone && t_[next].start == t_[node].end) {
        if (t_.kind(next) == K::LeftBracket && t_.parent_is(next, K::ContentBlock)) {
          answer = T::Function;
          break;
        }
        if (t_.kind(next) == K::LeftParen &&
            (t_.parent_is(next, K::MathArgs) || t_.parent_is(next, K::Args) ||
             t_.parent_is(next, K::Params))) {
          answer = T::Function;
          break;
        }
      }
      if (t_.kind(node) == K::MathIdent) {
        answer = T::Interpolated;
        break;
      }
      const ChainTop top = chain_top(node);
      const Index prev = t_.prev_leaf(node);
      if (top.in_show_rule && ((next != kNone && t_.kind(next) == K::Colon) ||
                               (prev != kNone && t_.kind(prev) == K::Colon))) {
        answer = T::Function;
        break;
      }
      if (top.after_hash) {
        answer = T::Interpolated;
        break;
      }
      if (prev == kNone || t_.kind(prev) != K::Dot) break;
      const Index target = t_.prev_leaf(prev);
      if (target == kNone || (t_.kind(target) != K::Ident && t_.kind(target) != K::MathIdent))
        break;
      node = target;
    }
    const std::uint8_t packed = pack(answer);
    for (const std::size_t v : visited_) idents_[v] = packed;
    return answer;
  }

  std::optional<HighlightTag> hash(std::size_t node) {
    const Index sibling = t_.next_sibling(node);
    if (sibling == kNone || !embeds_after_hash(t_.kind(sibling))) return std::nullopt;
    const Index leaf = t_.leftmost_leaf(sibling);
    // The leftmost leaf of an expression is never a hash, so this goes one level deep.
    if (leaf == kNone || t_.kind(leaf) == K::Hash) return std::nullopt;
    return tag(leaf);
  }

  const FlatTree& t_;
  std::vector<std::uint8_t> idents_;
  std::vector<std::uint8_t> tops_;
  std::vector<std::size_t> visited_;
  std::vector<std::size_t> climbed_;
};

}  // namespace

std::vector<TaggedNode> highlight_tree(const SyntaxNode& root) {
  std::vector<TaggedNode> out;
  {
    FlatTree flat(out);
    if (flat.build(root)) {
      FlatTagger tagger(flat);
      for (std::size_t i = 1; i < out.size(); ++i) out[i].tag = tagger.tag(i);
      return out;
    }
  }
  // Linked nodes instead, in the same order: each node's children pushed last first, so
  // they come off the stack in source order.
  out.clear();
  Highlighter tags;
  struct Todo {
    LinkedNode node;
    std::size_t parent = 0;
  };
  std::vector<Todo> todo{Todo{LinkedNode(root), 0}};
  while (!todo.empty()) {
    const Todo t = std::move(todo.back());
    todo.pop_back();
    const std::size_t i = out.size();
    const auto kids = t.node.children();
    out.push_back(TaggedNode{t.node.offset(), t.node.end(), t.parent,
                             i > 0 ? tags(t.node) : std::nullopt, !kids.empty()});
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.push_back(Todo{*it, i});
  }
  return out;
}

namespace {

// The stacks of one walk, each made once: a text repeats few stacks many times, so a
// stack is found by its innermost tag and the stack under it in an open-addressed table.
class StackTable {
 public:
  explicit StackTable(std::vector<HighlightStack>& stacks) : stacks_(stacks) {}

  std::uint32_t push(std::uint32_t under, HighlightTag tag) {
    const std::uint64_t key = key_of(under, tag);
    // The same few pushes come again and again: the last stack of each small hash first.
    Slot& recent = recent_[(key ^ (key >> 9)) % recent_.size()];
    if (recent.id != 0 && recent.key == key) return recent.id;
    recent = Slot{key, find(key, under, tag)};
    return recent.id;
  }

 private:
  std::uint32_t find(std::uint64_t key, std::uint32_t under, HighlightTag tag) {
    if (stacks_.size() * 2 >= slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = spread(key) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.id == 0) {
        slot = Slot{key, static_cast<std::uint32_t>(stacks_.size())};
        stacks_.push_back(HighlightStack{under, tag});
        return slot.id;
      }
      if (slot.key == key) return slot.id;
    }
  }

  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t id = 0;  // zero when empty: stack 0 is never pushed
  };
  static std::uint64_t key_of(std::uint32_t under, HighlightTag tag) {
    return (std::uint64_t{under} << 8) | static_cast<std::uint8_t>(tag);
  }
  static std::uint64_t spread(std::uint64_t key) {
    key *= 0x9E3779B97F4A7C15ULL;
    return key ^ (key >> 32);
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.id == 0) continue;
      std::size_t at = spread(s.key) & mask;
      while (slots_[at].id != 0) at = (at + 1) & mask;
      slots_[at] = s;
    }
  }

  std::vector<HighlightStack>& stacks_;
  std::vector<Slot> slots_;
  std::array<Slot, 64> recent_{};
};

// The rules of `FlatTagger` in one pass over the tree in source order. Every rule looks
// at the node's ancestors, its later siblings or the leaves just before it, which a walk
// has at hand, except two: an identifier waits for the leaf after it, and a hash for the
// identifier it embeds. Their leaves are written at once and their stacks filled in when
// the answer comes, which is never more than one leaf later for each.
class LeafWalk {
 public:
  explicit LeafWalk(HighlightLeaves& out) : out_(out), stacks_(out.stacks) {}

  // False when the tree has a node the rules over a flat tree do not expect: a trivia
  // node with children, or an identifier or a hash that has some.
  bool run(const SyntaxNode& root) {
    const auto kids = root.children();
    if (kids.empty()) return true;
    frames_.push_back(Frame{kids, 0, 0, 0, root.kind(), false, kUnknown});
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      if (f.next == f.kids.size()) {
        frames_.pop_back();
        continue;
      }
      const std::size_t at = f.next++;
      const SyntaxNode& node = f.kids[at];
      const std::uint64_t start = f.at;
      const std::uint64_t end = start + node.len();
      f.at = end;
      if (!visit(node, at, start, end) || too_long_) return false;
    }
    if (ident_) resolve_ident(nullptr);
    return !hash_;
  }

 private:
  static constexpr std::uint8_t kUnknown = 0xFF;
  static constexpr std::uint8_t kNoTag = 0xFE;
  static constexpr std::size_t kUnwritten = std::numeric_limits<std::size_t>::max();

  struct Frame {
    std::span<const SyntaxNode> kids;
    std::size_t next = 0;
    std::uint64_t at = 0;  // where the next child starts
    std::uint32_t stack = 0;
    SyntaxKind kind{};
    bool after_hash = false;      // the leaf before the node is a hash
    std::uint8_t top = kUnknown;  // what a chain of field accesses finds at this one
  };
  // A leaf that is not trivia, as linked nodes count them.
  struct Seen {
    SyntaxKind kind{};
    std::uint8_t answer = kNoTag;  // an identifier's, once known
  };
  // An identifier waiting for the leaf after it.
  struct Ident {
    std::size_t leaf = kUnwritten;  // in the output
    std::uint32_t parent_stack = 0;
    std::uint64_t end = 0;
    bool math = false;
    bool show_rule = false;   // the top of its chain is in a show rule
    bool after_hash = false;  // and right after a hash
    bool after_colon = false;
    std::uint8_t otherwise = kNoTag;  // the identifier before a dot before it answers
  };
  // A hash waiting for the identifier it embeds.
  struct Hash {
    std::size_t leaf = kUnwritten;
    std::uint32_t parent_stack = 0;
    const SyntaxNode* ident = nullptr;
  };

  static std::uint8_t pack(std::optional<HighlightTag> t) {
    return t ? static_cast<std::uint8_t>(*t) : kNoTag;
  }
  static std::optional<HighlightTag> unpack(std::uint8_t v) {
    if (v == kNoTag) return std::nullopt;
    return static_cast<HighlightTag>(v);
  }

  std::uint32_t stack_of(std::uint32_t under, std::optional<HighlightTag> tag) {
    return tag ? stacks_.push(under, *tag) : under;
  }
  std::size_t write(std::uint64_t start, std::uint64_t end, std::uint32_t stack) {
    if (start >= end) return kUnwritten;
    if (end - start > kMaxLeafLength) {
      too_long_ = true;
      return kUnwritten;
    }
    out_.leaves.push_back(HighlightLeaf{static_cast<std::uint32_t>(end - start), stack});
    return out_.leaves.size() - 1;
  }
  void fill(std::size_t leaf, std::uint32_t parent_stack, std::optional<HighlightTag> tag) {
    if (leaf != kUnwritten) out_.leaves[leaf].stack = stack_of(parent_stack, tag);
  }

  // The nearest later sibling of child `at` of the innermost frame that is not trivia.
  const SyntaxNode* next_sibling(std::size_t at) const {
    const auto kids = frames_.back().kids;
    for (std::size_t s = at + 1; s < kids.size(); ++s)
      if (!is_trivia(kids[s].kind())) return &kids[s];
    return nullptr;
  }

  static bool is_rule_leaf(const SyntaxNode& n) {
    return n.children().empty() && n.node().base().tag() == Node::Tag::Leaf && !is_trivia(n.kind());
  }

  // The first leaf of `node`'s subtree that is not trivia, with its parent's kind. Only
  // nodes before the next such leaf are visited, so the searches of a walk's hashes
  // together visit each node at most once.
  std::optional<std::pair<const SyntaxNode*, SyntaxKind>> leftmost_leaf(const SyntaxNode& node,
                                                                        SyntaxKind node_parent) {
    if (node.children().empty()) {
      if (is_rule_leaf(node)) return std::pair{&node, node_parent};
      return std::nullopt;
    }
    search_.clear();
    search_.push_back(Search{node.children(), 0, node.kind()});
    while (!search_.empty()) {
      Search& top = search_.back();
      if (top.next == top.kids.size()) {
        search_.pop_back();
        continue;
      }
      const SyntaxNode& c = top.kids[top.next++];
      const auto kids = c.children();
      if (!kids.empty()) {
        search_.push_back(Search{kids, 0, c.kind()});  // `top` moves
        continue;
      }
      if (is_rule_leaf(c)) return std::pair{&c, search_.back().kind};
    }
    return std::nullopt;
  }

  // What the chain of field accesses around an identifier, a child of the innermost
  // frame, finds at its top.
  ChainTop chain_top() {
    std::size_t f = frames_.size() - 1;
    if (frames_[f].kind != K::FieldAccess)
      return ChainTop{frames_[f].kind == K::ShowRule, seen_count_ > 0 && seen_[0].kind == K::Hash};
    climbed_.clear();
    std::uint8_t packed = kUnknown;
    while (true) {
      if (frames_[f].top != kUnknown) {
        packed = frames_[f].top;
        break;
      }
      climbed_.push_back(f);
      if (f > 0 && frames_[f - 1].kind == K::FieldAccess) {
        --f;
        continue;
      }
      const bool show = f > 0 && frames_[f - 1].kind == K::ShowRule;
      packed = static_cast<std::uint8_t>((show ? 1 : 0) | (frames_[f].after_hash ? 2 : 0));
      break;
    }
    for (const std::size_t c : climbed_) frames_[c].top = packed;
    return ChainTop{(packed & 1) != 0, (packed & 2) != 0};
  }

  // The waiting identifier's answer, now that the leaf after it (or none) is known.
  void resolve_ident(const SyntaxNode* next, SyntaxKind next_parent = SyntaxKind::End,
                     std::uint64_t next_start = 0) {
    const Ident& w = *ident_;
    std::optional<HighlightTag> answer;
    const bool touching = next != nullptr && next_start == w.end;
    if (touching && next->kind() == K::LeftBracket && next_parent == K::ContentBlock)
      answer = T::Function;
    else if (touching && next->kind() == K::LeftParen &&
             (next_parent == K::MathArgs || next_parent == K::Args || next_parent == K::Params))
      answer = T::Function;
    else if (w.math)
      answer = T::Interpolated;
    else if (w.show_rule && ((next != nullptr && next->kind() == K::Colon) || w.after_colon))
      answer = T::Function;
    else if (w.after_hash)
      answer = T::Interpolated;
    else
      answer = unpack(w.otherwise);
    seen_[0].answer = pack(answer);
    fill(w.leaf, w.parent_stack, answer);
    if (hash_ && hash_->ident == waiting_node_) {
      fill(hash_->leaf, hash_->parent_stack, answer);
      hash_.reset();
    }
    ident_.reset();
  }

  bool visit(const SyntaxNode& node, std::size_t at, std::uint64_t start, std::uint64_t end) {
    const SyntaxKind kind = node.kind();
    const auto kids = node.children();
    const bool inner = !kids.empty();
    if (inner && is_trivia(kind)) return false;
    const bool leaf = !inner && node.node().base().tag() == Node::Tag::Leaf && !is_trivia(kind);
    const Frame& parent = frames_.back();
    const SyntaxKind parent_kind = parent.kind;
    const std::uint32_t parent_stack = parent.stack;
    if (leaf) {
      if (ident_) resolve_ident(&node, parent_kind, start);
      // The hash's identifier is the leaf after it; one that is not is a tree of a shape
      // the flat rules do not know.
      if (hash_ && hash_->ident != &node) return false;
    }
    std::optional<HighlightTag> tag;
    bool waits = false;
    if (auto known = by_kind(kind, parent_kind)) {
      tag = *known;
    } else if (kind == K::Markup) {
      const SyntaxNode* s = next_sibling(at);
      if (s != nullptr && s->kind() == K::Colon) tag = T::ListTerm;
    } else if (kind == K::Ident || kind == K::MathIdent) {
      if (!leaf) return false;
      const ChainTop top = chain_top();
      Ident w;
      w.parent_stack = parent_stack;
      w.end = end;
      w.math = kind == K::MathIdent;
      w.show_rule = top.in_show_rule;
      w.after_hash = top.after_hash;
      w.after_colon = seen_count_ > 0 && seen_[0].kind == K::Colon;
      if (seen_count_ > 1 && seen_[0].kind == K::Dot &&
          (seen_[1].kind == K::Ident || seen_[1].kind == K::MathIdent))
        w.otherwise = seen_[1].answer;
      ident_ = w;
      waiting_node_ = &node;
      waits = true;
    } else if (kind == K::Hash) {
      if (!leaf) return false;
      const SyntaxNode* s = next_sibling(at);
      if (s != nullptr && embeds_after_hash(s->kind())) {
        if (const auto lm = leftmost_leaf(*s, parent_kind); lm && lm->first->kind() != K::Hash) {
          const SyntaxKind lk = lm->first->kind();
          if (lk == K::Ident || lk == K::MathIdent) {
            hash_ = Hash{kUnwritten, parent_stack, lm->first};
            waits = true;
          } else if (auto known_leaf = by_kind(lk, lm->second)) {
            tag = *known_leaf;
          } else {
            return false;  // a leaf of a kind that is otherwise inner
          }
        }
      }
    }
    const std::uint32_t stack = waits ? parent_stack : stack_of(parent_stack, tag);
    if (inner) {
      const bool after_hash = seen_count_ > 0 && seen_[0].kind == K::Hash;
      frames_.push_back(Frame{kids, 0, start, stack, kind, after_hash, kUnknown});
    } else {
      const std::size_t written = write(start, end, stack);
      if (waits && kind == K::Hash)
        hash_->leaf = written;
      else if (waits)
        ident_->leaf = written;
    }
    if (leaf) {
      seen_[1] = seen_[0];
      seen_[0] = Seen{kind, pack(tag)};
      ++seen_count_;
    }
    return true;
  }

  HighlightLeaves& out_;
  StackTable stacks_;
  std::vector<Frame> frames_;
  std::vector<std::size_t> climbed_;
  struct Search {
    std::span<const SyntaxNode> kids;
    std::size_t next = 0;
    SyntaxKind kind{};
  };
  std::vector<Search> search_;
  std::array<Seen, 2> seen_{};  // the last leaf that is not trivia, then the one before
  std::size_t seen_count_ = 0;
  std::optional<Ident> ident_;
  const SyntaxNode* waiting_node_ = nullptr;
  std::optional<Hash> hash_;
  bool too_long_ = false;  // a leaf its own length cannot hold: left to the list of nodes
};

}  // namespace

HighlightLeaves highlight_leaves(const SyntaxNode& root) {
  {
    HighlightLeaves out;
    // At most a leaf a node: reserved, not touched, so a list grown by doubling copies
    // nothing and leaves no freed blocks behind.
    out.leaves.reserve(root.descendants());
    if (LeafWalk(out).run(root)) return out;
  }
  // A tree of a shape the walk does not know takes every node's tag instead.
  const std::vector<TaggedNode> nodes = highlight_tree(root);
  HighlightLeaves out;
  StackTable stacks(out.stacks);
  // A parent comes before its children, so its stack is known when theirs is made.
  std::vector<std::uint32_t> stack_of(nodes.size(), 0);
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const TaggedNode& n = nodes[i];
    std::uint32_t stack = stack_of[n.parent];
    if (n.tag) stack = stacks.push(stack, *n.tag);
    stack_of[i] = stack;
    if (n.inner) continue;
    for (std::uint64_t at = n.start; at < n.end;) {
      const std::uint64_t length = std::min<std::uint64_t>(n.end - at, kMaxLeafLength);
      out.leaves.push_back(HighlightLeaf{static_cast<std::uint32_t>(length), stack});
      at += length;
    }
  }
  return out;
}

}  // namespace morvane::syntax
