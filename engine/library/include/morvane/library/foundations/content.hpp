#pragma once
// Content, the engine's document tree: a handle on a shared, reference-counted block
// (header, cached element hash, count, element data) plus the element's static table
// and the source span. Copies share the block; a change first makes it unique.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library {

class Value;
class Content;
class Args;
class Engine;
struct Styles;
struct ElementStore;
struct Scope;
class StyleChain;

// Where realization put a content, 128 bits.
struct Location {
  utils::Hash128 v;
  friend bool operator==(Location, Location) = default;
};

// A label: the raw form of an interned name, never zero.
struct Label {
  std::uint64_t raw = 1;
  friend bool operator==(Label, Label) = default;
};

// The high guard words of a lifecycle that has none (constant-initialised).
inline const std::vector<std::uint64_t> kNoHighGuards;

// Bit 0: prepared; bit i >= 1: guarded against the show rule with recipe index i.
class Lifecycle {
 public:
  Lifecycle() = default;
  Lifecycle(const Lifecycle& other)
      : low_(other.low_),
        high_(other.high_ ? std::make_unique<std::vector<std::uint64_t>>(*other.high_) : nullptr) {}
  Lifecycle(Lifecycle&&) noexcept = default;
  Lifecycle& operator=(const Lifecycle& other) {
    if (this != &other) *this = Lifecycle(other);
    return *this;
  }
  Lifecycle& operator=(Lifecycle&&) noexcept = default;

  void insert(std::size_t i);
  bool contains(std::size_t i) const;
  std::uint64_t low() const { return low_; }
  const std::vector<std::uint64_t>& high() const { return high_ ? *high_ : kNoHighGuards; }
  friend bool operator==(const Lifecycle& a, const Lifecycle& b) {
    return a.low_ == b.low_ && a.high() == b.high();
  }

 private:
  std::uint64_t low_ = 0;
  // Guards past index 63 are rare (64 show rules in one chain): their words live apart,
  // so that every block's header stays small.
  std::unique_ptr<std::vector<std::uint64_t>> high_;
};

struct Header {
  std::optional<Location> location;
  Lifecycle lifecycle;
  std::optional<Label> label;
};

// The storage block. The element data follows in `InnerOf<E>`; only the element's
// table knows its layout.
struct Inner {
  Header header;
  utils::HashLock hash;
  std::atomic<std::intptr_t> refs{1};
};

template <class E>
struct InnerOf : Inner {
  explicit InnerOf(E e) : elem(std::move(e)) {}
  E elem;
};

// What a field accepts, for messages and documentation (cast.hpp).
struct CastInfo;

// Which of the six kinds a field is (the kind decides what its operations do).
enum class FieldKind : std::uint8_t {
  Required,
  Variadic,
  Settable,
  Property,
  Synthesized,
  External
};
std::string_view field_kind_name(FieldKind kind);

struct FieldVtable {
  const char* name;
  const char* docs;
  const char* source_path;
  const char* qualified_name;
  bool positional;
  bool variadic;
  bool required;
  bool settable;
  bool synthesized;
  CastInfo (*input)();
  std::optional<Value> (*default_value)();  // null: the field has no default
  bool (*is_set)(const Content&);
  std::optional<Value> (*get)(const Content&);
  std::optional<Value> (*get_with_styles)(const Content&, const StyleChain&);
  std::optional<Value> (*get_from_styles)(const StyleChain&);
  void (*materialize)(Content&, const StyleChain&);
  bool (*eq)(const Content&, const Content&);
  // Not one of the field's visible entries: its kind, for listing.
  FieldKind kind;
};

// Identity of a type (capabilities are asked for by it).
using TypeId = const void*;
template <class T>
TypeId type_id() {
  static const char tag = 0;
  return &tag;
}

// Calls `visit` with each content held directly in an element's data; lets hashing
// walk deep trees with an explicit stack.
using ChildVisitor = void (*)(void* ctx, const Content& child);

