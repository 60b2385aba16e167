#pragma once
// The parse tree: nodes that live in a caller-owned arena, linked as a tree.
// Nodes and their texts are freed only with the arena; detaching a node keeps it there.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quarnel::markdown {

enum class NodeKind : std::uint8_t {
  // Blocks
  Document,
  FrontMatter,
  BlockQuote,
  List,
  Item,
  TaskItem,
  DescriptionList,
  DescriptionItem,
  DescriptionTerm,
  DescriptionDetails,
  CodeBlock,
  HtmlBlock,
  Paragraph,
  Heading,
  ThematicBreak,
  Table,
  TableRow,
  TableCell,
  FootnoteDefinition,
  Alert,
  NamedContainer,
  // Either block or inline
  Raw,
  // Inlines
  Text,
  SoftBreak,
  LineBreak,
  Code,
  Emphasis,
  Strong,
  Strikethrough,
  Highlight,
  Superscript,
  Subscript,
  Underline,
  Spoiler,
  WikiLink,
  Link,
  Image,
  FootnoteReference,
  HtmlInline,
  Math,
};

// Lines and columns count from 1, columns in bytes, the end inclusive; 0 means none.
struct SourcePos {
  std::uint32_t start_line = 0;
  std::uint32_t start_column = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_column = 0;
  friend bool operator==(const SourcePos&, const SourcePos&) = default;
};

enum class ListType : std::uint8_t { Bullet, Ordered };
enum class ListDelim : std::uint8_t { None, Period, Paren };
enum class Alignment : std::uint8_t { None, Left, Center, Right };
enum class AlertType : std::uint8_t { Note, Tip, Important, Warning, Caution };

struct ListData {
  ListType type;
  ListDelim delim;
  char bullet;  // '-', '+' or '*'; 0 for ordered lists
  bool tight;
  bool task_list;  // some item is a task item
  std::uint32_t start;
  // Parse-time layout of an item: where its marker stands and how far its content is
  // indented past the marker (kept for program-made lists as 0).
  std::uint32_t marker_offset;
  std::uint32_t padding;
};

struct CodeData {
  std::string_view info;
  std::uint32_t fence_length;
  bool fenced;
  char fence_char;
  std::uint8_t fence_offset;  // indentation of the opening fence, 0-3
};

struct HeadingData {
  std::uint8_t level;
  bool setext;
};

struct TableData {
  const Alignment* alignments;  // arena array of `columns` entries
  std::uint32_t columns;
  std::uint32_t rows;
};

// Kept in 24 bytes (the size of every node's data): pointers and 32-bit lengths.
struct LinkData {
  const char* url_data;
  const char* title_data;
  std::uint32_t url_size;
  std::uint32_t title_size;

  std::string_view url() const { return {url_data, url_size}; }
  std::string_view title() const { return {title_data, title_size}; }
  static LinkData of(std::string_view url, std::string_view title) {
    return {url.data(), title.data(), static_cast<std::uint32_t>(url.size()),
            static_cast<std::uint32_t>(title.size())};
  }
};

struct FootnoteDefinitionData {
  std::string_view label;
  std::uint32_t references;  // total references to this definition
  std::uint32_t number;      // order of first reference, 0 when unreferenced
};

struct FootnoteReferenceData {
  std::string_view label;
  std::uint32_t number;      // order of first reference of the label
  std::uint32_t occurrence;  // 1..n among the references of the label
};

struct AlertData {
  std::string_view title;
  AlertType type;
  bool has_title;
};

struct MathData {
  bool display;
  bool dollar;  // $...$ / $$...$$ rather than $`...`$
};

// What a tree pass read about an element that its syntax cannot carry (an attribute
// list, a box's collapsible and annotate flags, a code block's title), as id, classes and
// key/value pairs. Held by the arena like the node; the writers and the document tree read
// it instead of parsing marker texts.
struct AttrPair {
  std::string_view key;
  std::string_view value;
  friend bool operator==(const AttrPair&, const AttrPair&) = default;
};

struct Attributes {
  std::string_view id;  // empty: none
  std::span<const std::string_view> classes;
  std::span<const AttrPair> pairs;
  // Set when an attribute list gave the record (an empty list too), with where the list
  // stands; the other passes only add pairs.
  bool listed = false;
  SourcePos list_pos{};

