#pragma once
// Typed views over the untyped tree: each view refers to one node whose kind it has
// tested and finds the meaningful children by kind. Views never fail: a child missing
// in an erroneous tree gives a placeholder, the `None` expression or nothing. The tree
// must outlive its views.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <expected>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/syntax/node.hpp"

namespace morvane::syntax::ast {

// A static leaf of `kind` with empty text and a detached span.
const SyntaxNode& placeholder(SyntaxKind kind);

template <SyntaxKind K, class Self>
class View {
 public:
  static constexpr SyntaxKind kKind = K;
  static std::optional<Self> from_untyped(const SyntaxNode& node) {
    if (node.kind() != K) return std::nullopt;
    return Self(node);
  }
  static Self placeholder() { return Self(ast::placeholder(K)); }
  const SyntaxNode& to_untyped() const { return *node_; }

 protected:
  explicit View(const SyntaxNode& node) : node_(&node) {}
  const SyntaxNode* node_;
};

#define MORVANE_AST_VIEW(Name)                       \
  class Name : public View<SyntaxKind::Name, Name> { \
    friend class View<SyntaxKind::Name, Name>;       \
    using View<SyntaxKind::Name, Name>::View;        \
                                                     \
   public:
#define MORVANE_AST_END \
  }                     \
  ;

namespace detail {
// One bit per kind that is an expression (`Space` left out). Read inline: the evaluator
// asks it of nearly every child it looks at.
using ExprKindBits = std::array<std::uint64_t, (kSyntaxKindCount + 63) / 64>;
extern const ExprKindBits kExprKindBits;
}  // namespace detail

// Expressions: every kind that evaluates to a value.
class Expr {
 public:
  // Any expression kind except `Space`.
  static std::optional<Expr> from_untyped(const SyntaxNode& node) {
    const auto i = static_cast<unsigned>(node.kind());
    if (((detail::kExprKindBits[i / 64] >> (i % 64)) & 1) == 0) return std::nullopt;
    return Expr(node);
  }
  // Also a `Space`.
  static std::optional<Expr> cast_with_space(const SyntaxNode& node);
  // The default expression: `None` over its placeholder.
  static Expr none();
  SyntaxKind kind() const { return node_->kind(); }
  const SyntaxNode& to_untyped() const { return *node_; }
  template <class V>
  std::optional<V> as() const {
    return V::from_untyped(*node_);
  }

 private:
  explicit Expr(const SyntaxNode& node) : node_(&node) {}
  const SyntaxNode* node_;
};

// What every lazy child range offers besides iteration. Each of these walks the
// children again, so a caller that needs several answers copies the range once with
// `to_vector`.
template <class Self, class V>
class LazyRange {
 public:
  bool empty() const { return self().begin() == self().end(); }
  std::size_t size() const {
    std::size_t n = 0;
    for (auto it = self().begin(); it != self().end(); ++it) ++n;
    return n;
  }
  // The `i`-th item, none past the last.
  std::optional<V> at(std::size_t i) const {
    for (auto it = self().begin(); it != self().end(); ++it) {
      if (i-- == 0) return *it;
    }
    return std::nullopt;
  }
  std::vector<V> to_vector() const { return std::vector<V>(self().begin(), self().end()); }

 private:
  const Self& self() const { return static_cast<const Self&>(*this); }
};

// The children of one node that `Pick` accepts, seen lazily and in order: evaluation
// walks these on its hot paths, so reading them allocates nothing. `Pick` sees every
// child in order and may remember what came before.
template <class V, class Pick>
class Children : public LazyRange<Children<V, Pick>, V> {
 public:
  class iterator {
   public:
    using value_type = V;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;
    iterator() = default;
    V operator*() const { return *value_; }
    iterator& operator++() {
      ++at_;
      settle();
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++*this;
      return was;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

   private:
    friend class Children;
    iterator(const SyntaxNode* at, const SyntaxNode* end) : at_(at), end_(end) { settle(); }
    void settle() {
      for (; at_ != end_; ++at_) {
        if ((value_ = pick_(*at_))) return;
      }
    }
    const SyntaxNode* at_ = nullptr;
    const SyntaxNode* end_ = nullptr;
    Pick pick_{};
    std::optional<V> value_;
  };

