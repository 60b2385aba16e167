// Code sequences, the expression dispatcher, literals, collections and operators.

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "morvane/library/foundations/alike.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/label.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/symbol.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/model/par.hpp"
#include "vm.hpp"

namespace morvane::eval {

using syntax::SyntaxKind;
using K = Value::Kind;

const Content& shared_space() {
  static const Content c = Content::make(library::SpaceElem{});
  return c;
}

namespace {

const Content& shared_linebreak() {
  static const Content c = Content::make(library::LinebreakElem{});
  return c;
}
const Content& shared_parbreak() { return library::shared_parbreak(); }

SourceResult<Value> not_yet(const syntax::SyntaxNode& node) {
  return std::unexpected(
      error_at(node.span(), std::string(syntax::name(node.kind())) + " cannot be evaluated yet"));
}

std::optional<Content> as_content(const Value& v) {
  if (const Content* c = v.get_if<Content>()) return *c;
  if (const Str* s = v.get_if<Str>()) return Content::make(library::TextElem{*s});
  if (const library::Symbol* s = v.get_if<library::Symbol>()) {
    return Content::make(library::SymbolElem{Str{SharedString(library::symbol_get(*s))}});
  }
  return std::nullopt;
}

}  // namespace

// Joins `v` onto `out`. Content held only here is extended in place, so a loop that
// joins content stays linear.
library::HintedStrResult<void> join_into(Value& out, Value v) {
  if (out.kind() == K::None) {
    out = std::move(v);
    return {};
  }
  if (v.kind() == K::None) return {};
  if (out.kind() == K::Content) {
    if (auto c = as_content(v)) {
      library::content_add_assign(std::get<Content>(out.repr_mut()), std::move(*c));
      return {};
    }
  }
  auto joined = library::ops::join(out, v);
  if (!joined) return std::unexpected(std::move(joined.error()));
  out = std::move(*joined);
  return {};
}

namespace {

void warn_for_discarded_content(Vm& vm, const Value& output) {
  if (!vm.flow || vm.flow->kind != FlowEvent::Kind::Return || !vm.flow->value ||
      vm.flow->conditional)
    return;
  if (output.kind() != K::Content) return;
  warn_at(vm.engine, vm.flow->span, "this return unconditionally discards the content before it",
          {"try omitting the `return` to automatically join all values"});
}

SourceResult<Value> rule_refused(const syntax::SyntaxNode& node) {
  const char* which = node.kind() == SyntaxKind::SetRule ? "set" : "show";
  return std::unexpected(error_at(
      node.span(), std::string(which) + " is only allowed directly in code and content blocks"));
}

}  // namespace

namespace {

// A rule styles the rest of its sequence: what came before it waits in a frame, and the
// rest is styled when the sequence ends, innermost rule first, in a loop rather than
// one nested call per rule.
struct CodeFrame {
  Value output;
  Rule rule;
  Span span;
};

SourceResult<Value> eval_code_rest(Vm& vm, CodeIter& it, CodeIter end) {
  auto outer = std::exchange(vm.flow, std::nullopt);
  std::vector<CodeFrame> frames;
  Value output;
  for (; it != end; ++it) {
    const ast::Expr expr = *it;
    const auto& node = expr.to_untyped();
    if (const auto set = expr.as<ast::SetRule>()) {
      auto styles = eval_set_rule(vm, *set);
      if (!styles) return std::unexpected(std::move(styles.error()));
      if (vm.flow) break;
      frames.push_back(CodeFrame{std::exchange(output, Value()), std::move(*styles), node.span()});
      continue;
    }
    if (const auto show = expr.as<ast::ShowRule>()) {
      auto recipe = eval_show_rule(vm, *show);
      if (!recipe) return std::unexpected(std::move(recipe.error()));
      if (vm.flow) break;
      frames.push_back(CodeFrame{std::exchange(output, Value()), std::move(*recipe), node.span()});
      continue;
    }
    auto v = eval_expr(vm, expr);
    if (!v) return v;
    if (auto joined = join_into(output, std::move(*v)); !joined) {
      return std::unexpected(error_at(node.span(), std::move(joined.error())));
    }
    if (vm.flow) {
      warn_for_discarded_content(vm, output);
      break;
    }
  }
  // Frames with nothing before their rule keep the rest pending, so a run of rules
  // becomes one style list.
  std::optional<PendingRules> rest;
  while (!frames.empty()) {
    CodeFrame frame = std::move(frames.back());
    frames.pop_back();
    if (!rest) rest.emplace(library::display(output));
    if (auto applied = rest->apply(vm, std::move(frame.rule)); !applied)
      return std::unexpected(std::move(applied.error()));
    if (frame.output.kind() == K::None) {
      if (vm.flow) warn_for_discarded_content(vm, Value(Content()));
      continue;
    }
    output = std::move(frame.output);
    if (auto joined = join_into(output, Value(rest->take())); !joined) {
      return std::unexpected(error_at(frame.span, std::move(joined.error())));
    }
    rest.reset();
    if (vm.flow) warn_for_discarded_content(vm, output);
  }
  if (rest) output = Value(rest->take());
  if (outer) vm.flow = std::move(outer);
  return output;
}

}  // namespace

namespace {

// The only expression of a block when it is a name or a literal, which bind nothing.
std::optional<ast::Expr> lone_name_or_literal(ast::Code code) {
  const auto exprs = code.exprs();
  auto it = exprs.begin();
  if (it == exprs.end()) return std::nullopt;
  const ast::Expr first = *it;
  switch (first.to_untyped().kind()) {
    case SyntaxKind::Ident:
    case SyntaxKind::None:
    case SyntaxKind::Auto:
    case SyntaxKind::Bool:
    case SyntaxKind::Int:
    case SyntaxKind::Float:
    case SyntaxKind::Numeric:
    case SyntaxKind::Str:
      break;
    default:
      return std::nullopt;
  }
  if (++it != exprs.end()) return std::nullopt;
  return first;
}

}  // namespace

SourceResult<Value> eval_code(Vm& vm, ast::Code code) {
  const auto exprs = code.exprs();
  auto it = exprs.begin();
  return eval_code_rest(vm, it, exprs.end());
}

namespace {

// The values of the last few numeric literals evaluated on this thread, by their text. A
// document writes the same few lengths over and over (`above: 1em` on every block), and
// reading the number from its text costs far more than matching the text. Only short
// texts are kept, in place.
class LastNumerics {
 public:
  const Value* find(std::string_view text) const {
    for (const Slot& s : slots_) {
      if (s.size == text.size() && s.size != 0 && same_text(s, text)) return &s.value;
    }
    return nullptr;
  }
  void keep(std::string_view text, const Value& value) {
    if (text.empty() || text.size() > sizeof(Slot::text)) return;
    Slot& s = slots_[next_];
    next_ = (next_ + 1) % slots_.size();
    std::memcpy(s.text, text.data(), text.size());
    s.size = static_cast<std::uint8_t>(text.size());
    s.value = value;
  }