  const AttrPair* pair(std::string_view key) const {
    for (const AttrPair& p : pairs)
      if (p.key == key) return &p;
    return nullptr;
  }
};

// A node's text: a view kept in 12 bytes (pointer and 32-bit length) so that a node fits
// in 104. Reads like a std::string_view.
struct [[gnu::packed]] Literal {
  const char* ptr = nullptr;
  std::uint32_t len = 0;

  Literal() = default;
  Literal(std::string_view s) : ptr(s.data()), len(static_cast<std::uint32_t>(s.size())) {}
  Literal(const char* s) : Literal(std::string_view(s)) {}
  operator std::string_view() const { return {ptr, len}; }
  std::string_view view() const { return {ptr, len}; }
  const char* data() const { return ptr; }
  std::size_t size() const { return len; }
  bool empty() const { return len == 0; }
  char back() const { return ptr[len - 1]; }
  char front() const { return ptr[0]; }
  std::string_view substr(std::size_t pos, std::size_t n = std::string_view::npos) const {
    return view().substr(pos, n);
  }
  friend bool operator==(const Literal& a, std::string_view b) { return a.view() == b; }
};

// One node. `literal` holds the text of text, code, HTML, raw, math, front matter and code
// blocks, and the name of a named container.
struct Node {
  NodeKind kind = NodeKind::Document;
  // Parse-time flags (open block, last line blank); meaningless afterwards.
  std::uint8_t flags = 0;
  // Kind data of small kinds: task check character (0 none), HTML block type 1-7,
  // header flag of a table row, tight flag of a description item.
  std::uint8_t small = 0;
  std::uint8_t reserved_ = 0;
  Literal literal;
  Node* parent = nullptr;
  Node* prev = nullptr;
  Node* next = nullptr;
  Node* first = nullptr;
  Node* last = nullptr;
  SourcePos pos;
  const Attributes* attrs = nullptr;
  union {
    ListData list;
    CodeData code;
    HeadingData heading;
    TableData table;
    LinkData link;
    FootnoteDefinitionData footnote_def;
    FootnoteReferenceData footnote_ref;
    AlertData alert;
    MathData math;
    // Parse-time only: where the raw content of a leaf still waiting for its inlines came
    // from (after the heading data, which it must not overlap).
    struct {
      std::uint32_t reserved;  // the heading's data
      std::uint32_t first_line;
      const void* lines;
      std::uint32_t line_count;
    } pending_;
  };

  Node() : list{} {}
  static_assert(sizeof(LinkData) == 24 && sizeof(CodeData) == 24);
  static_assert(sizeof(Literal) == 12);

  bool is_block() const;
  bool is_inline() const;
  char task_check() const { return static_cast<char>(small); }
  int html_block_type() const { return small; }
  bool header_row() const { return small != 0; }
  bool description_tight() const { return small != 0; }
};

// Owns nodes and texts. Not thread-safe: one arena per render, build or check; arenas on
// different threads are independent.
class Arena {
 public:
  Arena();
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  Node* make(NodeKind kind, SourcePos pos = {}) {
    void* mem;
    if (free_) {
      mem = free_;
      free_ = free_->next;
    } else if (left_ >= sizeof(Node) &&
               reinterpret_cast<std::uintptr_t>(cur_) % alignof(Node) == 0) {
      // The common case of allocate(), inline: a parse makes a node per few bytes of text.
      mem = cur_;
      cur_ += sizeof(Node);
      left_ -= sizeof(Node);
      used_ += sizeof(Node);
    } else {
      mem = allocate(sizeof(Node), alignof(Node));
    }
    Node* n = new (mem) Node();
    n->kind = kind;
    n->pos = pos;
    return n;
  }
  // Hands back a detached node without children that nothing refers to any more; a later
  // make() reuses its memory. For the parser's own scratch nodes.
  void recycle(Node* node);
  // A copy of the text kept for the arena's life.
  std::string_view intern(std::string_view text);
  // A copy of the record, its texts and lists, kept for the arena's life.
  const Attributes* keep(const Attributes& record);
  template <class T>
  T* make_array(std::size_t n) {
    return static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
  }
  void* allocate(std::size_t size, std::size_t align);
  std::size_t bytes_used() const { return used_; }