  Children() = default;
  explicit Children(std::span<const SyntaxNode> kids) : kids_(kids) {}
  iterator begin() const { return iterator(kids_.data(), kids_.data() + kids_.size()); }
  iterator end() const {
    return iterator(kids_.data() + kids_.size(), kids_.data() + kids_.size());
  }

 private:
  std::span<const SyntaxNode> kids_;
};

// Accepts the children that cast as `V`.
template <class V>
struct CastPick {
  std::optional<V> operator()(const SyntaxNode& child) const { return V::from_untyped(child); }
};

// Expressions of markup: spaces too, except one right after a statement.
struct MarkupPick {
  bool after_statement = false;
  std::optional<Expr> operator()(const SyntaxNode& child);
};
// Expressions of math: spaces too.
struct MathPick {
  std::optional<Expr> operator()(const SyntaxNode& child) const {
    return Expr::cast_with_space(child);
  }
};

enum class Unit { Pt, Mm, Cm, In, Rad, Deg, Em, Fr, Percent };
enum class UnOp { Pos, Neg, Not };
enum class BinOp {
  Add,
  Sub,
  Mul,
  Div,
  And,
  Or,
  Eq,
  Neq,
  Lt,
  Leq,
  Gt,
  Geq,
  Assign,
  In,
  NotIn,
  AddAssign,
  SubAssign,
  MulAssign,
  DivAssign,
};

class Ident;

class Pattern {
 public:
  enum class Variant { Normal, Placeholder, Parenthesized, Destructuring };
  static std::optional<Pattern> from_untyped(const SyntaxNode& node);
  // The normal pattern of the `None` expression.
  static Pattern none();
  Variant variant() const { return variant_; }
  const SyntaxNode& to_untyped() const { return *node_; }
  // The identifiers this pattern binds, in order.
  std::vector<Ident> bindings() const;

 private:
  Pattern(const SyntaxNode& node, Variant v) : node_(&node), variant_(v) {}
  const SyntaxNode* node_;
  Variant variant_;
};

// The sum types below share their shape: the node, which variant it is, and a cast of
// the node to the view that variant names.
class SumView {
 public:
  const SyntaxNode& to_untyped() const { return *node_; }
  template <class V>
  std::optional<V> as() const {
    return V::from_untyped(*node_);
  }

 protected:
  explicit SumView(const SyntaxNode& node) : node_(&node) {}
  const SyntaxNode* node_;
};

// A call argument: `Named`, `Spread` or any expression (positional).
class Arg : public SumView {
 public:
  enum class Variant { Pos, Named, Spread };
  static std::optional<Arg> from_untyped(const SyntaxNode& node);
  Variant variant() const { return variant_; }

 private:
  Arg(const SyntaxNode& node, Variant v) : SumView(node), variant_(v) {}
  Variant variant_;
};

// An array item: `Spread` or any expression (positional).
class ArrayItem : public SumView {
 public:
  enum class Variant { Pos, Spread };
  static std::optional<ArrayItem> from_untyped(const SyntaxNode& node);
  Variant variant() const { return variant_; }

 private:
  ArrayItem(const SyntaxNode& node, Variant v) : SumView(node), variant_(v) {}
  Variant variant_;
};

// A dictionary item: `Named`, `Keyed` or `Spread`.
class DictItem : public SumView {
 public:
  enum class Variant { Named, Keyed, Spread };
  static std::optional<DictItem> from_untyped(const SyntaxNode& node);
  Variant variant() const { return variant_; }

 private:
  DictItem(const SyntaxNode& node, Variant v) : SumView(node), variant_(v) {}
  Variant variant_;
};

// A parameter or destructuring item: `Named`, `Spread` or a pattern.
class DestructuringItem : public SumView {
 public:
  enum class Variant { Pattern, Named, Spread };
  static std::optional<DestructuringItem> from_untyped(const SyntaxNode& node);
  Variant variant() const { return variant_; }
  // The pattern of the `Pattern` variant.
  std::optional<ast::Pattern> pattern() const;