 private:
  struct Slot {
    char text[15];
    std::uint8_t size = 0;
    Value value;
  };
  // A byte loop: the texts are a few bytes long, shorter than a call to compare them.
  static bool same_text(const Slot& s, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (s.text[i] != text[i]) return false;
    }
    return true;
  }
  std::array<Slot, 4> slots_;
  std::size_t next_ = 0;
};

Value numeric_value(ast::Numeric numeric) {
  auto [v, unit] = numeric.get();
  if (std::isnan(v)) v = 0;
  using U = ast::Unit;
  switch (unit) {
    case U::Pt:
      return Value(library::Length{v * 127, 0});
    case U::Mm:
      return Value(library::Length{v * 360, 0});
    case U::Cm:
      return Value(library::Length{v * 3600, 0});
    case U::In:
      return Value(library::Length{v * 9144, 0});
    case U::Em:
      return Value(library::Length{0, v});
    case U::Rad:
      return Value(library::Angle{v});
    case U::Deg:
      return Value(library::Angle{v * 0.017453292519943295});
    case U::Fr:
      return Value(library::Fr{v});
    case U::Percent:
      return Value(library::Ratio{v / 100});
  }
  return Value();
}

}  // namespace

Value eval_numeric(ast::Numeric numeric) {
  thread_local LastNumerics last;
  const std::string_view text = numeric.to_untyped().leaf_text();
  if (const Value* v = last.find(text)) return *v;
  Value v = numeric_value(numeric);
  last.keep(text, v);
  return v;
}

