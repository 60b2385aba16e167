// Math mode: equations, runs, letters and numbers, identifiers, delimited groups,
// attachments, primes, fractions, roots and math calls with their rows of arguments.

#include <algorithm>
#include <array>
#include <optional>

#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/fields.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/symbol.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/math/elements.hpp"
#include "stack_guard.hpp"
#include "vm.hpp"

namespace morvane::eval {

using syntax::SyntaxKind;
using K = Value::Kind;

namespace {

// Numbers and root indices become text elements, unlike letters, which become symbols. They are
// built anew on each call, without a table like the one in `letter`.
Content text_elem(std::string_view text) {
  return Content::make(library::TextElem{Str{SharedString(text)}});
}

// The symbol of a letter, one block for each letter a thread meets: equations hold the
// same few letters over and over, and a block of their own each would cost an
// allocation, a string and a hash that every copy computes again. The span is the
// handle's and a block is copied before it changes, so no holder sees another's.
Content letter(std::string_view text) {
  constexpr std::size_t kMaxBytes = 4;  // one scalar
  // Longer text would not fit into `bytes`, so it skips the table and gets a block of its own.
  if (text.size() > kMaxBytes) return Content::make(library::SymbolElem{Str{SharedString(text)}});
  struct Slot {
    std::array<char, kMaxBytes> bytes{};
    std::size_t size = 0;
    std::optional<Content> symbol;
  };
  // Letters that share a slot take turns in it.
  thread_local std::array<Slot, 64> slots;
  // The length is the seed, and the cast gives the same hash whether `char` is signed or not. For
  // "x" (byte 120) this is 1 * 131 + 120 = 251, and 251 % 64 picks slot 59. Wrapping on overflow
  // is harmless, since the remainder keeps the index in range.
  std::size_t h = text.size();
  for (const char c : text) h = h * 131 + static_cast<unsigned char>(c);
  Slot& slot = slots[h % slots.size()];
  // A hit needs the same length and the same bytes, because different letters can land in one
  // slot. The test for a missing symbol must stay first: empty text hashes to slot 0 and would
  // match an unused slot, whose size is also 0, and the return below would then read an empty
  // optional.
  if (!slot.symbol || slot.size != text.size() ||
      !std::equal(text.begin(), text.end(), slot.bytes.begin())) {
    // Symbol, size and bytes describe one letter and change together. A slot with a new symbol but
    // old bytes would answer a later lookup with the wrong letter.
    slot.symbol = Content::make(library::SymbolElem{Str{SharedString(text)}});
    slot.size = text.size();
    std::copy(text.begin(), text.end(), slot.bytes.begin());
  }
  return *slot.symbol;
}

// The node must be a MathText, as the conversion is dereferenced untested; both callers look at
// the kind first. Numbers turn into text, all else into a symbol from `letter`.
Content math_text(const syntax::SyntaxNode& node) {
  const auto t = ast::MathText::from_untyped(node)->get();
  if (t.kind == ast::MathTextKind::Kind::Number) return text_elem(t.text);
  return letter(t.text);
}

// The expression's value as content, with the expression's span when it has none.
SourceResult<Content> eval_display(Vm& vm, ast::Expr expr) {
  // Letters, numbers and spaces, most of a run's children, are made here: they need no
  // scope, no stack segment and no value wrapped and unwrapped. An inspected expression
  // takes the usual way, which traces its value.
  if (!vm.inspected) {
    const auto& node = expr.to_untyped();
    if (node.kind() == SyntaxKind::MathText || node.kind() == SyntaxKind::Space) {
      // `dispatch_math` uses the same `math_text`, so a letter or number comes out alike on either
      // way. A change to how one of them is built belongs in that function, not here.
      Content c = node.kind() == SyntaxKind::Space ? shared_space() : math_text(node);
      if (c.span().is_detached()) c.set_span(node.span());
      return c;
    }
  }
  auto v = eval_expr(vm, expr);
  if (!v) return std::unexpected(std::move(v.error()));
  Content c = library::display(*v);
  // Content that already has a span keeps it. A variable holding content made elsewhere therefore
  // still points to where that content came from, not to the place it is used.
  if (c.span().is_detached()) c.set_span(expr.to_untyped().span());
  return c;
}

// The children of a run, each displayed, joined into one sequence.
SourceResult<Content> eval_run(Vm& vm, ast::Math math) {
  std::vector<Content> items;
  // Sized for every child of the node, trivia included: a short run otherwise grows its
  // list four or five times over.
  items.reserve(math.to_untyped().children().size());
  // Children are evaluated in source order. The first failure ends the run, and the items made so
  // far are dropped with the list.
  for (const ast::Expr e : math.exprs()) {
    auto c = eval_display(vm, e);
    if (!c) return std::unexpected(std::move(c.error()));
    items.push_back(std::move(*c));
  }
  return library::sequence(std::move(items));
}

// Looks the name up with the scopes' math lookup and puts a failure on the identifier. The value
// is returned as a copy, since the binding stays in its scope for the next use.
SourceResult<Value> eval_ident(Vm& vm, ast::MathIdent ident) {
  const Span span = ident.to_untyped().span();
  auto b = vm.scopes.get_in_math(ident.as_str());
  if (!b) return std::unexpected(error_at(span, std::move(b.error())));
  if ((*b)->deprecation) {
    // The binding's message is turned into diagnostics at this use and marked as warnings before
    // they reach the sink. The lookup then goes on and still yields the value.
    for (auto d : library::at_span(HintedString(*(*b)->deprecation), span)) {
      d.severity = library::Severity::Warning;
      vm.engine.sink_warn(std::move(d));
    }
  }
  return (*b)->value;
}

// Declared ahead because the two functions call each other: a field access evaluates its target
// through `eval_access`, which may be a field access again.
SourceResult<Value> eval_access(Vm& vm, ast::MathAccess access);

// The target is evaluated before the field is read. For `a.b.c` the outermost call handles `c`,
// asks for `a.b`, which asks for `a`, and the fields are then applied on the way back. Warnings
// and errors about a field sit on its own name, so a reader sees which link of the chain failed.
SourceResult<Value> eval_field(Vm& vm, ast::MathFieldAccess node) {
  auto target = eval_access(vm, node.target());
  if (!target) return target;
  const auto field = node.field();
  const Span field_span = field.to_untyped().span();
  auto sink = library::WarningSink::at(vm.engine, field_span);
  auto v = library::field(*target, field.as_str(), sink);
  if (!v) return std::unexpected(error_at(field_span, v.error().view()));
  return std::move(*v);
}

// A chain `a.b.c` nests to the left; its depth is bounded by the parser's nesting.
SourceResult<Value> eval_access(Vm& vm, ast::MathAccess access) {
  const auto& node = access.to_untyped();
  SourceResult<Value> v = access.variant() == ast::MathAccess::Variant::Ident
                              ? eval_ident(vm, *ast::MathIdent::from_untyped(node))
                              : eval_field(vm, *ast::MathFieldAccess::from_untyped(node));
  // Targets and callees come here directly instead of through `eval_expr`, so an inspected span is
  // traced here too. When `a.b` inside `a.b.c` is inspected, its value is recorded on the way. A
  // failed access has no value to trace.
  if (v && vm.inspected && *vm.inspected == node.span()) vm.trace(*v);
  return v;
}

// `span` covers the whole argument and `value_span` just its value; for `x: 1` the first includes
// the name and the second is the `1`.
void add_arg(std::vector<library::Arg>& out, Span span, std::optional<SharedString> name, Value v,
             Span value_span) {
  out.push_back(library::Arg{span, std::move(name), std::move(v), value_span});
}

// Replaces the positional arguments from `start` on by one array of their values.
void drain_into_array(std::vector<library::Arg>& positional, std::size_t start, Span span) {
  // With values 1, 2, 3 and `start` 1 the list becomes 1, (2, 3). `start` must not exceed the
  // size, as the subtraction is unsigned. With `start` equal to the size, an empty array is added.
  std::vector<Value> items;
  items.reserve(positional.size() - start);
  for (std::size_t i = start; i < positional.size(); ++i)
    items.push_back(std::move(positional[i].value));
  // The arguments whose values were moved out are cut off before the array takes their place.
  // Their single spans go with them; the array gets the span passed in.
  positional.resize(start);
  add_arg(positional, span, std::nullopt, Value(library::array_from(std::move(items))), span);
}

// Appends to the two lists and never clears them, so one call may add none, one or many arguments.
// The caller keeps both lists across all arguments of a call. On failure it gives them up.
SourceResult<void> eval_one_arg(Vm& vm, ast::Arg arg, std::vector<library::Arg>& named,
                                std::vector<library::Arg>& positional) {
  const Span span = arg.to_untyped().span();
  switch (arg.variant()) {
    case ast::Arg::Variant::Pos: {
      // An argument whose syntax is no expression is evaluated as `none` instead of failing here.
      const auto e = ast::Expr::from_untyped(arg.to_untyped()).value_or(ast::Expr::none());
      auto v = eval_expr(vm, e);
      if (!v) return std::unexpected(std::move(v.error()));
      add_arg(positional, span, std::nullopt, std::move(*v), e.to_untyped().span());
      return {};
    }
    case ast::Arg::Variant::Named: {
      const auto n = *arg.as<ast::Named>();
      const auto e = n.expr();
      auto v = eval_expr(vm, e);
      if (!v) return std::unexpected(std::move(v.error()));
      add_arg(named, span, SharedString(n.name().as_str()), std::move(*v), e.to_untyped().span());
      return {};
    }
    case ast::Arg::Variant::Spread: {
      auto v = eval_expr(vm, arg.as<ast::Spread>()->expr());
      if (!v) return std::unexpected(std::move(v.error()));
      switch (v->kind()) {
        // Spreading `none` adds nothing, which lets an optional set of arguments be left out.
        case K::None:
          return {};
        case K::Array:
          // The items have no syntax of their own at the call, so each takes the span of the whole
          // spread, for the argument and for its value. They are copied, as the array may be held
          // elsewhere.
          for (const Value& x : v->get_if<Array>()->items)
            add_arg(positional, span, std::nullopt, x, span);
          return {};
        case K::Dict: {
          const Dict& d = *v->get_if<Dict>();
          // A dictionary without storage is an empty one and adds nothing. Otherwise each entry
          // becomes a named argument, its key being the name.
          if (d.p) {
            for (const auto& [k, x] : d.p->entries) add_arg(named, span, SharedString(k), x, span);
          }
          return {};
        }
        case K::Args:
          // Captured arguments are sorted by whether they have a name. They are copied whole, so
          // they keep the spans they were captured with.
          for (const library::Arg& a : v->get_if<Args>()->items())
            (a.name ? named : positional).push_back(a);
          return {};
        default:
          return std::unexpected(
              error_at(span, "cannot spread " + std::string(library::type_name_of(*v))));
      }
    }
  }
  return {};
}

// Named arguments go first; a semicolon closes the positional arguments of its row into
// one array. Each argument is moved once into its row, so wide matrices stay linear.
SourceResult<Args> eval_math_args(Vm& vm, ast::MathArgs node) {
  // For `(1, 2; 3, 4)` the semicolon after 2 turns the positional list into one array (1, 2) and
  // moves `row_start` to 1. Then 3 and 4 are appended, and the step after the loop packs them,
  // leaving (1, 2), (3, 4). Named arguments go to their own list and so never count as entries of
  // a row.
  std::vector<library::Arg> named;
  std::vector<library::Arg> positional;
  bool row_closed = false;
  std::size_t row_start = 0;
  const Span span = node.to_untyped().span();
  for (const ast::MathRowArg item : node.arg_items()) {
    vm.step();
    // Between two semicolons the parser leaves an empty run: no argument, and no row.
    const auto& arg_node = item.arg.to_untyped();
    if (arg_node.kind() == SyntaxKind::Math && arg_node.children().empty()) continue;
    if (auto r = eval_one_arg(vm, item.arg, named, positional); !r)
      return std::unexpected(std::move(r.error()));
    if (item.ends_row) {
      drain_into_array(positional, row_closed ? row_start : 0, span);
      row_closed = true;
      // The next row begins right behind the array just added, so arrays of closed rows are never
      // packed again.
      row_start = positional.size();
    }
  }
  // Only a call that had a semicolon gets its last row packed: `(1, 2)` stays two plain arguments.
  // After a closing semicolon, as in `(1, 2;)`, nothing follows `row_start`, and no empty row is
  // added.
  if (row_closed && row_start != positional.size()) drain_into_array(positional, row_start, span);
  named.reserve(named.size() + positional.size());
  for (auto& a : positional) named.push_back(std::move(a));
  // The span is left detached as a sign to `eval_math_call`, which then fills in the span of the
  // call.
  return Args(Span::detached(), std::move(named));
}

// Changes only the first match: "a: b:c" with ":" replaced by "\:" gives "a\: b:c". Text without a
// match comes back as it was.
std::string replace_first(std::string text, std::string_view what, std::string_view with) {
  if (const auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// A callee that is no function: the call is shown as the callee and its parenthesized
// arguments. Named and spread arguments make no sense there and are all reported.
SourceResult<Value> show_as_content(Vm& vm, ast::MathCall call, Value callee) {
  const ast::MathArgs args = call.args();
  std::vector<Content> pieces;
  std::vector<SourceDiagnostic> errors;
  const std::string callee_text(call.callee().to_untyped().full_text().view());
  const Span callee_span = call.callee().to_untyped().span();
  // Misuses are gathered instead of returned, so `x(a: 1, ..b)` reports both arguments in one go.
  // Each report also points to the callee, since the real cause is usually that it is not a
  // function.
  const auto misuse = [&](const syntax::SyntaxNode& node, const char* message, std::string hint) {
    auto d = SourceDiagnostic::error(node.span(), SharedString(message));
    d.spanned_hint(SharedString("`" + callee_text + "` is not a function"), callee_span);
    d.hint(SharedString(std::move(hint)));
    errors.push_back(std::move(d));
  };
  // This walks delimiters and spaces as well as arguments, unlike the walk in `eval_math_args`,
  // because the commas and parentheses are to be shown. Each piece gets the span of its own token.
  for (const ast::MathArgItem item : args.content_items()) {
    using Kind = ast::MathArgItem::Kind;
    switch (item.kind) {
      case Kind::Comma:
      case Kind::Semicolon:
      case Kind::LeftParen:
      case Kind::RightParen: {
        Content c = library::symbol_elem_packed(item.delim());
        c.set_span(item.node->span());
        pieces.push_back(std::move(c));
        break;
      }
      case Kind::Space: {
        Content c = Content::make(library::SpaceElem{});
        c.set_span(item.node->span());
        pieces.push_back(std::move(c));
        break;
      }
      case Kind::Arg: {
        const ast::Arg arg = *item.arg;
        const std::string text(arg.to_untyped().full_text().view());
        if (arg.variant() == ast::Arg::Variant::Named) {
          misuse(
              arg.to_untyped(), "named-argument syntax can only be used with functions",
              "to render the colon as text, escape it: `" + replace_first(text, ":", "\\:") + "`");
          break;
        }
        if (arg.variant() == ast::Arg::Variant::Spread) {
          misuse(arg.to_untyped(), "spread-argument syntax can only be used with functions",
                 "to render the dots as text, add a space: `" + replace_first(text, "..", ".. ") +
                     "`");
          break;
        }
        const auto e = ast::Expr::from_untyped(arg.to_untyped()).value_or(ast::Expr::none());
        // Arguments are evaluated as content here, not as call values. A failure returns at once,
        // ahead of the misuses gathered so far.
        auto c = eval_display(vm, e);
        if (!c) return std::unexpected(std::move(c.error()));
        pieces.push_back(std::move(*c));
        break;
      }
    }
  }
  // Checked after the loop so that all misuses are in the list. From here on the pieces are
  // complete.
  if (!errors.empty()) return std::unexpected(Diagnostics(std::move(errors)));
  Content shown = library::display(callee);
  if (shown.span().is_detached()) shown.set_span(callee_span);
  library::LrElem lr;
  // The parentheses are already among the pieces, so the group needs no delimiters added. `a(x)`
  // becomes a sequence of two: the callee `a`, and a group of `(`, `x` and `)` that carries the
  // span of the arguments.
  lr.body = library::sequence(std::move(pieces));
  Content group = Content::make(std::move(lr));
  group.set_span(args.to_untyped().span());
  return Value(library::sequence({std::move(shown), std::move(group)}));
}

// These names are refused only when the target is an array or a dictionary. On another target, a
// field called `insert` goes on to the usual callee lookup.
bool is_collection_mutator(std::string_view name) {
  return name == "push" || name == "pop" || name == "insert" || name == "remove";
}

// First the callee is resolved, to either `func` or, when it cannot be called, the value in
// `shown`. Only then are the arguments evaluated, in the way that fits the outcome. Methods also
// fill `receiver`, which joins the arguments at the end.
SourceResult<Value> eval_math_call(Vm& vm, ast::MathCall call) {
  vm.step();
  const Span span = call.to_untyped().span();
  // Tested before the callee and the arguments are evaluated, so too deep a nesting stops without
  // doing more work at that level.
  if (!vm.engine.route.check_call_depth())
    return std::unexpected(error_at(span, "maximum function call depth exceeded"));
  const ast::MathAccess callee = call.callee();
  std::optional<Func> func;
  std::optional<Value> receiver;
  Span receiver_span = Span::detached();
  Value shown;
  if (callee.variant() == ast::MathAccess::Variant::Ident) {
    auto v = eval_access(vm, callee);
    if (!v) return v;
    if (auto f = library::func_from_value(*v)) {
      func = std::move(*f);
    } else {
      shown = std::move(*v);
    }
  } else {
    const auto access = *ast::MathFieldAccess::from_untyped(callee.to_untyped());
    auto target = eval_access(vm, access.target());
    if (!target) return target;
    const std::string_view name = access.field().as_str();
    // Refused before the field lookup, so the user gets the hint about code mode with the call's
    // own text in it.
    if (is_collection_mutator(name) && (target->kind() == K::Array || target->kind() == K::Dict)) {
      HintedString failure(SharedString("cannot call mutating methods in math"));
      failure.push_hint(SharedString("try using code mode to call the method: `#" +
                                     std::string(call.to_untyped().full_text().view()) + "`"));
      return std::unexpected(error_at(span, std::move(failure)));
    }
    receiver_span = access.target().to_untyped().span();
    const Span field_span = access.field().to_untyped().span();
    // The target is moved into the callee lookup below, yet a field that turns out not to be
    // callable must be read from it afterwards. This copy serves that second read.
    const Value kept = *target;
    auto fc =
        eval_field_callee(vm, access.to_untyped(), name, field_span, std::move(*target), true);
    if (!fc) return std::unexpected(std::move(fc.error()));
    if (fc->kind == FieldCallee::Kind::NotCallable) {
      // The field is there (the callee check read it): shown as the value it holds.
      auto sink = library::WarningSink::at(vm.engine, field_span);
      auto field_value = library::field(kept, name, sink);
      if (!field_value) return std::unexpected(error_at(field_span, field_value.error().view()));
      shown = std::move(*field_value);
    } else {
      func = std::move(fc->func);
      // Only a method takes its target along as an argument. For other callable fields the
      // function alone is kept and the target is dropped.
      if (fc->kind == FieldCallee::Kind::Method) receiver = std::move(fc->target);
    }
  }
  // Must come before `eval_math_args`: showing the call evaluates the arguments itself, and doing
  // both would run their code twice.
  if (!func) return show_as_content(vm, call, std::move(shown));
  auto args = eval_math_args(vm, call.args());
  if (!args) return std::unexpected(std::move(args.error()));
  if (args->span().is_detached()) args->set_span(span);
  if (receiver) {
    // `x.f(a)` is called as f(x, a). Index 0 puts the receiver ahead of all others, named ones
    // included, so it is the first positional argument.
    args->insert(0, args->span(), std::move(*receiver));
    // The inserted argument sits at index 0, so the access is valid. Its value span is set to the
    // target's syntax, so that a complaint about the receiver's value can point to `x` and not to
    // the whole call.
    args->items_mut().make_mut()[0].value_span = receiver_span;
  }
  return call_func(vm, *func, std::move(*args), span);
}

// Evaluates one math node by its kind. Parts go back through `eval_display`, `eval_run` or
// `eval_access`, and a failing part returns its diagnostics before the element is made. Elements
// built here are given no span; `eval_display` adds the expression's span to content that lacks
// one.
SourceResult<Value> dispatch_math(Vm& vm, ast::Expr expr) {
  const auto& node = expr.to_untyped();
  switch (node.kind()) {
    case SyntaxKind::Equation: {
      const auto eq = *ast::Equation::from_untyped(node);
      auto body = eval_run(vm, eq.body());
      if (!body) return std::unexpected(std::move(body.error()));
      library::EquationElem e;
      e.block = eq.block();
      e.body = std::move(*body);
      return Value(Content::make(std::move(e)));
    }
    case SyntaxKind::Math: {
      auto c = eval_run(vm, *ast::Math::from_untyped(node));
      if (!c) return std::unexpected(std::move(c.error()));
      return Value(std::move(*c));
    }
    case SyntaxKind::MathText:
      return Value(math_text(node));
    case SyntaxKind::MathIdent:
    case SyntaxKind::MathFieldAccess:
      return eval_access(vm, *ast::MathAccess::from_untyped(node));
    case SyntaxKind::MathAlignPoint:
      return Value(library::math::shared_align_point());
    case SyntaxKind::MathCall:
      return eval_math_call(vm, *ast::MathCall::from_untyped(node));
    case SyntaxKind::MathDelimited: {
      const auto d = *ast::MathDelimited::from_untyped(node);
      // Opening delimiter, body and closing delimiter are evaluated in source order and joined in
      // the group's body, the same shape `show_as_content` builds.
      auto open = eval_display(vm, d.open());
      if (!open) return std::unexpected(std::move(open.error()));
      auto body = eval_run(vm, d.body());
      if (!body) return std::unexpected(std::move(body.error()));
      auto close = eval_display(vm, d.close());
      if (!close) return std::unexpected(std::move(close.error()));
      library::LrElem lr;
      lr.body = library::sequence({std::move(*open), std::move(*body), std::move(*close)});
      return Value(Content::make(std::move(lr)));
    }
    case SyntaxKind::MathAttach: {
      const auto a = *ast::MathAttach::from_untyped(node);
      library::AttachElem e;
      auto base = eval_display(vm, a.base());
      if (!base) return std::unexpected(std::move(base.error()));
      e.base = std::move(*base);
      if (const auto top = a.top()) {
        auto t = eval_display(vm, *top);
        if (!t) return std::unexpected(std::move(t.error()));
        e.t = std::optional<Content>(std::move(*t));
      }
      // Primes have a slot of their own, apart from the superscript. For `f'^2` the 2 goes to `t`
      // and one prime to `tr`, so neither replaces the other. Parts that are absent leave their
      // optional fields unset.
      if (const auto primes = a.primes()) {
        e.tr = std::optional<Content>(Content::make(library::PrimesElem{primes->count()}));
      }
      if (const auto bottom = a.bottom()) {
        auto b = eval_display(vm, *bottom);
        if (!b) return std::unexpected(std::move(b.error()));
        e.b = std::optional<Content>(std::move(*b));
      }
      return Value(Content::make(std::move(e)));
    }
    case SyntaxKind::MathPrimes:
      return Value(
          Content::make(library::PrimesElem{ast::MathPrimes::from_untyped(node)->count()}));
    case SyntaxKind::MathFrac: {
      const auto f = *ast::MathFrac::from_untyped(node);
      auto num = eval_display(vm, f.num());
      if (!num) return std::unexpected(std::move(num.error()));
      auto denom = eval_display(vm, f.denom());
      if (!denom) return std::unexpected(std::move(denom.error()));
      // When the parser has stripped the parentheses around a part, as for `(a + b)/c`, the
      // content no longer shows it, so the fact is read from the syntax and stored beside it. A
      // part that is not a run, such as a single letter, gives false.
      const auto deparenthesized = [](ast::Expr e) {
        const auto m = ast::Math::from_untyped(e.to_untyped());
        return m && m->was_deparenthesized();
      };
      library::FracElem e;
      e.num = std::move(*num);
      e.denom = std::move(*denom);
      e.num_deparenthesized = deparenthesized(f.num());
      e.denom_deparenthesized = deparenthesized(f.denom());
      return Value(Content::make(std::move(e)));
    }
    case SyntaxKind::MathRoot: {
      const auto r = *ast::MathRoot::from_untyped(node);
      std::optional<Content> index;
      // The index comes from the syntax as a number, so it is turned into text directly and cannot
      // fail: 3 becomes "3". A root without an index passes on an empty optional.
      if (const auto i = r.index()) index = text_elem(std::to_string(*i));
      auto radicand = eval_display(vm, r.radicand());
      if (!radicand) return std::unexpected(std::move(radicand.error()));
      return Value(library::math::root_with_index(std::move(*radicand), std::move(index)));
    }
    default:
      return std::unexpected(error_at(
          node.span(), std::string(syntax::name(node.kind())) + " cannot be evaluated yet"));
  }
}

}  // namespace

// Nested math goes on on a fresh stack segment where the current one ends.
SourceResult<Value> eval_math_node(Vm& vm, ast::Expr expr) {
  // The lambda holds `vm` and `expr` by reference, so it has to run before this function returns.
  // Work added to math evaluation belongs in `dispatch_math`, where it is covered by the stack
  // check too.
  auto body = [&]() -> SourceResult<Value> { return dispatch_math(vm, expr); };
  return with_enough_stack(body, expr.to_untyped().span());
}

}  // namespace morvane::eval