 protected:
  DestructuringItem(const SyntaxNode& node, Variant v) : SumView(node), variant_(v) {}
  Variant variant_;
};

class Param : public DestructuringItem {
 public:
  static std::optional<Param> from_untyped(const SyntaxNode& node);

 private:
  explicit Param(const DestructuringItem& item) : DestructuringItem(item) {}
};

class ImportItemPath;

// An import item: an `ImportItemPath` (simple) or a `RenamedImportItem`.
class ImportItem : public SumView {
 public:
  enum class Variant { Simple, Renamed };
  static std::optional<ImportItem> from_untyped(const SyntaxNode& node);
  Variant variant() const { return variant_; }
  ImportItemPath path() const;
  Ident bound_name() const;

 private:
  ImportItem(const SyntaxNode& node, Variant v) : SumView(node), variant_(v) {}
  Variant variant_;
};

class ImportItems;

// What a module import brings in: everything (a `Star`) or a list of items.
class Imports : public SumView {
 public:
  enum class Variant { Wildcard, Items };
  static std::optional<Imports> from_untyped(const SyntaxNode& node);
  Variant variant() const { return variant_; }
  std::optional<ImportItems> items() const;

 private:
  Imports(const SyntaxNode& node, Variant v) : SumView(node), variant_(v) {}
  Variant variant_;
};

// The callee of a math call: a `MathIdent` or a `MathFieldAccess`.
class MathAccess : public SumView {
 public:
  enum class Variant { Ident, FieldAccess };
  static std::optional<MathAccess> from_untyped(const SyntaxNode& node);
  // The `MathIdent` placeholder.
  static MathAccess placeholder();
  Variant variant() const { return variant_; }

 private:
  MathAccess(const SyntaxNode& node, Variant v) : SumView(node), variant_(v) {}
  Variant variant_;
};

// One child of math call arguments as the math layout sees it.
struct MathArgItem {
  enum class Kind { Arg, Space, Comma, Semicolon, LeftParen, RightParen };
  Kind kind;
  std::optional<ast::Arg> arg;       // for `Kind::Arg`
  const SyntaxNode* node = nullptr;  // the child itself, whose span locates it
  // ",", ";", "(" or ")" for the delimiters, empty otherwise.
  std::string_view delim() const;
};

// Classifies the children of math call arguments in order. A `#` marks the next
// argument as embedded code, whose own terminating semicolon separates no rows.
struct MathArgPick {
  bool after_hash = false;
  std::optional<MathArgItem> operator()(const SyntaxNode& child);
};

using MathArgItems = Children<MathArgItem, MathArgPick>;

// An argument and whether it ends a row (a semicolon follows before the next argument).
struct MathRowArg {
  ast::Arg arg;
  bool ends_row;
};

// The arguments of math call arguments, each looking one item ahead for the semicolon
// that ends its row; lazy like the other child ranges.
class MathRowArgs : public LazyRange<MathRowArgs, MathRowArg> {
 public:
  class iterator {
   public:
    using value_type = MathRowArg;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;
    iterator() = default;
    MathRowArg operator*() const { return *value_; }
    iterator& operator++() {
      settle();
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++*this;
      return was;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

   private:
    friend class MathRowArgs;
    iterator(MathArgItems::iterator from, MathArgItems::iterator end)
        : at_(from), next_(from), end_(end) {
      settle();
    }
    void settle() {
      for (at_ = next_; at_ != end_ && (*at_).kind != MathArgItem::Kind::Arg; ++at_) {
      }
      if (at_ == end_) {
        next_ = end_;
        value_.reset();
        return;
      }
      const MathArgItem here = *at_;
      bool ends_row = false;
      for (next_ = std::next(at_); next_ != end_; ++next_) {
        const auto kind = (*next_).kind;
        if (kind == MathArgItem::Kind::Arg) break;
        if (kind == MathArgItem::Kind::Semicolon) {
          ends_row = true;
          ++next_;
          break;
        }
      }
      value_ = MathRowArg{*here.arg, ends_row};
    }
    MathArgItems::iterator at_, next_, end_;
    std::optional<MathRowArg> value_;
  };