namespace {

void append_array(Array& out, Value v) {
  Array& a = std::get<Array>(v.repr_mut());
  auto& into = out.items.make_mut();
  if (a.items.is_unique()) {
    for (Value& x : a.items.make_mut()) into.push_back(std::move(x));
  } else {
    for (const Value& x : a.items) into.push_back(x);
  }
}

SourceResult<Value> eval_array(Vm& vm, ast::Array node) {
  Array out;
  bool only_none_spreads = true;
  const auto items = node.items();
  for (auto it = items.begin(); it != items.end(); ++it) {
    const ast::ArrayItem item = *it;
    if (item.variant() == ast::ArrayItem::Variant::Pos) {
      auto v = eval_expr(vm, item.as<ast::Expr>().value_or(ast::Expr::none()));
      if (!v) return v;
      out.items.make_mut().push_back(std::move(*v));
      only_none_spreads = false;
      continue;
    }
    const auto spread = *item.as<ast::Spread>();
    auto v = eval_expr(vm, spread.expr());
    if (!v) return v;
    if (v->kind() == K::None) continue;
    if (v->kind() == K::Array) {
      append_array(out, std::move(*v));
      only_none_spreads = false;
      continue;
    }
    auto failure = SourceDiagnostic::error(
        item.to_untyped().span(),
        SharedString("cannot spread " + std::string(library::type_name_of(*v)) + " into array"));
    if (v->kind() == K::Dict && only_none_spreads) {
      bool all_dicts = true;
      for (auto rest = std::next(it); rest != items.end() && all_dicts; ++rest) {
        const ast::ArrayItem r = *rest;
        if (r.variant() != ast::ArrayItem::Variant::Spread) {
          all_dicts = false;
          break;
        }
        auto rv = eval_expr(vm, r.as<ast::Spread>()->expr());
        all_dicts = rv && rv->kind() == K::Dict;
      }
      if (all_dicts) {
        std::string text(node.to_untyped().full_text().view());
        if (auto p = text.find('('); p != std::string::npos) text.replace(p, 1, "(: ");
        failure.hint(SharedString("add a colon to create a dictionary instead: `" + text + "`"));
      }
    }
    return std::unexpected(Diagnostics({std::move(failure)}));
  }
  return Value(std::move(out));
}

namespace {

// The dictionaries literals of a few named plain values wrote last on this thread, and
// their pairs as written. A document that gives many elements the same small
// dictionaries (`inset: (x: 2pt), stroke: (top: red)` on every block of a list) writes
// them anew for each, and building a map costs more than evaluating its values; a
// literal whose pairs come out alike shares the map of the last such one instead,
// which stays as it is since a map is copied before it is changed.
struct LastDict {
  static constexpr std::size_t kMaxPairs = 4;
  std::array<utils::SlimString, kMaxPairs> names;
  std::array<Value, kMaxPairs> values;
  std::size_t size = 0;
  Dict dict;
};
// A few, as an element takes several dictionaries at a time.
struct LastDicts {
  std::array<LastDict, 4> slots;
  std::size_t next = 0;
};

// The pairs of a literal made only of named pairs, evaluated and not yet in a map. The
// values are made only as far as `size`: most literals hold one or two, and making and
// dropping all four took a tenth of evaluating one.
class NamedPairs {
 public:
  NamedPairs() {}  // NOLINT: the slots stay unmade
  NamedPairs(const NamedPairs&) = delete;
  NamedPairs& operator=(const NamedPairs&) = delete;
  ~NamedPairs() { clear(); }

  std::size_t size() const { return size_; }
  bool full() const { return size_ == LastDict::kMaxPairs; }
  std::string_view name(std::size_t i) const { return names_[i]; }
  Value& value(std::size_t i) { return slots_[i].value; }
  const Value& value(std::size_t i) const { return slots_[i].value; }
  void push(std::string_view name, Value&& value) {
    names_[size_] = name;
    std::construct_at(&slots_[size_].value, std::move(value));
    ++size_;
  }
  void clear() {
    for (std::size_t i = 0; i < size_; ++i) std::destroy_at(&slots_[i].value);
    size_ = 0;
  }