 private:
  struct BlockFree {
    void operator()(std::byte* p) const;
  };
  using Block = std::unique_ptr<std::byte, BlockFree>;
  std::vector<Block> blocks_;
  std::byte* cur_ = nullptr;
  std::byte* end_ = nullptr;  // of the current block
  std::size_t left_ = 0;      // from cur_ to the end of the room mapped in so far
  std::size_t used_ = 0;
  std::size_t next_block_ = 0;
  Node* free_ = nullptr;
};

// Adds a key/value pair to the node's record (replacing a pair of that key), keeping
// what other passes set.
void set_pair(Arena& arena, Node* node, std::string_view key, std::string_view value);
// The value of the pair `key` of the node's record; none without one.
std::optional<std::string_view> pair_of(const Node* node, std::string_view key);

// Tree edits. All are O(1); none frees memory.
// Inline: the parser and every tree pass link nodes by the hundred thousand.
inline void detach(Node* node) {
  if (node->prev)
    node->prev->next = node->next;
  else if (node->parent)
    node->parent->first = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else if (node->parent)
    node->parent->last = node->prev;
  node->parent = node->prev = node->next = nullptr;
}

// append_child() of a node that is in no tree yet (a new one): there is nothing to detach.
inline void append_new_child(Node* parent, Node* child) {
  child->parent = parent;
  child->prev = parent->last;
  if (parent->last)
    parent->last->next = child;
  else
    parent->first = child;
  parent->last = child;
}

inline void append_child(Node* parent, Node* child) {
  detach(child);
  append_new_child(parent, child);
}

inline void prepend_child(Node* parent, Node* child) {
  detach(child);
  child->parent = parent;
  child->next = parent->first;
  if (parent->first)
    parent->first->prev = child;
  else
    parent->last = child;
  parent->first = child;
}

inline void insert_before(Node* sibling, Node* node) {
  detach(node);
  node->parent = sibling->parent;
  node->next = sibling;
  node->prev = sibling->prev;
  if (sibling->prev)
    sibling->prev->next = node;
  else if (sibling->parent)
    sibling->parent->first = node;
  sibling->prev = node;
}

inline void insert_after(Node* sibling, Node* node) {
  detach(node);
  node->parent = sibling->parent;
  node->prev = sibling;
  node->next = sibling->next;
  if (sibling->next)
    sibling->next->prev = node;
  else if (sibling->parent)
    sibling->parent->last = node;
  sibling->next = node;
}

// `replacement` takes `node`'s place; `node` is detached.
void replace(Node* node, Node* replacement);
// `wrapper` takes `node`'s place and `node` becomes its last child.
void wrap(Node* node, Node* wrapper);
// Moves every child of `from`, in order, to the end of `to`.
void move_children(Node* from, Node* to);

// Pre-order walk without recursion, bounded to the subtree of `root`.
// Returns the node after `node` in pre-order within `root`, or nullptr.
inline Node* next_preorder(const Node* root, Node* node) {
  if (node->first) return node->first;
  while (node != root) {
    if (node->next) return node->next;
    node = node->parent;
  }
  return nullptr;
}

// Enter/leave walk: yields each node twice (entering, then leaving), children between.
class Walker {
 public:
  explicit Walker(Node* root) : root_(root), cur_(root), entering_(true) {}
  // Advances; false once the root has been left. Inline: the writers step twice a node.
  bool next(Node*& node, bool& entering) {
    if (!started_) {
      started_ = true;
      node = cur_;
      entering = entering_ = true;
      return true;
    }
    if (entering_ && !skip_ && cur_->first) {
      cur_ = cur_->first;
      entering_ = true;
    } else if (entering_) {
      // A node without children (or whose children are skipped) is left right away.
      entering_ = false;
    } else if (cur_ == root_) {
      return false;
    } else if (cur_->next) {
      cur_ = cur_->next;
      entering_ = true;
    } else {
      cur_ = cur_->parent;
      entering_ = false;
    }
    skip_ = false;
    node = cur_;
    entering = entering_;
    return true;
  }

  // Skip the children of the node just entered: the next step leaves it.
  void skip_children() { skip_ = true; }

 private:
  Node* root_;
  Node* cur_;
  bool entering_;
  bool started_ = false;
  bool skip_ = false;
};

}  // namespace quarnel::markdown
