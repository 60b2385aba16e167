#pragma once
// The lossless syntax tree: every byte of a parsed text belongs to exactly one leaf or
// error node. Records are shared by reference count and changed by copy-on-write.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "morvane/syntax/kind.hpp"
#include "morvane/syntax/span.hpp"
#include "morvane/utils/hash.hpp"
#include "morvane/utils/shared_string.hpp"

namespace morvane::syntax {

using utils::SharedString;

struct Hint {
  SharedString message;
  std::optional<SubRange> range;
};

class InnerNode;
struct ErrorNode;
struct Warning;
struct WarningWrapper;
class SyntaxNode;

// A counted reference to an inner node's record. One pointer wide, and the record holds
// its children in the same allocation, so dense input pays one block per inner node.
class InnerRef {
 public:
  InnerRef() = default;
  explicit InnerRef(InnerNode* adopted) : p_(adopted) {}  // takes over one count
  InnerRef(const InnerRef& other) noexcept;
  InnerRef(InnerRef&& other) noexcept
      : p_(std::exchange(other.p_, nullptr)), extra_(std::exchange(other.extra_, 0)) {}
  InnerRef& operator=(const InnerRef& other) noexcept;
  InnerRef& operator=(InnerRef&& other) noexcept;
  ~InnerRef();
  InnerNode* get() const { return p_; }
  InnerNode* operator->() const { return p_; }
  InnerNode& operator*() const { return *p_; }
  long use_count() const;
  friend bool operator==(const InnerRef& a, const InnerRef& b) { return a.p_ == b.p_; }

 private:
  friend class SyntaxNode;
  // What a copy of `other` holds: the width, never the copies.
  static std::uint64_t copied_extra(const InnerRef& other);
  void drop_copies();

  InnerNode* p_ = nullptr;
  // Used under a record shared by equal subtrees only, in the room the representation
  // has anyway: the width the parent's numbering gave each descendant of the holder,
  // shifted left by one (0 while unnumbered), or, once the children were asked for, the
  // address of the holder's copies of them with their spans, plus one.
  std::uint64_t extra_ = 0;
};

// A node's representation without its span.
struct Node {
  enum class Tag : std::uint8_t { Leaf = 0, Inner = 1, Error = 2, Warning = 3 };
  using Repr = std::variant<SharedString, InnerRef, std::shared_ptr<ErrorNode>,
                            std::shared_ptr<WarningWrapper>>;
  Node() = default;
  Node(SyntaxKind k, Repr r) : repr(std::move(r)), kind(k) {}
  // The kind lives in the padding after the representation's index, so a node with its
  // span takes 32 bytes: dense input holds one per byte.
  [[no_unique_address]] Repr repr;
  SyntaxKind kind = SyntaxKind::End;
  Tag tag() const { return static_cast<Tag>(repr.index()); }
  // Looks through warning wrappers to the innermost representation.
  const Node& base() const;
};

struct Unnumberable {
  std::string debug() const { return "Unnumberable"; }
  friend bool operator==(Unnumberable, Unnumberable) = default;
};

enum class Severity : std::uint8_t { Warning = 0, Error = 1 };

struct SyntaxDiagnostic {
  Severity severity;
  DiagSpan span;
  SharedString message;
  std::vector<Spanned<SharedString, DiagSpan>> hints;
};

struct Diagnostics {
  std::vector<SyntaxDiagnostic> errors;
  std::vector<SyntaxDiagnostic> warnings;
};

// Maps offsets of a synthesized text back to another text: sorted (from, to) pairs.
struct SpanMapper {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  std::uint64_t len = 0;
};

class SyntaxNode {
 public:
  SyntaxNode() = default;  // a leaf of kind End, empty text, detached span
  static SyntaxNode leaf(SyntaxKind kind, SharedString text);
  static SyntaxNode inner(SyntaxKind kind, std::vector<SyntaxNode> children);
  // The same, moving the children out of a range that stays behind (the parser's list).
  static SyntaxNode inner_from(SyntaxKind kind, std::span<SyntaxNode> moved_from);
  static SyntaxNode error(SharedString message, SharedString text);

  SyntaxKind kind() const { return node_.kind; }
  Span span() const { return span_; }
  const Node& node() const { return node_; }
  std::string_view leaf_text() const;
  // The same text as the string the node holds: a copy shares its buffer.
  SharedString leaf_string() const;
  std::uint64_t len() const;
  // Under a record shared by equal subtrees (see `share_spans`) the children's spans are
  // computed from this node's; the first call makes this node's copies of them.
  std::span<const SyntaxNode> children() const;
  // Whether the record is shared by equal subtrees, its children's spans computed.
  bool shares_spans() const;
  // Lets every node of this shape share one record from now on: an inner node of at most
  // three children that are leaves or empty and carry no diagnostics. A node kept this
  // way is made private again by the first write to it.
  void share_spans();
  // Where child `i` starts within this node; 0 for a node without children.
  std::uint64_t child_offset(std::size_t i) const;
  bool erroneous() const;
  bool warned() const;
  std::uint64_t descendants() const;
  // The upper end of the number interval (inner nodes only); 0 when never numbered
  // and for a numbered empty node below the root.
  std::uint64_t upper() const;
  const ErrorNode* error_node() const;  // through wrappers; null for other nodes
  // The warnings on this node itself (not on its descendants), the latest first.
  std::vector<const Warning*> own_warnings() const;
  SharedString full_text() const;

