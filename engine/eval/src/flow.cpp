// Conditionals, loops and the flow events that leave them.

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/str.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/timing/timing.hpp"
#include "vm.hpp"

namespace morvane::eval {

using syntax::SyntaxKind;
using syntax::SyntaxNode;
using K = Value::Kind;

// Evaluates returns, conditionals and the two loop forms around one shared slot, vm.flow, which
// holds at most one pending break, continue or return. A body leaves its event in that slot, and
// after a pass the loop reads it through settle_loop_event, which consumes break and continue but
// leaves a return for the code further out. A loop first moves an event that was already pending
// out of the slot and puts it back on a normal finish, so its own body starts with none. What the
// passes produce is folded into a single output with join_into.
library::HintedStrResult<void> join_into(Value& out, Value v);

namespace {

constexpr std::uint64_t kMaxWhileIterations = 10'000;

SourceResult<bool> condition(Vm& vm, ast::Expr expr) {
  auto v = eval_expr(vm, expr);
  if (!v) return std::unexpected(std::move(v.error()));
  // The cast decides which values count as a condition; its failure is placed on the condition
  // expression, not on the whole statement.
  return library::at(library::Cast<bool>::from(*v), expr.to_untyped().span());
}

// A return raised inside a branch or loop body depends on a condition or an item, and the flag
// keeps that fact on the event after control has left the construct. Break and continue carry no
// such mark.
void mark_conditional(Vm& vm) {
  if (vm.flow && vm.flow->kind == FlowEvent::Kind::Return) vm.flow->conditional = true;
}

// Walks without recursion: conditions can nest as deep as the parser allows.
bool is_invariant(const SyntaxNode& root) {
  std::vector<const SyntaxNode*> stack{&root};
  while (!stack.empty()) {
    const SyntaxNode* n = stack.back();
    stack.pop_back();
    switch (n->kind()) {
      case SyntaxKind::Ident:
      case SyntaxKind::MathIdent:
        return false;
      // Only the target is pushed, so the name of the field itself cannot make the answer false.
      case SyntaxKind::FieldAccess:
        stack.push_back(&ast::FieldAccess::from_untyped(*n)->target().to_untyped());
        break;
      // A plain call such as f() has an identifier as its callee and so counts as variable, while
      // a method call on a literal, such as "a".len(), comes down to the literal and stays
      // invariant.
      case SyntaxKind::FuncCall: {
        const auto call = *ast::FuncCall::from_untyped(*n);
        stack.push_back(&call.callee().to_untyped());
        for (const auto& c : call.args().to_untyped().children()) stack.push_back(&c);
        break;
      }
      default:
        for (const auto& c : n->children()) stack.push_back(&c);
    }
  }
  return true;
}

// A break or return anywhere below counts, even one that belongs to a nested loop or closure.
// Erring towards true is harmless: the loop then merely loses the early error and still meets the
// iteration limit.
bool can_diverge(const SyntaxNode& root) {
  std::vector<const SyntaxNode*> stack{&root};
  while (!stack.empty()) {
    const SyntaxNode* n = stack.back();
    stack.pop_back();
    if (n->kind() == SyntaxKind::Break || n->kind() == SyntaxKind::Return) return true;
    for (const auto& c : n->children()) stack.push_back(&c);
  }
  return false;
}

// What the body's event means for the loop: true to stop.
bool settle_loop_event(Vm& vm) {
  if (!vm.flow) return false;
  switch (vm.flow->kind) {
    case FlowEvent::Kind::Continue:
      vm.flow.reset();
      return false;
    case FlowEvent::Kind::Break:
      vm.flow.reset();
      return true;
    // The event stays in vm.flow, so an enclosing loop meets it in its own check and stops too.
    case FlowEvent::Kind::Return:
      return true;
  }
  return true;
}

}  // namespace

SourceResult<Value> eval_return(Vm& vm, ast::FuncReturn node) {
  // Left empty for a bare return, which keeps it apart from a return whose body was evaluated to a
  // value.
  std::optional<Value> value;
  if (auto body = node.body()) {
    auto v = eval_expr(vm, *body);
    if (!v) return v;
    value = std::move(*v);
  }
  // The first event wins. If the body of this return itself returns 1, the inner event is already
  // stored here and the outer one is dropped.
  if (!vm.flow)
    vm.flow = FlowEvent{FlowEvent::Kind::Return, node.to_untyped().span(), std::move(value), false};
  return Value();
}

SourceResult<Value> eval_conditional(Vm& vm, ast::Conditional node) {
  auto c = condition(vm, node.condition());
  if (!c) return std::unexpected(std::move(c.error()));
  // This default stands when the condition is false and there is no else branch.
  SourceResult<Value> out = Value();
  if (*c) {
    out = eval_expr(vm, node.if_body());
  } else if (auto e = node.else_body()) {
    out = eval_expr(vm, *e);
  }
  if (!out) return out;
  mark_conditional(vm);
  return out;
}

SourceResult<Value> eval_while(Vm& vm, ast::WhileLoop node) {
  const timing::TimingScope scope("while loop", node.to_untyped().span());
  auto outer = std::exchange(vm.flow, std::nullopt);
  Value output;
  std::uint64_t count = 0;
  const ast::Expr cond = node.condition();
  const ast::Expr body = node.body();
  while (true) {
    vm.step();
    auto c = condition(vm, cond);
    if (!c) return std::unexpected(std::move(c.error()));
    if (!*c) break;
    // Asked once, when the condition has just proved true: a loop over 1 < 2 without break or
    // return fails here before its first pass, while one over false has already left above.
    if (count == 0 && is_invariant(cond.to_untyped()) && !can_diverge(body.to_untyped())) {
      return std::unexpected(error_at(cond.to_untyped().span(), "condition is always true"));
    }
    // The condition is tested first, so a loop may finish after exactly 10,000 passes; it fails
    // only if the condition still holds when a further pass would begin.
    if (count >= kMaxWhileIterations) {
      return std::unexpected(error_at(node.to_untyped().span(), "loop seems to be infinite"));
    }
    auto v = eval_expr(vm, body);
    if (!v) return v;
    // Joined before the event is looked at, so the value of a pass that ends in break or continue
    // still reaches the output.
    if (auto j = join_into(output, std::move(*v)); !j) {
      return std::unexpected(error_at(body.to_untyped().span(), std::move(j.error())));
    }
    if (settle_loop_event(vm)) break;
    ++count;
  }
  // The event from before the loop takes the place of one raised inside it, in line with
  // eval_return, where the earlier event also wins.
  if (outer) vm.flow = std::move(outer);
  mark_conditional(vm);
  return output;
}

namespace {

// Runs the body once per item; false when the loop ends early or failed (the failure,
// if any, is in `failure`).
// The pattern and body are found once: each is a walk over the loop's children, which
// cost as much as a small body itself when done for every item.
struct ForRun {
  // Members are initialised in the order they are declared, and ident is computed from pattern, so
  // pattern has to stay declared ahead of it.
  ForRun(Vm& vm, ast::ForLoop node)
      : vm(vm), pattern(node.pattern()), body(node.body()), ident(plain_ident(pattern)) {}