 private:
  union Slot {
    Slot() {}   // NOLINT: unmade until pushed
    ~Slot() {}  // NOLINT: the owner drops what it made
    Value value;
  };
  std::array<std::string_view, LastDict::kMaxPairs> names_;
  std::array<Slot, LastDict::kMaxPairs> slots_;
  std::size_t size_ = 0;
};

bool same_as_last(const NamedPairs& pairs, const LastDict& last) {
  if (pairs.size() != last.size || !last.dict.p) return false;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (last.names[i] != pairs.name(i) || !library::alike_plain(pairs.value(i), last.values[i]))
      return false;
  }
  return true;
}

Dict dict_of_pairs(NamedPairs& pairs) {
  thread_local LastDicts last;
  for (const LastDict& slot : last.slots) {
    if (same_as_last(pairs, slot)) return slot.dict;
  }
  Dict out;
  bool keep = true;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    keep = keep && library::alike_plain(pairs.value(i), pairs.value(i));
  }
  LastDict* slot = nullptr;
  if (keep) {
    slot = &last.slots[last.next];
    last.next = (last.next + 1) % last.slots.size();
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (slot != nullptr) {
      slot->names[i] = utils::SlimString(pairs.name(i));
      slot->values[i] = pairs.value(i);
    }
    library::dict_insert(out, std::string(pairs.name(i)), std::move(pairs.value(i)));
  }
  if (slot != nullptr) {
    slot->size = pairs.size();
    slot->dict = out;
  }
  return out;
}

}  // namespace

SourceResult<Value> eval_dict(Vm& vm, ast::Dict node) {
  Dict out;
  std::vector<SourceDiagnostic> key_errors;
  // Named pairs are held back while they are the only items and few; the first other
  // item puts them into the map in written order.
  NamedPairs pending;
  bool only_pairs = true;
  auto put_pending = [&] {
    for (std::size_t i = 0; i < pending.size(); ++i)
      library::dict_insert(out, std::string(pending.name(i)), std::move(pending.value(i)));
    pending.clear();
    only_pairs = false;
  };
  for (const ast::DictItem item : node.items()) {
    switch (item.variant()) {
      case ast::DictItem::Variant::Named: {
        const auto [name, e] = named_parts(*item.as<ast::Named>());
        auto v = eval_expr(vm, e);
        if (!v) return v;
        if (only_pairs && !pending.full()) {
          pending.push(name, std::move(*v));
          break;
        }
        put_pending();
        library::dict_insert(out, std::string(name), std::move(*v));
        break;
      }
      case ast::DictItem::Variant::Keyed: {
        put_pending();
        const auto keyed = *item.as<ast::Keyed>();
        auto k = eval_expr(vm, keyed.key());
        if (!k) return k;
        std::string key;
        if (auto s = library::Cast<Str>::from(*k)) {
          key = std::string(s->text.view());
        } else {
          for (auto& d : error_at(keyed.key().to_untyped().span(), std::move(s.error())))
            key_errors.push_back(d);
        }
        auto v = eval_expr(vm, keyed.expr());
        if (!v) return v;
        library::dict_insert(out, std::move(key), std::move(*v));
        break;
      }
      case ast::DictItem::Variant::Spread: {
        put_pending();
        auto v = eval_expr(vm, item.as<ast::Spread>()->expr());
        if (!v) return v;
        if (v->kind() == K::None) break;
        if (v->kind() != K::Dict) {
          return std::unexpected(error_at(
              item.to_untyped().span(),
              "cannot spread " + std::string(library::type_name_of(*v)) + " into dictionary"));
        }
        library::dict_add_assign(out, std::move(std::get<Dict>(v->repr_mut())));
        break;
      }
    }
  }
  if (only_pairs) return pending.size() == 0 ? Value(Dict()) : Value(dict_of_pairs(pending));
  if (!key_errors.empty()) return std::unexpected(Diagnostics(std::move(key_errors)));
  return Value(std::move(out));
}