  // The calls below that can break a rule of the tree leave the node unchanged and say
  // why instead: the engine runs inside the desktop application and must never end it.
  void convert_to_error(SharedString message);
  // Fails on an error node: its message would be lost.
  std::expected<void, std::string> convert_to_kind(SyntaxKind kind);
  void expected(std::string_view thing);
  void unexpected();
  // Fail unless this node is an error or wears a warning.
  std::expected<void, std::string> hint(SharedString message);
  // Fail too when [start, end) is empty or not inside the node.
  std::expected<void, std::string> hint_at(std::uint64_t start, std::uint64_t end,
                                           SharedString message);
  void warn(SharedString message);
  std::expected<void, std::string> warn_at(std::uint64_t start, std::uint64_t end,
                                           SharedString message);

  Diagnostics errors_and_warnings() const;
  void synthesize(Span span);
  std::expected<void, std::string> synthesize_mapped(FileId id, const SpanMapper& mapper);
  // Pre-order, source order; for an inner node the visitor's answer decides whether
  // its children are visited.
  void traverse(const std::function<bool(const SyntaxNode&)>& visitor) const;
  // Numbers this node and its subtree within [low, high).
  std::expected<void, Unnumberable> numberize(FileId id, std::uint64_t low, std::uint64_t high);
  // Numbers only children [first, last) of this inner node and their subtrees, `stride`
  // numbers for each descendant from `low` on, as `numberize` numbers the children of a
  // node of that stride; this node's own span becomes `own` and its upper end `upper`,
  // and the other children keep theirs. The caller picks numbers that keep the order:
  // above all of the child before `first`, below the child at `last`.
  std::expected<void, Unnumberable> numberize_range(FileId id, Span own, std::uint64_t upper,
                                                    std::size_t first, std::size_t last,
                                                    std::uint64_t low, std::uint64_t stride);

  void hash(utils::StableHasher& h) const;

 private:
  // Every node `children` does not answer in place.
  std::span<const SyntaxNode> children_elsewhere() const;
  friend class InnerNode;
  static SyntaxNode empty_inner(SyntaxKind kind);
  InnerNode& inner_mut();  // through wrappers, made private
  void warn_with(std::optional<SubRange> range, SharedString message);
  std::expected<void, std::string> add_hint(Hint hint);
  // Gives a node under a shared record a private one holding its children's spans.
  void own_spans() {
    if (shares_spans()) own_spans_now();
  }
  void own_spans_now();
  // The width per descendant this node's numbering gave it under a shared record (0
  // while unnumbered).
  std::uint64_t shared_stride() const;
  // From that width: the spans of the children when `spans` is not null; returns the
  // upper number.
  std::uint64_t shared_layout(std::uint64_t outer, Span* spans) const;
  void set_shared_stride(std::uint64_t stride);
  static std::expected<void, Unnumberable> number_children(FileId id, InnerNode& parent,
                                                           std::size_t first, std::size_t last,
                                                           std::uint64_t cursor,
                                                           std::uint64_t stride);

  Node node_;
  Span span_;
};

// An inner node's counts and children. Its first warning, when it has one, lives in the
// record too, so an empty `**` costs one block, not a wrapper besides. A warning of fixed
// text is kept once for the whole process and named by number in the record's bits; any
// other takes a slot after the counts.
//
// The header is 24 bytes: the length and the number of descendants take 40 bits each and
// the upper end of the number interval 48 (span numbers have no more). A record whose
// counts do not fit, which no text that fits in memory gives, keeps them after the header.
class InnerNode {
 public:
  static constexpr std::uint64_t kNarrowMax = (std::uint64_t{1} << 40) - 1;

 private:
  mutable std::atomic<std::uint32_t> refs_{1};
  std::uint32_t count_ : 5 = 0;          // children stored in the record itself (at most 16)
  std::uint32_t external_ : 1 = 0;       // children in a vector instead
  std::uint32_t own_warning_ : 1 = 0;    // a slot for a warning follows the counts
  std::uint32_t kept_warning_ : 13 = 0;  // the number of a process-wide warning, 0 for none
  std::uint32_t wide_ : 1 = 0;           // the counts follow the header
  std::uint32_t spanless_ : 1 = 0;       // shared by equal subtrees: children's spans computed

 public:
  std::uint32_t erroneous : 1 = 0;  // the subtree holds an error
  std::uint32_t warned : 1 = 0;     // a descendant carries a warning