struct ContentVtable {
  const char* name;
  const char* title;
  const char* docs;
  const char* source_path;
  const char* type_name;
  std::span<const char* const> keywords;
  std::span<const FieldVtable> fields;
  std::optional<std::uint8_t> (*field_id)(std::string_view name);
  SourceResult<Content> (*construct)(Engine&, Args&);
  SourceResult<Styles> (*set)(Engine&, Args&);
  SharedString (*local_name)(std::string_view lang,
                             std::optional<std::string_view> region);  // may be null
  Scope (*scope)();
  const void* (*capability)(TypeId);
  void (*drop)(Inner*);
  Content (*clone)(const Content&);
  utils::Hash128 (*hash)(const Content&);
  void (*debug)(const Content&, std::string& out);
  bool (*eq)(const Content&, const Content&);  // may be null
  SharedString (*repr)(const Content&);        // may be null
  ElementStore& (*store)();
  // Not one of the element's visible entries: its direct content children.
  void (*children)(const Content&, void* ctx, ChildVisitor visit);
  // Not one of the element's visible entries: the names of its capabilities, for listing.
  std::span<const char* const> capability_names;
};

// A capability's table for element E; each capability module defines it for the
// elements that declare the capability.
template <class Cap, class E>
const Cap& capability_of();

// A copyable handle on one element table; equal exactly when the tables are the same.
class Element {
 public:
  constexpr explicit Element(const ContentVtable& table) : table_(&table) {}
  const ContentVtable& table() const { return *table_; }
  std::string_view name() const { return table_->name; }
  std::optional<std::uint8_t> field_id(std::string_view name) const;
  std::expected<Value, struct FieldAccessError> field_from_styles(std::uint8_t index,
                                                                  const StyleChain& styles) const;
  SourceResult<Styles> set(Engine& engine, Args& args) const;
  const Scope& scope() const;
  bool can_type_id(TypeId id) const { return table_->capability(id) != nullptr; }
  std::string debug() const { return "Element(" + std::string(name()) + ")"; }
  friend bool operator==(Element a, Element b) { return a.table_ == b.table_; }

 private:
  const ContentVtable* table_;
};

// The label's index among an element's fields (style entries and field access).
inline constexpr std::uint8_t kLabelFieldId = 255;

struct FieldAccessError {
  enum class Kind : std::uint8_t { Unknown, Unset };
  Kind kind;
  SharedString message(Element elem, std::string_view field) const;
  SharedString message_no_default(Element elem, std::string_view field) const;
  friend bool operator==(FieldAccessError, FieldAccessError) = default;
};

class Content {
 public:
  // A fresh block for `elem`: no place, no label, nothing prepared, hash unknown.
  template <class E>
  static Content make(E elem) {
    return Content(new InnerOf<E>(std::move(elem)), E::table(), Span::detached());
  }
  // For element tables: a handle on a block made elsewhere.
  static Content adopt(Inner* inner, const ContentVtable& table, Span span) {
    return Content(inner, table, span);
  }

  // Empty content: a clone of one shared empty sequence.
  Content();
  static Content empty() { return Content(); }
  Content(const Content& other);
  Content(Content&& other) noexcept
      : bits_(std::exchange(other.bits_, 0)), table_(other.table_), span_(other.span_) {}
  Content& operator=(const Content& other);
  Content& operator=(Content&& other) noexcept;
  ~Content() { release(); }

  Element elem() const { return Element(*table_); }
  Span span() const { return span_; }
  Content spanned(Span span) && {
    if (span_.is_detached()) span_ = span;
    return std::move(*this);
  }
  void set_span(Span span) { span_ = span; }

  template <class E>
  bool is() const {
    return table_ == &E::table();
  }
  const Header& header() const { return block()->header; }
  const Inner& inner() const { return *block(); }
  // Mutable access to the block, unique first. Does not clear the hash cell.
  Inner& header_mut();
  // Mutable access to the element data: unique first, hash cell cleared.
  template <class E>
  E& elem_mut() {
    Inner& in = header_mut();
    in.hash.reset();
    return static_cast<InnerOf<E>&>(in).elem;
  }
  template <class E>
  const E& elem_data() const {
    return static_cast<const InnerOf<E>*>(block())->elem;
  }