SourceResult<Value> eval_unary(Vm& vm, ast::Unary node) {
  auto v = eval_expr(vm, node.expr());
  if (!v) return v;
  library::ops::Result r;
  switch (node.op()) {
    case ast::UnOp::Pos:
      r = library::ops::pos(*v);
      break;
    case ast::UnOp::Neg:
      r = library::ops::neg(*v);
      break;
    case ast::UnOp::Not:
      r = library::ops::not_(*v);
      break;
  }
  return library::at(std::move(r), node.to_untyped().span());
}

library::ops::Result keep_right(const Value&, const Value& b) { return b; }
library::ops::Result op_eq(const Value& a, const Value& b) { return library::ops::eq(a, b); }
library::ops::Result op_neq(const Value& a, const Value& b) { return library::ops::neq(a, b); }

// The operands are handed over, so an operator that can reuse them (`add_owned`) does.
// The operator is the caller's: finding it is a walk over the node's children.
template <class Op>
SourceResult<Value> apply_binary(Vm& vm, ast::Binary node, ast::BinOp kind, Op op) {
  auto lhs = eval_expr(vm, node.lhs());
  if (!lhs) return lhs;
  if (kind == ast::BinOp::And && lhs->kind() == K::Bool && !*lhs->get_if<bool>()) return lhs;
  if (kind == ast::BinOp::Or && lhs->kind() == K::Bool && *lhs->get_if<bool>()) return lhs;
  auto rhs = eval_expr(vm, node.rhs());
  if (!rhs) return rhs;
  return library::at(op(std::move(*lhs), std::move(*rhs)), node.to_untyped().span());
}

template <class Op>
SourceResult<Value> apply_assignment(Vm& vm, ast::Binary node, ast::BinOp kind, Op op) {
  auto rhs = eval_expr(vm, node.rhs());
  if (!rhs) return rhs;
  const ast::Expr lhs = node.lhs();
  if (kind == ast::BinOp::Assign) {
    if (auto field = lhs.as<ast::FieldAccess>()) {
      auto dict = access_dict(vm, *field);
      if (!dict) return std::unexpected(std::move(dict.error()));
      library::dict_insert(**dict, std::string(field->field().as_str()), std::move(*rhs));
      return Value();
    }
  }
  auto place = access(vm, lhs);
  if (!place) return std::unexpected(std::move(place.error()));
  // A counter stepped by an integer is changed where it is stored; an overflow goes the
  // general way, which reports it.
  if ((kind == ast::BinOp::AddAssign || kind == ast::BinOp::SubAssign) &&
      (*place)->kind() == K::Int && rhs->kind() == K::Int) {
    auto& x = std::get<std::int64_t>((*place)->repr_mut());
    const std::int64_t y = *rhs->get_if<std::int64_t>();
    std::int64_t r;
    if (!(kind == ast::BinOp::AddAssign ? __builtin_add_overflow(x, y, &r)
                                        : __builtin_sub_overflow(x, y, &r))) {
      x = r;
      return Value();
    }
  }
  Value old = std::exchange(**place, Value());
  auto r = op(std::move(old), std::move(*rhs));
  if (!r) return std::unexpected(error_at(node.to_untyped().span(), std::move(r.error())));
  **place = std::move(*r);
  return Value();
}

SourceResult<Value> eval_binary(Vm& vm, ast::Binary node) {
  namespace ops = library::ops;
  using B = ast::BinOp;
  const auto kind = node.op();
  switch (kind) {
    case B::Add:
      return apply_binary(vm, node, kind, ops::add_owned);
    case B::Sub:
      return apply_binary(vm, node, kind, ops::sub);
    case B::Mul:
      return apply_binary(vm, node, kind, ops::mul);
    case B::Div:
      return apply_binary(vm, node, kind, ops::div);
    case B::And:
      return apply_binary(vm, node, kind, ops::and_);
    case B::Or:
      return apply_binary(vm, node, kind, ops::or_);
    case B::Eq:
      return apply_binary(vm, node, kind, op_eq);
    case B::Neq:
      return apply_binary(vm, node, kind, op_neq);
    case B::Lt:
      return apply_binary(vm, node, kind, ops::lt);
    case B::Leq:
      return apply_binary(vm, node, kind, ops::leq);
    case B::Gt:
      return apply_binary(vm, node, kind, ops::gt);
    case B::Geq:
      return apply_binary(vm, node, kind, ops::geq);
    case B::In:
      return apply_binary(vm, node, kind, ops::in_);
    case B::NotIn:
      return apply_binary(vm, node, kind, ops::not_in);
    case B::Assign:
      return apply_assignment(vm, node, kind, keep_right);
    case B::AddAssign:
      return apply_assignment(vm, node, kind, ops::add_owned);
    case B::SubAssign:
      return apply_assignment(vm, node, kind, ops::sub);
    case B::MulAssign:
      return apply_assignment(vm, node, kind, ops::mul);
    case B::DivAssign:
      return apply_assignment(vm, node, kind, ops::div);
  }
  return Value();
}

