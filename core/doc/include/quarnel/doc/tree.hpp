#pragma once
// The document tree: the core's own, format-neutral model of one document, built from the
// parse tree and read by the exports, the index, read-aloud and the change descriptions.
// Plain data: it owns all of its text and refers to nothing of the parse.
//
// The payload types of each block and inline kind are listed in the order of their kind
// numbers, so `kind.index()` is the kind's number.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarnel/extras/diagram.hpp"
#include "quarnel/extras/keys.hpp"
#include "quarnel/mdhtml/mdhtml.hpp"
#include "quarnel/structure/attrs.hpp"

namespace quarnel::doc {

// A source range: lines and columns from 1, columns in bytes, the end column that of the
// range's last byte. As wide as the parse's positions: every block and inline has one.
struct Pos {
  std::uint32_t start_line = 0;
  std::uint32_t start_column = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_column = 0;
  friend bool operator==(const Pos&, const Pos&) = default;
};

// A value held on the heap with value semantics, for a block that holds one block.
template <class T>
class Box {
 public:
  Box() : p_(std::make_unique<T>()) {}
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) : p_(std::make_unique<T>(*other.p_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) p_ = std::make_unique<T>(*other.p_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  friend bool operator==(const Box& a, const Box& b) { return *a.p_ == *b.p_; }

 private:
  // Never empty: a moved-from box is only assigned to or destroyed.
  std::unique_ptr<T> p_;
};

// A value that is usually absent, held on the heap so that its absence costs one pointer
// (the tree of a large document holds millions of blocks and inlines). Reads like
// std::optional.
template <class T>
class Rare {
 public:
  Rare() = default;
  Rare(std::nullopt_t) {}
  Rare(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Rare(std::optional<T> value) {
    if (value) p_ = std::make_unique<T>(std::move(*value));
  }
  Rare(const Rare& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  Rare(Rare&&) noexcept = default;
  Rare& operator=(const Rare& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  Rare& operator=(Rare&&) noexcept = default;
  ~Rare() = default;

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  void reset() { p_.reset(); }
  friend bool operator==(const Rare& a, const Rare& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a.p_ == *b.p_);
  }
  friend bool operator==(const Rare& a, std::nullopt_t) { return !a.has_value(); }

 private:
  std::unique_ptr<T> p_;
};

// An attribute list, held on the heap only when it is not empty. Reads as the list:
// `attrs->classes`, `attrs.get()`, or where an `attrs::Attrs` is expected.
class Attributes {
 public:
  Attributes() = default;
  Attributes(structure::attrs::Attrs list) {
    if (!list.empty()) p_ = std::move(list);
  }
  const structure::attrs::Attrs& get() const {
    static const structure::attrs::Attrs none;
    return p_ ? *p_ : none;
  }
  operator const structure::attrs::Attrs&() const { return get(); }
  const structure::attrs::Attrs& operator*() const { return get(); }
  const structure::attrs::Attrs* operator->() const { return &get(); }
  bool empty() const { return !p_; }
  friend bool operator==(const Attributes& a, const Attributes& b) { return a.get() == b.get(); }

 private:
  Rare<structure::attrs::Attrs> p_;
};

struct Block;
struct Inline;
using Blocks = std::vector<Block>;
using Inlines = std::vector<Inline>;

// Where a link leads.
struct LinkTarget {
  enum class Kind : std::uint8_t {
    Anchor,    // "#" and the id of a heading of this document; `text` is the id
    External,  // "http://", "https://" or "mailto:"; `text` is the URL
    Other,     // anything else; `text` is empty
  };
  Kind kind = Kind::Other;
  std::string text;
  friend bool operator==(const LinkTarget&, const LinkTarget&) = default;
};

// Payloads of the inline kinds.
namespace inl {
struct Text {
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};
struct SoftBreak {
  friend bool operator==(const SoftBreak&, const SoftBreak&) = default;
};
struct LineBreak {
  friend bool operator==(const LineBreak&, const LineBreak&) = default;
};
struct Code {
  std::string text;
  friend bool operator==(const Code&, const Code&) = default;
};
struct Math {
  std::string literal;
  bool display = false;
  bool dollar = false;
  friend bool operator==(const Math&, const Math&) = default;
};
struct Emphasis {
  Inlines children;
  friend bool operator==(const Emphasis&, const Emphasis&) = default;
};
struct Strong {
  Inlines children;
  friend bool operator==(const Strong&, const Strong&) = default;
};
struct Strikethrough {
  Inlines children;
  friend bool operator==(const Strikethrough&, const Strikethrough&) = default;
};
struct Link {
  LinkTarget target;
  std::string url;
  std::string title;
  Inlines children;
  Attributes attrs;
  friend bool operator==(const Link&, const Link&) = default;
};
struct Image {
  std::string url;
  std::string title;
  std::string alt;  // the description as plain text
  Inlines children;
  Attributes attrs;
  friend bool operator==(const Image&, const Image&) = default;
};
struct FootnoteRef {
  std::string name;
  std::uint32_t number = 0;      // the footnote's number in the document
  std::uint32_t occurrence = 0;  // which reference to it this is, from 1
  friend bool operator==(const FootnoteRef&, const FootnoteRef&) = default;
};
struct Html {
  std::string text;
  friend bool operator==(const Html&, const Html&) = default;
};
struct Icon {
  std::string name;
  std::string svg;
  friend bool operator==(const Icon&, const Icon&) = default;
};
struct Keys {
  std::vector<extras::Key> keys;
  friend bool operator==(const Keys&, const Keys&) = default;
};
struct Annotation {
  std::uint64_t number = 0;
  friend bool operator==(const Annotation&, const Annotation&) = default;
};
// Content whose own formatting the model does not keep (highlight, superscript, wiki
// links and the like).
struct Span {
  Inlines children;
  friend bool operator==(const Span&, const Span&) = default;
};
}  // namespace inl

// Links, images and icons are held on the heap: their payloads are several times the size
// of the others', and every text inline would be as large as the largest.
using InlineKind =
    std::variant<inl::Text, inl::SoftBreak, inl::LineBreak, inl::Code, inl::Math, inl::Emphasis,
                 inl::Strong, inl::Strikethrough, Box<inl::Link>, Box<inl::Image>, inl::FootnoteRef,
                 inl::Html, Box<inl::Icon>, inl::Keys, inl::Annotation, inl::Span>;

// The payload of a kind, whether held in place or boxed: a visitor of `kind` reads
// `const auto& k = payload(held);`.
template <class T>
const T& payload(const T& kind) {
  return kind;
}
template <class T>
const T& payload(const Box<T>& kind) {
  return *kind;
}

struct Inline {
  InlineKind kind;
  Pos pos;
  friend bool operator==(const Inline&, const Inline&) = default;
};

enum class Task : std::uint8_t { Open = 0, Done = 1, None = 2 };

// One list item or one note of an annotated block.
struct Item {
  Blocks blocks;
  Pos pos;
  Task task = Task::None;
  friend bool operator==(const Item&, const Item&) = default;
};

struct Definition {
  Blocks blocks;
  Pos pos;
  bool tight = false;
  friend bool operator==(const Definition&, const Definition&) = default;
};

// One term with its definitions; `term` is empty and `term_pos` absent for an entry
// written without a term.
struct DefinitionItem {
  Inlines term;
  std::optional<Pos> term_pos;
  std::vector<Definition> definitions;
  Pos pos;
  friend bool operator==(const DefinitionItem&, const DefinitionItem&) = default;
};

struct Tab {
  Inlines label;  // empty when the tab has no label paragraph
  Blocks blocks;  // the content without the label
  Pos label_pos;  // the label paragraph, or the tab itself without one
  Pos pos;
  bool selected = false;
  friend bool operator==(const Tab&, const Tab&) = default;
};

struct Cell {
  Inlines inlines;
  Pos pos;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Row {
  std::vector<Cell> cells;
  Pos pos;
  bool header = false;
  friend bool operator==(const Row&, const Row&) = default;
};

enum class Align : std::uint8_t { None = 0, Left = 1, Center = 2, Right = 3 };
enum class AlertType : std::uint8_t { Note = 0, Tip = 1, Important = 2, Warning = 3, Caution = 4 };
enum class Open : std::uint8_t { Closed = 0, Open = 1, NotCollapsible = 2 };
// How a Markdown-in-HTML container lays out its content: Plain, Grid or Cards.
using Layout = mdhtml::Layout;

// An annotated block with its numbered notes: note n is item n, from 1.
struct Notes {
  Box<Block> code;  // a code block whose code carries markers, or marked text
  std::vector<Item> items;
  Pos pos;  // of the note list
  bool tight = false;

  // The code block with every annotation marker written as "(n)"; any other block as it is.
  Block shown() const;
  friend bool operator==(const Notes&, const Notes&) = default;
};

// Payloads of the block kinds.
namespace block {
struct Paragraph {
  Inlines inlines;
  friend bool operator==(const Paragraph&, const Paragraph&) = default;
};
struct Heading {
  std::string id;  // the outline's anchor id; empty when it has none
  Inlines inlines;
  std::uint8_t level = 1;
  friend bool operator==(const Heading&, const Heading&) = default;
};
struct Code {
  std::string lang;  // first word of the info string
  std::string info;  // without the title
  std::string code;
  std::optional<std::string> title;
  Rare<extras::PreparedDiagram> diagram;
  bool fenced = false;
  friend bool operator==(const Code&, const Code&) = default;
};
struct Quote {
  Blocks blocks;
  friend bool operator==(const Quote&, const Quote&) = default;
};
struct Admonition {
  AlertType alert = AlertType::Note;
  std::string title;  // as written, or the type's default title
  std::optional<std::string> given_title;
  Open open = Open::NotCollapsible;
  bool annotate = false;
  Blocks blocks;
  friend bool operator==(const Admonition&, const Admonition&) = default;
};
struct List {
  std::vector<Item> items;
  std::uint64_t start = 1;
  bool ordered = false;
  bool tight = false;
  friend bool operator==(const List&, const List&) = default;
};
struct Definitions {
  std::vector<DefinitionItem> items;
  friend bool operator==(const Definitions&, const Definitions&) = default;
};
struct Table {
  std::vector<Align> alignments;  // one per column
  std::vector<Row> rows;
  friend bool operator==(const Table&, const Table&) = default;
};
struct Rule {
  friend bool operator==(const Rule&, const Rule&) = default;
};
struct Html {
  std::string text;
  friend bool operator==(const Html&, const Html&) = default;
};
struct Footnote {
  std::string name;
  std::uint32_t references = 0;
  Blocks blocks;
  friend bool operator==(const Footnote&, const Footnote&) = default;
};
// Content without markup of its own.
struct Group {
  Blocks blocks;
  friend bool operator==(const Group&, const Group&) = default;
};
struct Tabs {
  std::vector<Tab> tabs;
  friend bool operator==(const Tabs&, const Tabs&) = default;
};
struct Container {
  Blocks blocks;
  Layout layout = Layout::Plain;
  friend bool operator==(const Container&, const Container&) = default;
};
struct Annotated {
  Notes notes;
  friend bool operator==(const Annotated&, const Annotated&) = default;
};
}  // namespace block

// Code blocks and admonitions are held on the heap, as the large inline kinds are: every
// paragraph would otherwise be as large as a code block. Visitors read `payload(held)`.
using BlockKind = std::variant<block::Paragraph, block::Heading, Box<block::Code>, block::Quote,
                               Box<block::Admonition>, block::List, block::Definitions,
                               block::Table, block::Rule, block::Html, block::Footnote,
                               block::Group, block::Tabs, block::Container, block::Annotated>;

struct Block {
  BlockKind kind;
  Attributes attrs;  // empty unless the block had an attribute list
  Pos pos;
  friend bool operator==(const Block&, const Block&) = default;
};

struct Document {
  Blocks blocks;
  std::optional<std::string> title;  // the first level-1 heading's text
  // Every footnote definition by label; of two with one label the later wins.
  std::map<std::string, Blocks> footnotes;
  Pos pos;
  friend bool operator==(const Document&, const Document&) = default;
};

// The inlines a reader may turn into text: raw HTML never, nor what stands inside
// elements whose content is not text (script, style and the like). References into `inlines`.
std::vector<std::reference_wrapper<const Inline>> visible(const Inlines& inlines);

// The items a Markdown-in-HTML container shows, each a list of blocks with raw HTML as text.
std::vector<Blocks> grid_items(Layout layout, const Blocks& blocks);

// A raw HTML block as paragraphs of its text, one per non-blank line; any other block as a
// copy of itself.
Blocks raw_as_text(const Block& block);

// Footnote expansion inside one writer: which footnotes are being expanded now, innermost
// last, and which have been cited at all.
class NoteCitations {
 public:
  enum class Cite : std::uint8_t {
    Repeat = 0,        // cited before, outside any footnote's expansion
    RepeatNested = 1,  // cited before, inside another footnote's expansion
    First = 2,
    Refused = 4,  // a cycle, or nested past the limit
  };
  // A footnote may be expanded inside at most 31 others.
  static constexpr std::size_t kMaxOpen = 32;

  Cite cite(std::string_view label) const;
  // Before expanding a footnote's blocks; `leave` when that expansion ends.
  void enter(std::string_view label);
  void leave();

  std::vector<std::string> open;
  std::set<std::string, std::less<>> cited;
};

}  // namespace quarnel::doc
