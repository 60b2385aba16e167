/*
 * Gives typed views of an untyped syntax tree and turns literal tokens into values. Accessors scan
 * a node's direct children, from the front or the back, for the first child that casts to the
 * wanted type, so they depend on the order in which the parser lays children out. Because a faulty
 * text still yields a tree, a required part that is missing comes back as a shared placeholder
 * leaf, while an optional part comes back as nullopt. Two pickers for markup and math arguments
 * carry a flag from one sibling to the next and so must be fed children in order. Literal
 * accessors read the leaf text and fall back to a neutral value when it does not parse.
 */
#include "morvane/syntax/ast.hpp"

#include <array>
#include <charconv>

#include "chars.hpp"
#include "float_text.hpp"
#include "morvane/syntax/lexer.hpp"
#include "morvane/syntax/package.hpp"

#include "parser.hpp"

namespace morvane::syntax::ast {
namespace {

using K = SyntaxKind;

// Looks at direct children only, never deeper. The pointer refers to the node inside the tree, so
// it is good for as long as that node is.
const SyntaxNode* first_child(const SyntaxNode& n, SyntaxKind k) {
  for (const auto& c : n.children())
    if (c.kind() == k) return &c;
  return nullptr;
}

// Needed where an earlier child may have the same kind as the wanted one, as in `a.b`, where
// target and field are both identifiers. The test `i-- > 0` compares before it decrements, so an
// empty child list ends the loop without wrapping.
const SyntaxNode* last_child(const SyntaxNode& n, SyntaxKind k) {
  const auto kids = n.children();
  for (std::size_t i = kids.size(); i-- > 0;)
    if (kids[i].kind() == k) return &kids[i];
  return nullptr;
}

// `nth` counts from 1 and goes down only on children that are expressions, so keywords,
// punctuation and spaces do not shift the count. In `if a {b} else {c}` the count 1 gives `a`, 2
// gives `{b}` and 3 gives `{c}`.
std::optional<Expr> nth_expr(const SyntaxNode& n, std::size_t nth) {
  for (const auto& c : n.children()) {
    if (auto e = Expr::from_untyped(c); e && --nth == 0) return e;
  }
  return std::nullopt;
}

// With a single expression child this finds the same node as `nth_expr(n, 1)`.
std::optional<Expr> last_expr(const SyntaxNode& n) {
  const auto kids = n.children();
  for (std::size_t i = kids.size(); i-- > 0;)
    if (auto e = Expr::from_untyped(kids[i])) return e;
  return std::nullopt;
}

// Starts looking at the first child of kind `k`, that child included. The markers passed here
// (`Hat`, `Underscore`, `If`, `In`) are not expression kinds, so the search moves on to what
// follows them. Without the marker the result is none, even if the node has other expressions.
std::optional<Expr> first_expr_from(const SyntaxNode& n, SyntaxKind k) {
  bool seen = false;
  for (const auto& c : n.children()) {
    seen = seen || c.kind() == k;
    if (!seen) continue;
    if (auto e = Expr::from_untyped(c)) return e;
  }
  return std::nullopt;
}

// The stand-in is made only when the expression is missing: evaluation asks these for
// every operand and callee it reads.
Expr first_or_none(const SyntaxNode& n) {
  if (auto e = nth_expr(n, 1)) return *e;
  return Expr::none();
}
Expr last_or_none(const SyntaxNode& n) {
  if (auto e = last_expr(n)) return *e;
  return Expr::none();
}

// The child was selected by `V::kKind`, so the cast is dereferenced unchecked; this relies on
// `V::from_untyped` accepting that kind. `last` picks the final match instead of the first.
template <class V>
V child_or_placeholder(const SyntaxNode& n, bool last = false) {
  const SyntaxNode* c = last ? last_child(n, V::kKind) : first_child(n, V::kKind);
  return c ? *V::from_untyped(*c) : V::placeholder();
}

// For parts the syntax lets the writer omit: absence is reported to the caller instead of being
// hidden behind a placeholder.
template <class V>
std::optional<V> child_opt(const SyntaxNode& n, bool last = false) {
  const SyntaxNode* c = last ? last_child(n, V::kKind) : first_child(n, V::kKind);
  if (!c) return std::nullopt;
  return V::from_untyped(*c);
}

// Any expression also counts as a pattern, so child order decides: this finds the binding side of
// a `let` or `for` because it stands before the value.
Pattern first_pattern(const SyntaxNode& n) {
  for (const auto& c : n.children())
    if (auto p = Pattern::from_untyped(c)) return *p;
  return Pattern::none();
}

// The kinds that can become an `Expr`. Space is listed but gets no bit below. `Named`, `Keyed`,
// `Spread`, `Underscore` and `Destructuring` are left out on purpose of the casts further down,
// which test for them by kind. A new expression kind has to be added here to get its bit.
constexpr parser::KindSet kExprKinds{K::Text,          K::Space,
                                     K::Linebreak,     K::Parbreak,
                                     K::Escape,        K::Shorthand,
                                     K::SmartQuote,    K::Strong,
                                     K::Emph,          K::Raw,
                                     K::Link,          K::Label,
                                     K::Ref,           K::Heading,
                                     K::ListItem,      K::EnumItem,
                                     K::TermItem,      K::Equation,
                                     K::Math,          K::MathText,
                                     K::MathIdent,     K::MathFieldAccess,
                                     K::MathShorthand, K::MathAlignPoint,
                                     K::MathCall,      K::MathDelimited,
                                     K::MathAttach,    K::MathPrimes,
                                     K::MathFrac,      K::MathRoot,
                                     K::Ident,         K::None,
                                     K::Auto,          K::Bool,
                                     K::Int,           K::Float,
                                     K::Numeric,       K::Str,
                                     K::CodeBlock,     K::ContentBlock,
                                     K::Parenthesized, K::Array,
                                     K::Dict,          K::Unary,
                                     K::Binary,        K::FieldAccess,
                                     K::FuncCall,      K::Closure,
                                     K::LetBinding,    K::DestructAssignment,
                                     K::SetRule,       K::ShowRule,
                                     K::Contextual,    K::Conditional,
                                     K::WhileLoop,     K::ForLoop,
                                     K::ModuleImport,  K::ModuleInclude,
                                     K::LoopBreak,     K::LoopContinue,
                                     K::FuncReturn};

}  // namespace

namespace detail {
namespace {
// Packs the set into 64-bit words indexed by the kind's numeric value: kind 70 lands in word 70 /
// 64 = 1, bit 70 % 64 = 6. The loop relies on kinds being numbered from 0 up to `kSyntaxKindCount`
// - 1.
constexpr ExprKindBits expr_kind_bits() {
  ExprKindBits bits{};
  for (int i = 0; i < kSyntaxKindCount; ++i) {
    const auto k = static_cast<SyntaxKind>(i);
    // Space is dropped so that it does not count as an operand or argument; `cast_with_space` lets
    // it in where blanks matter.
    if (k != K::Space && kExprKinds.contains(k)) bits[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  return bits;
}
}  // namespace
// `constinit` makes the table a compile-time value, so initialisers of statics in other
// translation units can read it whatever order they run in.
constinit const ExprKindBits kExprKindBits = expr_kind_bits();
}  // namespace detail

// The reference stays valid until the process ends, so a view made from it can be kept freely.
// Kinds that normally have children get a bare leaf too, so accessors called on a placeholder find
// nothing and hand out placeholders in turn.
const SyntaxNode& placeholder(SyntaxKind kind) {
  // One leaf per kind, built once and never destroyed.
  static const auto* table = [] {
    auto* t = new std::array<SyntaxNode, kSyntaxKindCount>();
    for (int i = 0; i < kSyntaxKindCount; ++i)
      (*t)[i] = SyntaxNode::leaf(static_cast<SyntaxKind>(i), "");
    return t;
  }();
  // Indexed without a bounds check: `kind` must be one of the `kSyntaxKindCount` enumerators.
  return (*table)[static_cast<std::size_t>(kind)];
}

// The one way a Space node becomes an `Expr`; `MarkupPick` uses it because blanks between words
// are content in markup.
std::optional<Expr> Expr::cast_with_space(const SyntaxNode& node) {
  if (node.kind() == K::Space) return Expr(node);
  return from_untyped(node);
}

Expr Expr::none() { return Expr(placeholder(K::None)); }

// `Parenthesized` is an expression kind as well, so it must be caught before the default branch.
// As a `Normal` pattern, `(x)` would no longer report the binding of `x`.
std::optional<Pattern> Pattern::from_untyped(const SyntaxNode& node) {
  switch (node.kind()) {
    case K::Underscore:
      return Pattern(node, Variant::Placeholder);
    case K::Parenthesized:
      return Pattern(node, Variant::Parenthesized);
    case K::Destructuring:
      return Pattern(node, Variant::Destructuring);
    default:
      if (Expr::from_untyped(node)) return Pattern(node, Variant::Normal);
      return std::nullopt;
  }
}

// Stands for a missing pattern. Its node is a `None` leaf, not an identifier, so it binds nothing.
Pattern Pattern::none() { return Pattern(placeholder(K::None), Variant::Normal); }

// Collects names in source order by recursing through nested patterns; repeated names are kept,
// not merged. For `(a, b: c, ..rest)` the result is `a`, `c`, `rest`: `b` is the key that is
// looked up and not a new name.
std::vector<Ident> Pattern::bindings() const {
  std::vector<Ident> out;
  switch (variant_) {
    case Variant::Normal:
      // An expression that is no identifier, such as `a.b` in a destructuring assignment, is a
      // valid `Normal` pattern but introduces no name.
      if (auto id = Ident::from_untyped(*node_)) out.push_back(*id);
      break;
    case Variant::Placeholder:
      break;
    case Variant::Parenthesized:
      out = first_pattern(*node_).bindings();
      break;
    case Variant::Destructuring:
      for (const auto& c : node_->children()) {
        if (auto named = Named::from_untyped(c)) {
          for (auto& b : named->pattern().bindings()) out.push_back(b);
        } else if (auto spread = Spread::from_untyped(c)) {
          // A bare `..` has no sink and adds nothing.
          if (auto sink = spread->sink_ident()) out.push_back(*sink);
        } else if (auto p = Pattern::from_untyped(c)) {
          for (auto& b : p->bindings()) out.push_back(b);
        }
      }
      break;
  }
  return out;
}

// Commas, parentheses, spaces and other nodes that are no argument give none.
std::optional<Arg> Arg::from_untyped(const SyntaxNode& node) {
  if (node.kind() == K::Named) return Arg(node, Variant::Named);
  if (node.kind() == K::Spread) return Arg(node, Variant::Spread);
  if (Expr::from_untyped(node)) return Arg(node, Variant::Pos);
  return std::nullopt;
}

std::optional<ArrayItem> ArrayItem::from_untyped(const SyntaxNode& node) {
  if (node.kind() == K::Spread) return ArrayItem(node, Variant::Spread);
  if (Expr::from_untyped(node)) return ArrayItem(node, Variant::Pos);
  return std::nullopt;
}

// There is no positional form here, unlike in arrays: a plain expression is not a dictionary item.
std::optional<DictItem> DictItem::from_untyped(const SyntaxNode& node) {
  switch (node.kind()) {
    case K::Named:
      return DictItem(node, Variant::Named);
    case K::Keyed:
      return DictItem(node, Variant::Keyed);
    case K::Spread:
      return DictItem(node, Variant::Spread);
    default:
      return std::nullopt;
  }
}

// The last test takes in any expression through `Pattern`, so `a.b` qualifies as an item just as
// `a` and `_` do.
std::optional<DestructuringItem> DestructuringItem::from_untyped(const SyntaxNode& node) {
  if (node.kind() == K::Named) return DestructuringItem(node, Variant::Named);
  if (node.kind() == K::Spread) return DestructuringItem(node, Variant::Spread);
  if (Pattern::from_untyped(node)) return DestructuringItem(node, Variant::Pattern);
  return std::nullopt;
}

// The cast repeats the one that set `variant_`, so it succeeds whenever the variant is `Pattern`.
// Named and spread items give none and have to be read through their own types.
std::optional<Pattern> DestructuringItem::pattern() const {
  if (variant_ != Variant::Pattern) return std::nullopt;
  return Pattern::from_untyped(*node_);
}

std::optional<Param> Param::from_untyped(const SyntaxNode& node) {
  if (auto item = DestructuringItem::from_untyped(node)) return Param(*item);
  return std::nullopt;
}

std::optional<ImportItem> ImportItem::from_untyped(const SyntaxNode& node) {
  if (node.kind() == K::ImportItemPath) return ImportItem(node, Variant::Simple);
  if (node.kind() == K::RenamedImportItem) return ImportItem(node, Variant::Renamed);
  return std::nullopt;
}

// `variant_` was set from the node's kind at construction, which is why the casts here and in
// `bound_name` are dereferenced unchecked.
ImportItemPath ImportItem::path() const {
  if (variant_ == Variant::Simple) return *ImportItemPath::from_untyped(*node_);
  return RenamedImportItem::from_untyped(*node_)->path();
}

Ident ImportItem::bound_name() const {
  if (variant_ == Variant::Simple) return ImportItemPath::from_untyped(*node_)->name();
  return RenamedImportItem::from_untyped(*node_)->new_name();
}

std::optional<Imports> Imports::from_untyped(const SyntaxNode& node) {
  if (node.kind() == K::Star) return Imports(node, Variant::Wildcard);
  if (node.kind() == K::ImportItems) return Imports(node, Variant::Items);
  return std::nullopt;
}

// None for a wildcard, whose node is a `Star` and not an `ImportItems`.
std::optional<ImportItems> Imports::items() const { return ImportItems::from_untyped(*node_); }

std::optional<MathAccess> MathAccess::from_untyped(const SyntaxNode& node) {
  if (node.kind() == K::MathIdent) return MathAccess(node, Variant::Ident);
  if (node.kind() == K::MathFieldAccess) return MathAccess(node, Variant::FieldAccess);
  return std::nullopt;
}

MathAccess MathAccess::placeholder() {
  return MathAccess(ast::placeholder(K::MathIdent), Variant::Ident);
}

// Empty for arguments and spaces, which are not delimiters.
std::string_view MathArgItem::delim() const {
  switch (kind) {
    case Kind::Comma:
      return ",";
    case Kind::Semicolon:
      return ";";
    case Kind::LeftParen:
      return "(";
    case Kind::RightParen:
      return ")";
    default:
      return {};
  }
}

Children<Arg, CastPick<Arg>> Args::items() const {
  return Children<Arg, CastPick<Arg>>(node_->children());
}
Children<Param, CastPick<Param>> Params::children() const {
  return Children<Param, CastPick<Param>>(node_->children());
}
Children<DestructuringItem, CastPick<DestructuringItem>> Destructuring::items() const {
  return Children<DestructuringItem, CastPick<DestructuringItem>>(node_->children());
}
Children<ArrayItem, CastPick<ArrayItem>> Array::items() const {
  return Children<ArrayItem, CastPick<ArrayItem>>(node_->children());
}
Children<DictItem, CastPick<DictItem>> Dict::items() const {
  return Children<DictItem, CastPick<DictItem>>(node_->children());
}
Children<ImportItem, CastPick<ImportItem>> ImportItems::iter() const {
  return Children<ImportItem, CastPick<ImportItem>>(node_->children());
}
Children<Ident, CastPick<Ident>> ImportItemPath::iter() const {
  return Children<Ident, CastPick<Ident>>(node_->children());
}
Children<Text, CastPick<Text>> Raw::lines() const {
  return Children<Text, CastPick<Text>>(node_->children());
}

ImportItemPath RenamedImportItem::path() const {
  return child_or_placeholder<ImportItemPath>(*node_);
}
// For `a.b as c` the path is a child node of its own, so this gives `b`, while `new_name` sees
// only direct identifiers and gives `c`.
Ident RenamedImportItem::original_name() const { return path().name(); }
Ident RenamedImportItem::new_name() const { return child_or_placeholder<Ident>(*node_, true); }

// Tells a semicolon that ends embedded code from one that separates rows. In `#x;` the hash sets
// `after_hash`, the expression returns early and leaves it set, and the semicolon is then dropped.
// In `#x ;` the space clears the flag first, so the semicolon is reported as a delimiter.
std::optional<MathArgItem> MathArgPick::operator()(const SyntaxNode& c) {
  // Must come before the flag is cleared below: the expression between the hash and the semicolon
  // has to leave `after_hash` untouched.
  if (auto arg = Arg::from_untyped(c)) return MathArgItem{MathArgItem::Kind::Arg, arg, &c};
  const K k = c.kind();
  if (k == K::Hash) {
    after_hash = true;
    return std::nullopt;
  }
  const bool ends_code = k == K::Semicolon && after_hash;
  // Cleared before either return, so one hash swallows at most one semicolon: in `#x;;` the second
  // one still counts.
  after_hash = false;
  if (ends_code) return std::nullopt;
  switch (k) {
    case K::Space:
      return MathArgItem{MathArgItem::Kind::Space, std::nullopt, &c};
    case K::Comma:
      return MathArgItem{MathArgItem::Kind::Comma, std::nullopt, &c};
    case K::Semicolon:
      return MathArgItem{MathArgItem::Kind::Semicolon, std::nullopt, &c};
    case K::LeftParen:
      return MathArgItem{MathArgItem::Kind::LeftParen, std::nullopt, &c};
    case K::RightParen:
      return MathArgItem{MathArgItem::Kind::RightParen, std::nullopt, &c};
    default:
      return std::nullopt;
  }
}

MathArgItems MathArgs::content_items() const { return MathArgItems(node_->children()); }
// Built on top of `content_items`, so semicolons that merely ended embedded code are gone before
// the arguments are grouped.
MathRowArgs MathArgs::arg_items() const { return MathRowArgs(content_items()); }

namespace {

MathAccess first_math_access(const SyntaxNode& n) {
  for (const auto& c : n.children())
    if (auto a = MathAccess::from_untyped(c)) return *a;
  return MathAccess::placeholder();
}

}  // namespace

MathAccess MathCall::callee() const { return first_math_access(*node_); }
MathAccess MathFieldAccess::target() const { return first_math_access(*node_); }
// Taken from the end because in `a.b` the target `a` is a `MathIdent` as well.
MathIdent MathFieldAccess::field() const { return child_or_placeholder<MathIdent>(*node_, true); }

// Primes count only when they are the child straight after the base. In `a'^b` that child is the
// primes node; in `a^b` it is the hat, so the cast gives none.
std::optional<MathPrimes> MathAttach::primes() const {
  const auto kids = node_->children();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (!Expr::from_untyped(kids[i])) continue;
    if (i + 1 < kids.size()) return MathPrimes::from_untyped(kids[i + 1]);
    return std::nullopt;
  }
  return std::nullopt;
}

// None for an import without an item list, such as `import "x"` or `import "x" as y`.
std::optional<Imports> ModuleImport::imports() const {
  for (const auto& c : node_->children())
    if (auto i = Imports::from_untyped(c)) return i;
  return std::nullopt;
}

// Drops a space that directly follows a `let`, `set`, `show`, `import` or `include`, so that lines
// holding only such statements leave no blanks in the output. Other spaces are kept. State passes
// from sibling to sibling, so a picker belongs to one pass over one child list.
std::optional<Expr> MarkupPick::operator()(const SyntaxNode& c) {
  const K k = c.kind();
  // Reads the flag left by the previous sibling, so it has to run before the flag is updated for
  // this one. A node in between, such as a semicolon, resets the flag and the space after it
  // stays.
  const bool skip = k == K::Space && after_statement;
  after_statement = k == K::LetBinding || k == K::SetRule || k == K::ShowRule ||
                    k == K::ModuleImport || k == K::ModuleInclude;
  if (skip) return std::nullopt;
  return Expr::cast_with_space(c);
}

Children<Expr, MarkupPick> Markup::exprs() const {
  return Children<Expr, MarkupPick>(node_->children());
}
Children<Expr, MathPick> Math::exprs() const { return Children<Expr, MathPick>(node_->children()); }
Children<Expr, CastPick<Expr>> Code::exprs() const {
  return Children<Expr, CastPick<Expr>>(node_->children());
}

std::string Str::get() const { return parser::string_value(node_->leaf_text()); }
Ident ImportItemPath::name() const { return child_or_placeholder<Ident>(*node_, true); }

Markup Strong::body() const { return child_or_placeholder<Markup>(*node_); }
Markup Emph::body() const { return child_or_placeholder<Markup>(*node_); }
Markup Heading::body() const { return child_or_placeholder<Markup>(*node_); }
Markup ListItem::body() const { return child_or_placeholder<Markup>(*node_); }
Markup EnumItem::body() const { return child_or_placeholder<Markup>(*node_); }
Markup TermItem::term() const { return child_or_placeholder<Markup>(*node_); }
// Term and description are both `Markup` children; the term is the first and the description the
// last.
Markup TermItem::description() const { return child_or_placeholder<Markup>(*node_, true); }
Markup ContentBlock::body() const { return child_or_placeholder<Markup>(*node_); }
Math Equation::body() const { return child_or_placeholder<Math>(*node_); }
Math MathDelimited::body() const { return child_or_placeholder<Math>(*node_); }
Expr MathDelimited::open() const { return first_or_none(*node_); }
Expr MathDelimited::close() const { return last_or_none(*node_); }
Expr MathAttach::base() const { return first_or_none(*node_); }
// Searching from the marker makes the order of scripts irrelevant: `a_b^c` and `a^c_b` both give
// top `c` and bottom `b`.
std::optional<Expr> MathAttach::top() const { return first_expr_from(*node_, K::Hat); }
std::optional<Expr> MathAttach::bottom() const { return first_expr_from(*node_, K::Underscore); }
Expr MathFrac::num() const { return first_or_none(*node_); }
Expr MathFrac::denom() const { return last_or_none(*node_); }
Expr MathRoot::radicand() const { return first_or_none(*node_); }
MathArgs MathCall::args() const { return child_or_placeholder<MathArgs>(*node_, true); }
std::optional<ContentBlock> Ref::supplement() const {
  return child_opt<ContentBlock>(*node_, true);
}
Code CodeBlock::body() const { return child_or_placeholder<Code>(*node_); }
Expr Parenthesized::expr() const { return first_or_none(*node_); }
Pattern Parenthesized::pattern() const { return first_pattern(*node_); }
Expr Unary::expr() const { return last_or_none(*node_); }
Expr Binary::lhs() const { return first_or_none(*node_); }
Expr Binary::rhs() const { return last_or_none(*node_); }
Expr FieldAccess::target() const { return first_or_none(*node_); }
// The target may be an identifier too, so the field is searched from the end.
Ident FieldAccess::field() const { return child_or_placeholder<Ident>(*node_, true); }
Expr FuncCall::callee() const { return first_or_none(*node_); }
Args FuncCall::args() const { return child_or_placeholder<Args>(*node_, true); }
Ident Named::name() const { return child_or_placeholder<Ident>(*node_); }
Expr Named::expr() const { return last_or_none(*node_); }
// Scans backwards because the name is itself an identifier and would pass as a pattern: for `b: c`
// a forward scan would return `b`.
Pattern Named::pattern() const {
  const auto kids = node_->children();
  for (std::size_t i = kids.size(); i-- > 0;)
    if (auto p = Pattern::from_untyped(kids[i])) return *p;
  return Pattern::none();
}
Expr Keyed::key() const { return first_or_none(*node_); }
Expr Keyed::expr() const { return last_or_none(*node_); }
Expr Spread::expr() const { return first_or_none(*node_); }
// Set only when the sink is a plain identifier. A bare `..` gives none here and in `sink_expr`,
// whereas `expr` covers the gap with a `None` placeholder.
std::optional<Ident> Spread::sink_ident() const { return child_opt<Ident>(*node_); }
std::optional<Expr> Spread::sink_expr() const { return nth_expr(*node_, 1); }
// Only the very first child can be the name. A closure that starts with its `Params` is anonymous,
// whatever identifiers its body holds.
std::optional<Ident> Closure::name() const {
  const auto kids = node_->children();
  if (kids.empty()) return std::nullopt;
  return Ident::from_untyped(kids.front());
}
Params Closure::params() const { return child_or_placeholder<Params>(*node_); }
Expr Closure::body() const { return last_or_none(*node_); }

// `let f(x) = x` is parsed with a closure node in the pattern's place, which makes it a closure
// binding. `let f = (x) => x` starts with the identifier `f`, so it is a plain binding whose value
// happens to be a closure.
LetBinding::Kind LetBinding::kind() const {
  const Pattern p = first_pattern(*node_);
  if (p.variant() == Pattern::Variant::Normal && p.to_untyped().kind() == K::Closure) {
    const auto name = Closure::from_untyped(p.to_untyped())->name();
    // The placeholder keeps `name` filled whenever `closure` is true; `Kind::bindings`
    // dereferences it on that basis.
    return Kind{true, name.value_or(Ident::placeholder()), std::nullopt};
  }
  return Kind{false, std::nullopt, p};
}

std::vector<Ident> LetBinding::Kind::bindings() const {
  if (closure) return {*name};
  return pattern ? pattern->bindings() : std::vector<Ident>{};
}

// Which expression is the value depends on whether the pattern counts as one. In `let x = 1` the
// pattern `x` is expression 1 and the value expression 2. `_` and `(a, b)` are no expressions, so
// the value is the first. In `let f(x) = x` the closure node is itself the value. `let x` alone
// has no second expression and gives none.
std::optional<Expr> LetBinding::init() const {
  const Pattern p = first_pattern(*node_);
  const bool first =
      p.variant() == Pattern::Variant::Placeholder ||
      p.variant() == Pattern::Variant::Destructuring ||
      (p.variant() == Pattern::Variant::Normal && p.to_untyped().kind() == K::Closure);
  return nth_expr(*node_, first ? 1 : 2);
}

Pattern DestructAssignment::pattern() const { return first_pattern(*node_); }
Expr DestructAssignment::value() const { return last_or_none(*node_); }
Expr SetRule::target() const { return first_or_none(*node_); }
Args SetRule::args() const { return child_or_placeholder<Args>(*node_, true); }
// Searched from the `if` keyword, since the target before it is an expression as well.
std::optional<Expr> SetRule::condition() const { return first_expr_from(*node_, K::If); }
// Finds the last colon among the direct children and takes the nearest expression before it.
// `show: f` has a colon with nothing before it and gives none, meaning the rule applies to all
// that follows; colons inside nested nodes are not seen.
std::optional<Expr> ShowRule::selector() const {
  const auto kids = node_->children();
  // `kids.size()` doubles as the mark for "no colon found", as it is never a valid index.
  std::size_t colon = kids.size();
  for (std::size_t i = kids.size(); i-- > 0;) {
    if (kids[i].kind() == K::Colon) {
      colon = i;
      break;
    }
  }
  if (colon == kids.size()) return std::nullopt;
  for (std::size_t i = colon; i-- > 0;)
    if (auto e = Expr::from_untyped(kids[i])) return e;
  return std::nullopt;
}
Expr ShowRule::transform() const { return last_or_none(*node_); }
Expr Contextual::body() const { return first_or_none(*node_); }
Expr Conditional::condition() const { return first_or_none(*node_); }
Expr Conditional::if_body() const {
  if (auto e = nth_expr(*node_, 2)) return *e;
  return Expr::none();
}
// In an `else if` chain the third expression is itself a `Conditional`, so a chain is read by
// descending through this accessor.
std::optional<Expr> Conditional::else_body() const { return nth_expr(*node_, 3); }
Expr WhileLoop::condition() const { return first_or_none(*node_); }
Expr WhileLoop::body() const { return last_or_none(*node_); }
Pattern ForLoop::pattern() const { return first_pattern(*node_); }
// Searched from `in` and not by count, because a loop pattern may be an expression (`x`) or not
// (`(a, b)`), which would shift the number.
Expr ForLoop::iterable() const { return first_expr_from(*node_, K::In).value_or(Expr::none()); }
Expr ForLoop::body() const { return last_or_none(*node_); }
Expr ModuleImport::source() const { return first_or_none(*node_); }
// Waits for `as`, since in `import m as n` the source `m` is a direct identifier child too.
// Identifiers of an item list sit inside their own node and are not met here.
std::optional<Ident> ModuleImport::new_name() const {
  bool seen_as = false;
  for (const auto& c : node_->children()) {
    seen_as = seen_as || c.kind() == K::As;
    if (seen_as && c.kind() == K::Ident) return Ident::from_untyped(c);
  }
  return std::nullopt;
}
Expr ModuleInclude::source() const { return last_or_none(*node_); }
std::optional<Expr> FuncReturn::body() const { return last_expr(*node_); }

}  // namespace morvane::syntax::ast

// Literal values: texts that do not parse give neutral values.
namespace morvane::syntax::ast {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Gives 0 for an empty text, the same neutral value the character accessors use for "no
// character".
char32_t first_char(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t len = 0;
  return chars::decode(text, 0, &len);
}

// Accepts a text only when all of it is the number: `12a`, an empty text and a value too large for
// `T` give none. `std::from_chars` takes no leading plus sign or blanks, so callers strip those
// first.
template <class T>
std::optional<T> parse_number(std::string_view s, int base = 10) {
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

}  // namespace

char32_t Escape::get() const {
  std::string_view t = node_->leaf_text();
  if (!t.empty()) t.remove_prefix(1);
  if (t.starts_with("u{")) {
    std::uint64_t v = 0;
    std::size_t digits = 0;
    for (std::size_t i = 2; i < t.size() && hex_value(t[i]) >= 0; ++i, ++digits) {
      v = v * 16 + static_cast<unsigned>(hex_value(t[i]));
      // Checked after every digit: `v` is at most 32 bits wide before the next multiplication by
      // 16, so the 64-bit value cannot wrap however many digits follow.
      if (v > 0xFFFFFFFF) return 0;
    }
    // Rejects an empty digit list, values beyond the last Unicode code point and the surrogate
    // range, none of which denote a character.
    if (digits == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    return static_cast<char32_t>(v);
  }
  return first_char(t);
}

// Compares the whole leaf text, so the order of the table does not matter: `--` cannot match the
// entry for `-`. An unlisted text gives 0.
char32_t Shorthand::get() const {
  static constexpr std::pair<std::string_view, char32_t> kTable[] = {
      {"...", 0x2026}, {"~", 0x00A0},   {"-", 0x2212},
      {"--", 0x2013},  {"---", 0x2014}, {"-?", 0x00AD}};
  for (const auto& [text, c] : kTable)
    if (node_->leaf_text() == text) return c;
  return 0;
}

// A table apart from the markup one because the same text can mean another character: `~` is a
// no-break space in markup and the tilde operator here.
char32_t MathShorthand::get() const {
  static constexpr std::pair<std::string_view, char32_t> kTable[] = {
      {"...", 0x2026}, {"-", 0x2212},   {"*", 0x2217},   {"~", 0x223C},   {"!=", 0x2260},
      {":=", 0x2254},  {"::=", 0x2A74}, {"=:", 0x2255},  {"<<", 0x226A},  {"<<<", 0x22D8},
      {">>", 0x226B},  {">>>", 0x22D9}, {"<=", 0x2264},  {">=", 0x2265},  {"->", 0x2192},
      {"-->", 0x27F6}, {"|->", 0x21A6}, {">->", 0x21A3}, {"->>", 0x21A0}, {"<-", 0x2190},
      {"<--", 0x27F5}, {"<-<", 0x21A2}, {"<<-", 0x219E}, {"<->", 0x2194}, {"<-->", 0x27F7},
      {"~>", 0x21DD},  {"~~>", 0x27FF}, {"<~", 0x21DC},  {"<~~", 0x2B33}, {"=>", 0x21D2},
      {"|=>", 0x2907}, {"==>", 0x27F9}, {"<==", 0x27F8}, {"<=>", 0x21D4}, {"<==>", 0x27FA},
      {"[|", 0x27E6},  {"|]", 0x27E7},  {"||", 0x2016}};
  for (const auto& [text, c] : kTable)
    if (node_->leaf_text() == text) return c;
  return 0;
}

// The result is the text between the angle brackets, as a view of the leaf's text and not a copy.
std::string_view Label::get() const {
  std::string_view t = node_->leaf_text();
  while (t.starts_with('<')) t.remove_prefix(1);
  while (t.ends_with('>')) t.remove_suffix(1);
  return t;
}

// Reads the name from the marker child alone, so a supplement in brackets is not part of it. Empty
// when there is no marker.
std::string_view Ref::target() const {
  const SyntaxNode* marker = first_child(*node_, K::RefMarker);
  if (!marker) return {};
  std::string_view t = marker->leaf_text();
  while (t.starts_with('@')) t.remove_prefix(1);
  return t;
}

// The two-character prefix picks the base and is cut off, as `std::from_chars` does not skip it:
// `0xff` is read as `ff` in base 16 and gives 255, `0b101` gives 5. A bare `0x` leaves no digits
// and gives 0.
std::int64_t Int::get() const {
  const std::string_view t = node_->leaf_text();
  int base = 10;
  std::string_view digits = t;
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o' || t[1] == 'b')) {
    base = t[1] == 'x' ? 16 : t[1] == 'o' ? 8 : 2;
    digits = t.substr(2);
  }
  // A literal above the signed 64-bit maximum does not parse and becomes 0; it neither wraps nor
  // saturates.
  return parse_number<std::int64_t>(digits, base).value_or(0);
}

namespace {
double parse_float(std::string_view s) { return read_float(s).value_or(0.0); }
}  // namespace

double Float::get() const { return parse_float(node_->leaf_text()); }

// Splits at the end of the number by walking back over lowercase letters and `%`. `12.5pt` gives
// 12.5 and `Pt`; in `1e3em` the walk stops at the digit 3, so the exponent stays with the number.
// The value is not scaled: `50%` gives 50, not 0.5. A suffix that matches no unit is left as
// `Percent`.
std::pair<double, Unit> Numeric::get() const {
  const std::string_view t = node_->leaf_text();
  std::size_t split = t.size();
  while (split > 0 && ((t[split - 1] >= 'a' && t[split - 1] <= 'z') || t[split - 1] == '%'))
    --split;
  const std::string_view suffix = t.substr(split);
  // Matched by length and letters rather than against a table of strings: every length
  // literal in a document comes through here.
  Unit unit = Unit::Percent;
  // Reads two characters without a check, so it may be called only inside the branch where the
  // suffix has length 2. The array type holds the two letters and the closing NUL.
  const auto is = [&](const char(&s)[3]) { return suffix[0] == s[0] && suffix[1] == s[1]; };
  if (suffix.size() == 2) {
    if (is("pt"))
      unit = Unit::Pt;
    else if (is("em"))
      unit = Unit::Em;
    else if (is("mm"))
      unit = Unit::Mm;
    else if (is("cm"))
      unit = Unit::Cm;
    else if (is("in"))
      unit = Unit::In;
    else if (is("fr"))
      unit = Unit::Fr;
  } else if (suffix == "rad") {
    unit = Unit::Rad;
  } else if (suffix == "deg") {
    unit = Unit::Deg;
  }
  return {parse_float(t.substr(0, split)), unit};
}

// One level for each character of the marker: `===` gives 3. A missing marker gives 1, so the
// depth is never 0.
std::size_t Heading::depth() const {
  const SyntaxNode* marker = first_child(*node_, K::HeadingMarker);
  const std::size_t n = marker ? marker->leaf_text().size() : 0;
  return n == 0 ? 1 : n;
}

// An explicit number such as `3.` gives 3. A plain `+` has no digits left after stripping and
// gives none, as does a number too large for 64 bits.
std::optional<std::uint64_t> EnumItem::number() const {
  for (const auto& c : node_->children()) {
    if (c.kind() != K::EnumMarker) continue;
    std::string_view t = c.leaf_text();
    while (t.ends_with('.')) t.remove_suffix(1);
    if (t.starts_with('+')) t.remove_prefix(1);
    if (auto n = parse_number<std::uint64_t>(t)) return n;
  }
  return std::nullopt;
}

// An equation is a block when a space follows the opening dollar and another precedes the closing
// one: `$ x $` is one, `$x$` and `$ x$` are not. The size test keeps both indices inside the child
// list.
bool Equation::block() const {
  const auto kids = node_->children();
  return kids.size() >= 2 && kids[1].kind() == K::Space && kids[kids.size() - 2].kind() == K::Space;
}

// Looks at the outermost children only; at least two are required so that one child cannot serve
// as both parentheses.
bool Math::was_deparenthesized() const {
  const auto kids = node_->children();
  return kids.size() >= 2 && kids.front().kind() == K::LeftParen &&
         kids.back().kind() == K::RightParen;
}

// Reads the degree from the root sign itself: U+221B is the cube root and U+221C the fourth root.
// A plain square root has no index.
std::optional<std::uint8_t> MathRoot::index() const {
  const auto kids = node_->children();
  if (kids.empty()) return std::nullopt;
  const char32_t c = first_char(kids.front().leaf_text());
  if (c == 0x221B) return 3;
  if (c == 0x221C) return 4;
  return std::nullopt;
}

// The operand is a child node of its own, so operators inside it are not seen: `-(+x)` gives
// `Neg`.
UnOp Unary::op() const {
  for (const auto& c : node_->children()) {
    if (c.kind() == K::Plus) return UnOp::Pos;
    if (c.kind() == K::Minus) return UnOp::Neg;
    if (c.kind() == K::Not) return UnOp::Not;
  }
  return UnOp::Pos;
}

// Takes the first operator token among the direct children. `not in` arrives as two tokens, so
// `Not` is only remembered until `In` decides between the two forms; a `not` inside an operand
// lies in a nested node and does not set the flag. Without an operator the result is `Add`.
BinOp Binary::op() const {
  bool not_seen = false;
  for (const auto& c : node_->children()) {
    switch (c.kind()) {
      case K::Not:
        not_seen = true;
        break;
      case K::Plus:
        return BinOp::Add;
      case K::Minus:
        return BinOp::Sub;
      case K::Star:
        return BinOp::Mul;
      case K::Slash:
        return BinOp::Div;
      case K::And:
        return BinOp::And;
      case K::Or:
        return BinOp::Or;
      case K::EqEq:
        return BinOp::Eq;
      case K::ExclEq:
        return BinOp::Neq;
      case K::Lt:
        return BinOp::Lt;
      case K::LtEq:
        return BinOp::Leq;
      case K::Gt:
        return BinOp::Gt;
      case K::GtEq:
        return BinOp::Geq;
      case K::Eq:
        return BinOp::Assign;
      case K::In:
        return not_seen ? BinOp::NotIn : BinOp::In;
      case K::PlusEq:
        return BinOp::AddAssign;
      case K::HyphEq:
        return BinOp::SubAssign;
      case K::StarEq:
        return BinOp::MulAssign;
      case K::SlashEq:
        return BinOp::DivAssign;
      default:
        break;
    }
  }
  return BinOp::Add;
}

namespace {

// Only a fence of three or more backticks can carry a language or make a block.
bool fenced(const SyntaxNode& raw) {
  const SyntaxNode* delim = first_child(raw, K::RawDelim);
  return delim && delim->leaf_text().size() >= 3;
}

// Covers line feed, vertical tab, form feed and carriage return (U+000A to U+000D), next line, and
// the line and paragraph separators.
bool has_line_terminator(std::string_view t) {
  for (std::size_t i = 0; i < t.size();) {
    std::size_t len = 0;
    const char32_t c = chars::decode(t, i, &len);
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
    // Steps at least one byte even if the decoder reports length 0, so the loop always ends.
    i += len == 0 ? 1 : len;
  }
  return false;
}

// The file stem of a path: its last component without the extension; none for an
// empty path, a root or one ending in "..".
std::optional<std::string_view> file_stem(std::string_view path) {
  std::string_view last;
  std::size_t i = 0;
  // Runs once more when `i` equals the size, which handles the piece after a trailing slash. For
  // `lib/util.x/` the pieces are `lib`, `util.x` and an empty one that is ignored, leaving
  // `util.x` and the stem `util`.
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view seg = path.substr(i, j - i);
    if (!seg.empty() && seg != ".") last = seg;
    i = j + 1;
  }
  if (last.empty() || last == "..") return std::nullopt;
  const std::size_t dot = last.rfind('.');
  // A dot in first place starts a hidden name, not an extension, so `.cfg` is returned whole. Only
  // the last extension goes: `a.b.c` gives `a.b`.
  if (dot == std::string_view::npos || dot == 0) return last;
  return last.substr(0, dot);
}

}  // namespace

// None for inline raw text, even if a `RawLang` child were present.
const SyntaxNode* Raw::lang() const {
  return fenced(*node_) ? first_child(*node_, K::RawLang) : nullptr;
}

// Three backticks alone are not enough: a fenced text written on one line stays inline, because
// none of its trimmed parts holds a line break.
bool Raw::block() const {
  if (!fenced(*node_)) return false;
  for (const auto& c : node_->children())
    if (c.kind() == K::RawTrimmed && has_line_terminator(c.leaf_text())) return true;
  return false;
}

// The first character decides for the whole text: `12` is a number, `x` a character. An empty text
// counts as a character and is never decoded.
MathTextKind MathText::get() const {
  const std::string_view t = node_->leaf_text();
  const bool number = !t.empty() && chars::is_numeric(first_char(t));
  return {number ? MathTextKind::Kind::Number : MathTextKind::Kind::Character, t};
}

// Derives the name an import without `as` or items binds. `m` gives `m`, `a.b` gives `b`,
// `"@ns/util:1.0.0"` gives `util` and `"lib/util.x"` gives `util`. Other expressions are known
// only at evaluation and give `Dynamic`.
std::expected<std::string, BareImportError> ModuleImport::bare_name() const {
  const auto source = nth_expr(*node_, 1);
  if (!source) return std::unexpected(BareImportError::Dynamic);
  if (auto id = source->as<Ident>()) return std::string(id->as_str());
  if (auto access = source->as<FieldAccess>()) return std::string(access->field().as_str());
  const auto str = source->as<Str>();
  if (!str) return std::unexpected(BareImportError::Dynamic);
  const std::string s = str->get();
  std::string candidate;
  if (s.starts_with('@')) {
    auto ref = PackageRef::from_str(s);
    if (!ref) return std::unexpected(BareImportError::PackageInvalid);
    candidate = std::move(ref->name);
  } else {
    const auto stem = file_stem(s);
    if (!stem) return std::unexpected(BareImportError::PathInvalid);
    candidate = std::string(*stem);
  }
  // Package names and file stems come from free text, so they must still pass as identifiers; a
  // failure is `PathInvalid` for both. The identifier and field cases returned earlier and skip
  // this test.
  if (!is_ident(candidate)) return std::unexpected(BareImportError::PathInvalid);
  return candidate;
}

}  // namespace morvane::syntax::ast