  std::uint64_t len() const { return wide_ ? wide()[0] : len_; }
  std::uint64_t descendants() const { return wide_ ? wide()[1] : descendants_; }
  std::uint64_t upper() const { return upper_low_ | (std::uint64_t{upper_high_} << 24); }
  // Span numbers have 48 bits; a greater value keeps its low 48.
  void set_upper(std::uint64_t upper) {
    upper_low_ = upper & 0xffffff;
    upper_high_ = (upper >> 24) & 0xffffff;
  }

  // Takes the children over; a large list keeps its own buffer. The counts must fit the
  // record: `wide` when either is above `kNarrowMax`.
  static InnerRef make(std::vector<SyntaxNode>&& children, std::shared_ptr<Warning> warning = {},
                       bool wide = false);
  static InnerRef make(std::span<SyntaxNode> moved_from, std::shared_ptr<Warning> warning = {},
                       bool wide = false);
  // The same node with a copy of its children (moved when `from` is their only holder)
  // and `warning` in its slot.
  static InnerRef rebuilt(InnerRef from, std::shared_ptr<Warning> warning);
  // Makes the record private to `ref` and `warning` its own, in place of any it had.
  static void give_warning(InnerRef& ref, Warning warning);

  std::span<SyntaxNode> children();
  std::span<const SyntaxNode> children() const;
  // Where child `i` (at most the number of children) starts within this node. A long
  // list keeps the offset of every 32nd child, so this reads at most 31 lengths.
  std::uint64_t child_offset(std::size_t i) const;
  // The child that holds `offset` (the last one starting at or before it), found the
  // same way.
  std::size_t child_at(std::uint64_t offset) const;
  const Warning* warning() const;
  // The slot for a warning that is not kept process-wide; null when the record has none.
  std::shared_ptr<Warning>* warning_slot();

  InnerNode(const InnerNode&) = delete;
  InnerNode& operator=(const InnerNode&) = delete;

 private:
  friend class InnerRef;
  friend class SyntaxNode;
  InnerNode() = default;
  // A record of `children` with its counts and flags computed from them.
  template <class Kids>
  static InnerRef counted(Kids&& children);
  ~InnerNode() = default;
  std::byte* tail() { return reinterpret_cast<std::byte*>(this) + sizeof(InnerNode); }
  const std::byte* tail() const {
    return reinterpret_cast<const std::byte*>(this) + sizeof(InnerNode);
  }
  std::size_t wide_bytes() const { return wide_ ? 2 * sizeof(std::uint64_t) : 0; }
  const std::uint64_t* wide() const { return reinterpret_cast<const std::uint64_t*>(tail()); }
  std::byte* slot_at() { return tail() + wide_bytes(); }
  std::byte* kids_at() { return slot_at() + (own_warning_ ? sizeof(std::shared_ptr<Warning>) : 0); }
  static InnerNode* allocate(bool external, std::size_t count, bool warning, bool wide);
  void set_counts(std::uint64_t len, std::uint64_t descendants);
  void copy_counts(const InnerNode& from);

  std::uint64_t len_ : 40 = 0;
  std::uint64_t upper_low_ : 24 = 0;
  std::uint64_t descendants_ : 40 = 1;
  std::uint64_t upper_high_ : 24 = 0;
  // Moves the children of a record nobody else holds into `out`, so that destroying
  // it afterwards is shallow; deep trees are torn down by a loop over `out`.
  void take_children(std::vector<SyntaxNode>& out);
  static void take_node_children(Node& n, std::vector<SyntaxNode>& out);
  static void destroy(InnerNode* n);
};

// Almost every node read is an inner record of its own with its children in place;
// evaluation asks for them at every operand, so they answer first, inline.
inline std::span<const SyntaxNode> SyntaxNode::children() const {
  if (const InnerRef* ref = std::get_if<InnerRef>(&node_.repr)) {
    InnerNode* own = ref->get();
    if (own != nullptr && !own->spanless_ && !own->external_)
      return {reinterpret_cast<const SyntaxNode*>(own->kids_at()), own->count_};
  }
  return children_elsewhere();
}

inline bool SyntaxNode::shares_spans() const {
  return node_.tag() == Node::Tag::Inner && std::get<1>(node_.repr)->spanless_;
}

// Equal error records (text, message and hints) are shared between nodes and copied on
// write, so dense errors cost one record each, not one per node.
struct ErrorNode {
  SharedString text;
  SharedString message;
  std::vector<Hint> hints;
};

// What a warning says, where inside its node, and its hints. Many nodes carrying the
// same warning share one record (copied on write).
struct Warning {
  std::optional<SubRange> range;
  SharedString message;
  std::vector<Hint> hints;
};

struct WarningWrapper {
  Node node;
  std::shared_ptr<Warning> warning;
};

// The numbers for each descendant that numbering gives a node of `d` descendants within
// `space` numbers: half the room is left free where it can be, so that the descendants
// use the first half only. 0 when the space is too small.
std::uint64_t numbering_stride(std::uint64_t space, std::uint64_t d);

// Turns hints into spanned messages: with a sub-range at `span`, without one detached.
std::vector<Spanned<SharedString, DiagSpan>> build_diagnostic_hints(Span span,
                                                                    const std::vector<Hint>& hints);

}  // namespace morvane::syntax