  // Header changes make the block unique and keep the element hash, which does not
  // cover the header.
  void set_label(Label label) { header_mut().header.label = label; }
  Content labelled(Label label) && {
    set_label(label);
    return std::move(*this);
  }
  std::optional<Label> label() const { return block()->header.label; }
  void set_location(Location location) { header_mut().header.location = location; }
  Content located(Location location) && {
    set_location(location);
    return std::move(*this);
  }
  std::optional<Location> location() const { return block()->header.location; }
  Content guarded(std::size_t recipe_index) && {
    header_mut().header.lifecycle.insert(recipe_index);
    return std::move(*this);
  }
  bool is_guarded(std::size_t recipe_index) const {
    return block()->header.lifecycle.contains(recipe_index);
  }
  // Prepared is a mark of this handle, not of the block: the copy a start tag keeps and
  // the prepared element then share one block, where marking the block would copy it.
  // Copies of the handle carry the mark; hashing reads it as the lifecycle's bit 0.
  void mark_prepared() { bits_ |= kPreparedBit; }
  bool is_prepared() const {
    return (bits_ & kPreparedBit) != 0 || block()->header.lifecycle.contains(0);
  }
  // The lifecycle's low word as hashing sees it: the block's, with this handle's mark.
  std::uint64_t lifecycle_low() const {
    return block()->header.lifecycle.low() | ((bits_ & kPreparedBit) != 0 ? 1 : 0);
  }
  // Every field's materialize operation, in field order.
  void materialize(const StyleChain& styles);
  std::expected<Value, FieldAccessError> field_by_name(std::string_view name) const;

  // The content hash fed to a hasher, and on its own.
  void hash(utils::StableHasher& h) const;
  utils::Hash128 hash128() const;
  // The element hash from the block's cell, computed (children first) when empty.
  utils::Hash128 elem_hash() const;
  std::string debug() const;
  std::intptr_t ref_count() const { return block()->refs.load(std::memory_order_relaxed); }
  bool shares_block_with(const Content& other) const { return block() == other.block(); }

  friend bool operator==(const Content& a, const Content& b);

  // Element tables make private copies with this.
  template <class E>
  static Content clone_impl(const Content& c) {
    const auto& src = static_cast<const InnerOf<E>&>(*c.block());
    auto* copy = new InnerOf<E>(src.elem);
    copy->header = src.header;
    copy->hash.set(src.hash.get());
    return Content(copy, *c.table_, c.span_);
  }

 private:
  Content(Inner* inner, const ContentVtable& table, Span span)
      : bits_(reinterpret_cast<std::uintptr_t>(inner)), table_(&table), span_(span) {}
  void release() noexcept;

  static constexpr std::uintptr_t kPreparedBit = 1;
  // The block's address (blocks are aligned to more than 2) and the prepared mark in its
  // lowest bit; 0 when moved from.
  Inner* block() const { return reinterpret_cast<Inner*>(bits_ & ~kPreparedBit); }

  std::uintptr_t bits_;
  const ContentVtable* table_;
  Span span_;
};

// Content whose element is known to be E.
template <class E>
class Packed {
 public:
  static std::optional<Packed> from(Content c) {
    if (!c.is<E>()) return std::nullopt;
    return Packed(std::move(c));
  }
  explicit Packed(E elem) : c_(Content::make(std::move(elem))) {}
  const E& operator*() const { return c_.elem_data<E>(); }
  const E* operator->() const { return &c_.elem_data<E>(); }
  E& make_mut() { return c_.elem_mut<E>(); }
  const Content& content() const { return c_; }
  Content& content() { return c_; }
  operator const Content&() const { return c_; }  // NOLINT: packed content is content

 private:
  explicit Packed(Content c) : c_(std::move(c)) {}
  Content c_;
};

// The element tables of the library, in the order of their descriptions.
std::span<const ContentVtable* const> registered_elements();

}  // namespace morvane::library