SourceResult<Value> eval_ident(Vm& vm, ast::Ident ident) {
  auto b = vm.scopes.get(ident.as_str());
  if (!b) return std::unexpected(error_at(ident.to_untyped().span(), std::move(b.error())));
  if ((*b)->deprecation) {
    auto w = library::at_span(HintedString(*(*b)->deprecation), ident.to_untyped().span());
    for (auto d : w) {
      d.severity = library::Severity::Warning;
      vm.engine.sink_warn(std::move(d));
    }
  }
  return (*b)->value;
}

template <class V>
V view(ast::Expr e) {
  return *e.as<V>();
}

SourceResult<Value> dispatch(Vm& vm, ast::Expr expr) {
  const auto& node = expr.to_untyped();
  switch (node.kind()) {
    case SyntaxKind::Text:
      // The text the tree holds, shared: a long piece of markup is not copied again at
      // every evaluation.
      return Value(Content::make(library::TextElem{Str{node.leaf_string()}}));
    case SyntaxKind::Space:
      return Value(shared_space());
    case SyntaxKind::Linebreak:
      return Value(shared_linebreak());
    case SyntaxKind::Parbreak:
      return Value(shared_parbreak());
    case SyntaxKind::Escape:
      return Value(library::symbol_runtime_char(view<ast::Escape>(expr).get()));
    case SyntaxKind::Shorthand:
      return Value(library::symbol_runtime_char(view<ast::Shorthand>(expr).get()));
    case SyntaxKind::MathShorthand:
      return Value(library::symbol_runtime_char(view<ast::MathShorthand>(expr).get()));
    case SyntaxKind::Ident:
      return eval_ident(vm, view<ast::Ident>(expr));
    case SyntaxKind::None:
      return Value();
    case SyntaxKind::Auto:
      return Value(library::AutoValue{});
    case SyntaxKind::Bool:
      return Value(view<ast::Bool>(expr).get());
    case SyntaxKind::Int:
      return Value(view<ast::Int>(expr).get());
    case SyntaxKind::Float:
      return Value(view<ast::Float>(expr).get());
    case SyntaxKind::Str:
      return Value(Str{SharedString(view<ast::Str>(expr).get())});
    case SyntaxKind::Label: {
      // The syntax gives every label a name; an empty one still fails cleanly.
      auto label = library::label_construct(view<ast::Label>(expr).get());
      if (!label) return std::unexpected(error_at(node.span(), label.error().view()));
      return Value(*label);
    }
    case SyntaxKind::Numeric:
      return eval_numeric(view<ast::Numeric>(expr));
    case SyntaxKind::CodeBlock: {
      const ast::Code body = view<ast::CodeBlock>(expr).body();
      if (const auto single = lone_name_or_literal(body)) {
        // Such a block binds nothing, so it needs no scope of its own: a fill function's
        // `{ silver }` then costs no scope made and dropped. A failure leaves the scope
        // entered, as the general path does.
        auto v = eval_expr(vm, *single);
        if (!v) vm.scopes.enter();
        return v;
      }
      vm.scopes.enter();
      auto v = eval_code(vm, body);
      if (v) vm.scopes.exit();
      return v;
    }
    case SyntaxKind::ContentBlock: {
      auto c = eval_markup_block(vm, view<ast::ContentBlock>(expr));
      if (!c) return std::unexpected(std::move(c.error()));
      return Value(std::move(*c));
    }
    case SyntaxKind::Parenthesized:
      return eval_expr(vm, view<ast::Parenthesized>(expr).expr());
    case SyntaxKind::Array:
      return eval_array(vm, view<ast::Array>(expr));
    case SyntaxKind::Dict:
      return eval_dict(vm, view<ast::Dict>(expr));
    case SyntaxKind::Unary:
      return eval_unary(vm, view<ast::Unary>(expr));
    case SyntaxKind::Binary:
      return eval_binary(vm, view<ast::Binary>(expr));
    case SyntaxKind::FieldAccess:
      return eval_field_access(vm, view<ast::FieldAccess>(expr));
    case SyntaxKind::FuncCall:
      return eval_call(vm, view<ast::FuncCall>(expr));
    case SyntaxKind::Closure:
      return eval_closure_expr(vm, view<ast::Closure>(expr));
    case SyntaxKind::Contextual:
      return Value(eval_contextual(vm, view<ast::Contextual>(expr)));
    case SyntaxKind::LetBinding:
      return eval_let(vm, view<ast::LetBinding>(expr));
    case SyntaxKind::DestructAssignment:
      return eval_destruct_assign(vm, view<ast::DestructAssignment>(expr));
    case SyntaxKind::SetRule:
    case SyntaxKind::ShowRule:
      return rule_refused(node);
    case SyntaxKind::Conditional:
      return eval_conditional(vm, view<ast::Conditional>(expr));
    case SyntaxKind::WhileLoop:
      return eval_while(vm, view<ast::WhileLoop>(expr));
    case SyntaxKind::ForLoop:
      return eval_for(vm, view<ast::ForLoop>(expr));
    case SyntaxKind::FuncReturn:
      return eval_return(vm, view<ast::FuncReturn>(expr));
    case SyntaxKind::ModuleImport:
      return eval_import(vm, view<ast::ModuleImport>(expr));
    case SyntaxKind::ModuleInclude:
      return eval_include(vm, view<ast::ModuleInclude>(expr));
    case SyntaxKind::LoopBreak:
    case SyntaxKind::LoopContinue:
      if (!vm.flow) {
        vm.flow = FlowEvent{node.kind() == SyntaxKind::LoopBreak ? FlowEvent::Kind::Break
                                                                 : FlowEvent::Kind::Continue,
                            node.span(), std::nullopt, false};
      }
      return Value();
    case SyntaxKind::Strong:
    case SyntaxKind::Emph:
    case SyntaxKind::Heading:
    case SyntaxKind::ListItem:
    case SyntaxKind::EnumItem:
    case SyntaxKind::TermItem:
    case SyntaxKind::Raw:
    case SyntaxKind::Link:
    case SyntaxKind::Ref:
    case SyntaxKind::SmartQuote:
      return eval_markup_node(vm, expr);
    case SyntaxKind::Equation:
    case SyntaxKind::Math:
    case SyntaxKind::MathText:
    case SyntaxKind::MathIdent:
    case SyntaxKind::MathFieldAccess:
    case SyntaxKind::MathAlignPoint:
    case SyntaxKind::MathCall:
    case SyntaxKind::MathDelimited:
    case SyntaxKind::MathAttach:
    case SyntaxKind::MathPrimes:
    case SyntaxKind::MathFrac:
    case SyntaxKind::MathRoot:
      return eval_math_node(vm, expr);
    default:
      return not_yet(node);
  }
}

}  // namespace

SourceResult<Value> eval_expr(Vm& vm, ast::Expr expr) {
  auto r = dispatch(vm, expr);
  if (!r) return r;
  const Span span = expr.to_untyped().span();
  // Content and functions without a place of their own take the expression's, set where
  // the value lies: every expression's value passes through here.
  Value& v = *r;
  if (auto* c = std::get_if<library::Content>(&v.repr_mut())) {
    if (c->span().is_detached()) c->set_span(span);
  } else if (auto* f = std::get_if<library::Func>(&v.repr_mut())) {
    if (f->span.is_detached()) f->span = span;
  }
  if (vm.inspected && *vm.inspected == span) vm.trace(v);
  return r;
}

}  // namespace morvane::eval