  Vm& vm;
  ast::Pattern pattern;
  ast::Expr body;
  // A pattern that is one name binds the item straight away.
  std::optional<ast::Ident> ident;
  Value output;
  // Lets item answer with a plain bool: a break and an error both give false, and eval_for reads
  // this field to tell them apart.
  std::optional<Diagnostics> failure;

  // Empty for placeholders, destructuring patterns and normal patterns that are not an identifier;
  // item sends those through destructure.
  static std::optional<ast::Ident> plain_ident(ast::Pattern p) {
    if (p.variant() != ast::Pattern::Variant::Normal) return std::nullopt;
    return ast::Ident::from_untyped(p.to_untyped());
  }

  bool item(Value v) {
    vm.step();
    if (ident) {
      vm.bind(*ident, std::move(v));
    } else if (auto b = destructure(vm, pattern, std::move(v)); !b) {
      failure = std::move(b.error());
      return false;
    }
    auto out = eval_expr(vm, body);
    if (!out) {
      failure = std::move(out.error());
      return false;
    }
    if (auto j = join_into(output, std::move(*out)); !j) {
      failure = error_at(body.to_untyped().span(), std::move(j.error()));
      return false;
    }
    return !settle_loop_event(vm);
  }
};

}  // namespace

SourceResult<Value> eval_for(Vm& vm, ast::ForLoop node) {
  const timing::TimingScope scope("for loop", node.to_untyped().span());
  auto outer = std::exchange(vm.flow, std::nullopt);
  auto iterable = eval_expr(vm, node.iterable());
  if (!iterable) return iterable;
  const auto pattern = node.pattern();
  const bool destructuring = pattern.variant() == ast::Pattern::Variant::Destructuring;
  const bool plain = pattern.variant() == ast::Pattern::Variant::Normal ||
                     pattern.variant() == ast::Pattern::Variant::Placeholder;
  const auto kind = iterable->kind();
  if (kind == K::Str || kind == K::Bytes) {
    if (destructuring) {
      return std::unexpected(error_at(
          pattern.to_untyped().span(),
          "cannot destructure values of " + std::string(library::type_name_of(*iterable))));
    }
  }
  if (!(kind == K::Array || kind == K::Dict || ((kind == K::Str || kind == K::Bytes) && plain))) {
    return std::unexpected(
        error_at(node.iterable().to_untyped().span(),
                 "cannot loop over " + std::string(library::type_name_of(*iterable))));
  }
  // One scope serves the whole loop: the pattern's names are bound again for the next item instead
  // of getting a fresh scope.
  vm.scopes.enter();
  ForRun run(vm, node);
  switch (kind) {
    case K::Str: {
      const Str& s = *iterable->get_if<Str>();
      auto ends = library::cluster_ends(s.text.view());
      if (!ends)
        return std::unexpected(error_at(node.iterable().to_untyped().span(), ends.error().view()));
      std::size_t start = 0;
      // The offsets are cluster ends, so a piece runs from the previous end to this one. For "ab"
      // the ends are 1 and 2, which gives the one-byte pieces at 0 and 1.
      for (std::size_t end : *ends) {
        if (!run.item(Value(Str{SharedString(s.text.view().substr(start, end - start))}))) break;
        start = end;
      }
      break;
    }
    case K::Bytes: {
      const auto bytes = iterable->get_if<library::Bytes>()->view();
      for (unsigned char b : bytes) {
        if (!run.item(Value(static_cast<std::int64_t>(b)))) break;
      }
      break;
    }
    case K::Array: {
      // Moved out of the evaluated value so that this function does not itself count as a second
      // holder of the items.
      Array a = std::move(std::get<Array>(iterable->repr_mut()));
      // With no other holder the items can be moved into the body. Otherwise they are copied,
      // since a variable may still refer to the same array.
      if (a.items.is_unique()) {
        for (Value& v : a.items.make_mut()) {
          if (!run.item(std::move(v))) break;
        }
      } else {
        for (const Value& v : a.items) {
          if (!run.item(v)) break;
        }
      }
      break;
    }
    case K::Dict: {
      const Dict d = *iterable->get_if<Dict>();
      // A null pointer is an empty dictionary, so the body does not run.
      if (d.p) {
        for (const auto& [k, v] : d.p->entries) {
          // An entry reaches the body as a two-element array, so a pattern of two names takes it
          // apart and a single name receives the pair.
          std::vector<Value> pair{Value(Str{SharedString(k)}), v};
          if (!run.item(Value(Array{utils::CowVec<Value>(std::move(pair))}))) break;
        }
      }
      break;
    }
    default:
      break;
  }
  if (run.failure) return std::unexpected(std::move(*run.failure));
  vm.scopes.exit();
  if (outer) vm.flow = std::move(outer);
  mark_conditional(vm);
  // The output is a member of run, not a local variable, so without the explicit move it would be
  // copied.
  return std::move(run.output);
}

}  // namespace morvane::eval