  explicit MathRowArgs(MathArgItems items) : items_(items) {}
  iterator begin() const { return iterator(items_.begin(), items_.end()); }
  iterator end() const { return iterator(items_.end(), items_.end()); }

 private:
  MathArgItems items_;
};

struct MathTextKind {
  enum class Kind { Character, Number };
  Kind kind;
  std::string_view text;
  friend bool operator==(const MathTextKind&, const MathTextKind&) = default;
};

enum class BareImportError { Dynamic, PathInvalid, PackageInvalid };

MORVANE_AST_VIEW(Markup)
Children<Expr, MarkupPick> exprs() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Math)
Children<Expr, MathPick> exprs() const;
bool was_deparenthesized() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Code)
Children<Expr, CastPick<Expr>> exprs() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Ident)
std::string_view as_str() const { return node_->leaf_text(); }
MORVANE_AST_END
MORVANE_AST_VIEW(Str)
std::string get() const;
MORVANE_AST_END
MORVANE_AST_VIEW(SmartQuote)
bool double_() const { return node_->leaf_text() == "\""; }
MORVANE_AST_END
MORVANE_AST_VIEW(Bool)
bool get() const { return node_->leaf_text() == "true"; }
MORVANE_AST_END
MORVANE_AST_VIEW(Escape)
char32_t get() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Shorthand)
char32_t get() const;
MORVANE_AST_END
MORVANE_AST_VIEW(MathShorthand)
char32_t get() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Label)
std::string_view get() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Int)
std::int64_t get() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Float)
double get() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Numeric)
std::pair<double, Unit> get() const;
MORVANE_AST_END
MORVANE_AST_VIEW(MathPrimes)
std::size_t count() const { return node_->leaf_text().size(); }
MORVANE_AST_END
MORVANE_AST_VIEW(MathIdent)
std::string_view as_str() const { return node_->leaf_text(); }
MORVANE_AST_END
MORVANE_AST_VIEW(Text)
std::string_view get() const { return node_->leaf_text(); }
MORVANE_AST_END
MORVANE_AST_VIEW(Args)
Children<Arg, CastPick<Arg>> items() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Params)
Children<Param, CastPick<Param>> children() const;
MORVANE_AST_END
MORVANE_AST_VIEW(MathArgs)
MathArgItems content_items() const;
MathRowArgs arg_items() const;
MORVANE_AST_END
MORVANE_AST_VIEW(ImportItemPath)
// The path's segments.
Children<Ident, CastPick<Ident>> iter() const;
Ident name() const;
MORVANE_AST_END
MORVANE_AST_VIEW(RenamedImportItem)
ImportItemPath path() const;
Ident original_name() const;
Ident new_name() const;
MORVANE_AST_END
MORVANE_AST_VIEW(ImportItems)
Children<ImportItem, CastPick<ImportItem>> iter() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Raw)
Children<Text, CastPick<Text>> lines() const;
// The `RawLang` child of a fenced raw, null when there is none.
const SyntaxNode* lang() const;
bool block() const;
MORVANE_AST_END
MORVANE_AST_VIEW(MathText)
MathTextKind get() const;
MORVANE_AST_END
MORVANE_AST_VIEW(MathFieldAccess)
MathAccess target() const;
MathIdent field() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Strong)
Markup body() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Emph)
Markup body() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Heading)
Markup body() const;
std::size_t depth() const;
MORVANE_AST_END
MORVANE_AST_VIEW(ListItem)
Markup body() const;
MORVANE_AST_END
MORVANE_AST_VIEW(EnumItem)
Markup body() const;
std::optional<std::uint64_t> number() const;
MORVANE_AST_END
MORVANE_AST_VIEW(TermItem)
Markup term() const;
Markup description() const;
MORVANE_AST_END
MORVANE_AST_VIEW(ContentBlock)
Markup body() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Equation)
Math body() const;
bool block() const;
MORVANE_AST_END
MORVANE_AST_VIEW(MathDelimited)
Math body() const;
Expr open() const;
Expr close() const;
MORVANE_AST_END
MORVANE_AST_VIEW(MathAttach)
Expr base() const;
std::optional<Expr> top() const;
std::optional<Expr> bottom() const;
std::optional<MathPrimes> primes() const;
MORVANE_AST_END
MORVANE_AST_VIEW(MathFrac)
Expr num() const;
Expr denom() const;
MORVANE_AST_END
MORVANE_AST_VIEW(MathRoot)
Expr radicand() const;
std::optional<std::uint8_t> index() const;
MORVANE_AST_END
MORVANE_AST_VIEW(MathCall)
MathAccess callee() const;
MathArgs args() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Ref)
std::optional<ContentBlock> supplement() const;
std::string_view target() const;
MORVANE_AST_END
MORVANE_AST_VIEW(CodeBlock)
Code body() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Parenthesized)
Expr expr() const;
Pattern pattern() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Unary)
Expr expr() const;
UnOp op() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Binary)
BinOp op() const;
Expr lhs() const;
Expr rhs() const;
MORVANE_AST_END
MORVANE_AST_VIEW(FieldAccess)
Expr target() const;
Ident field() const;
MORVANE_AST_END
MORVANE_AST_VIEW(FuncCall)
Expr callee() const;
Args args() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Named)
Ident name() const;
Expr expr() const;
Pattern pattern() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Keyed)
Expr key() const;
Expr expr() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Spread)
Expr expr() const;
std::optional<Ident> sink_ident() const;
std::optional<Expr> sink_expr() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Closure)
std::optional<Ident> name() const;
Params params() const;
Expr body() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Destructuring)
Children<DestructuringItem, CastPick<DestructuringItem>> items() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Array)
Children<ArrayItem, CastPick<ArrayItem>> items() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Dict)
Children<DictItem, CastPick<DictItem>> items() const;
MORVANE_AST_END
MORVANE_AST_VIEW(LetBinding)
struct Kind {
  bool closure = false;
  std::optional<Ident> name;       // a closure binding's name
  std::optional<Pattern> pattern;  // a normal binding's pattern
  std::vector<Ident> bindings() const;
};
Kind kind() const;
std::optional<Expr> init() const;
MORVANE_AST_END
MORVANE_AST_VIEW(DestructAssignment)
Pattern pattern() const;
Expr value() const;
MORVANE_AST_END
MORVANE_AST_VIEW(SetRule)
Expr target() const;
Args args() const;
std::optional<Expr> condition() const;
MORVANE_AST_END
MORVANE_AST_VIEW(ShowRule)
std::optional<Expr> selector() const;
Expr transform() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Contextual)
Expr body() const;
MORVANE_AST_END
MORVANE_AST_VIEW(Conditional)
Expr condition() const;
Expr if_body() const;
std::optional<Expr> else_body() const;
MORVANE_AST_END
MORVANE_AST_VIEW(WhileLoop)
Expr condition() const;
Expr body() const;
MORVANE_AST_END
MORVANE_AST_VIEW(ForLoop)
Pattern pattern() const;
Expr iterable() const;
Expr body() const;
MORVANE_AST_END
MORVANE_AST_VIEW(ModuleImport)
Expr source() const;
std::optional<Ident> new_name() const;
std::optional<Imports> imports() const;
// The name the import binds when it has no `as`.
std::expected<std::string, BareImportError> bare_name() const;
MORVANE_AST_END
MORVANE_AST_VIEW(ModuleInclude)
Expr source() const;
MORVANE_AST_END
MORVANE_AST_VIEW(FuncReturn)
std::optional<Expr> body() const;
MORVANE_AST_END

#undef MORVANE_AST_VIEW
#undef MORVANE_AST_END

}  // namespace morvane::syntax::ast
