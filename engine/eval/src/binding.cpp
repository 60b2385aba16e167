// `let` bindings and destructuring, over one pattern walker with two actions.

#include <unordered_set>

#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "vm.hpp"

namespace morvane::eval {

using syntax::SyntaxKind;
using K = Value::Kind;

namespace {

// Binds identifiers; any other leaf is refused.
struct BindAction {
  // The value goes to the identifier as a new binding, so a pattern leaf such as `a.b` has no
  // meaning here, though `AssignAction` accepts it.
  SourceResult<void> operator()(Vm& vm, ast::Expr expr, Value value) const {
    if (auto ident = expr.as<ast::Ident>()) {
      vm.bind(*ident, std::move(value));
      return {};
    }
    return std::unexpected(error_at(expr.to_untyped().span(), "cannot assign to this expression"));
  }
};

// Writes through the leaf's place.
struct AssignAction {
  // The place is resolved right before the write and not kept, so writing one leaf cannot
  // invalidate a pointer held for the next.
  SourceResult<void> operator()(Vm& vm, ast::Expr expr, Value value) const {
    auto place = access(vm, expr);
    if (!place) return std::unexpected(std::move(place.error()));
    **place = std::move(value);
    return {};
  }
};

// Explains a length mismatch. The spread is left out of the count, as it may take nothing: `(a,
// b)` against 3 elements gives `too many` and `2 elements`, while `(a, b, ..c)` against 1 gives
// `not enough` and `at least 2 elements`.
Diagnostics wrong_number_of_elements(ast::Destructuring d, std::size_t len) {
  std::size_t count = 0;
  bool spread = false;
  for (const auto item : d.items()) {
    if (item.variant() == ast::DestructuringItem::Variant::Pattern) ++count;
    if (item.variant() == ast::DestructuringItem::Variant::Spread) spread = true;
  }
  const char* quantifier = len > count ? "too many" : "not enough";
  std::string expected;
  if (spread) {
    expected =
        count == 1 ? "at least 1 element" : "at least " + std::to_string(count) + " elements";
  } else if (count == 0) {
    expected = "an empty array";
  } else if (count == 1) {
    expected = "a single element";
  } else {
    expected = std::to_string(count) + " elements";
  }
  auto e = SourceDiagnostic::error(
      d.to_untyped().span(), SharedString(std::string(quantifier) + " elements to destructure"));
  e.hint(SharedString("the provided array has a length of " + std::to_string(len) +
                      ", but the pattern expects " + expected));
  return Diagnostics({std::move(e)});
}

// Declared ahead because the array and dictionary walkers recurse into it for nested patterns.
template <class Action>
SourceResult<void> destructure_impl(Vm& vm, ast::Pattern pattern, Value value,
                                    const Action& action);

// Walks the items from left to right, with `i` as the next unread element and `k` as the number of
// items, spread included. Leaves are acted on as they are met, so those before a mismatch have
// already been bound or assigned when the error returns.
template <class Action>
SourceResult<void> destructure_array(Vm& vm, ast::Destructuring d, const Array& a,
                                     const Action& action) {
  const std::size_t n = a.items.size();
  std::size_t k = 0;
  for ([[maybe_unused]] const auto item : d.items()) ++k;
  std::size_t i = 0;
  for (const auto item : d.items()) {
    switch (item.variant()) {
      case ast::DestructuringItem::Variant::Pattern: {
        if (i >= n) return std::unexpected(wrong_number_of_elements(d, n));
        auto r = destructure_impl(vm, *item.pattern(), a.items[i], action);
        if (!r) return r;
        ++i;
        break;
      }
      case ast::DestructuringItem::Variant::Named:
        return std::unexpected(
            error_at(item.to_untyped().span(), "cannot destructure named pattern from an array"));
      case ast::DestructuringItem::Variant::Spread: {
        // The subtraction below is unsigned and would wrap if the other items alone outnumbered
        // the elements.
        if (k > n + 1) return std::unexpected(wrong_number_of_elements(d, n));
        // The spread takes what the other `k - 1` items leave. For `(a, ..r, z)` and 5 elements,
        // `k` is 3 and `sink` is 3: `r` gets indices 1 to 3, and `i` moves to 4 for `z`. With 2
        // elements `sink` is 0 and `r` is an empty array.
        const std::size_t sink = n + 1 - k;
        if (i + sink > n) return std::unexpected(wrong_number_of_elements(d, n));
        // A bare `..` has no target, but its elements still count as consumed below.
        if (auto e = item.as<ast::Spread>()->sink_expr()) {
          std::vector<Value> items(a.items.begin() + static_cast<std::ptrdiff_t>(i),
                                   a.items.begin() + static_cast<std::ptrdiff_t>(i + sink));
          auto r = action(vm, *e, Value(Array{utils::CowVec<Value>(std::move(items))}));
          if (!r) return r;
        }
        i += sink;
        break;
      }
    }
  }
  // Without a spread, elements may remain unread; they are an error here, unlike surplus keys in a
  // dictionary.
  if (i < n) return std::unexpected(wrong_number_of_elements(d, n));
  return {};
}

// Matches by key, so the order of the items does not decide what they receive. `used` collects the
// keys taken, and a spread gets the rest.
template <class Action>
SourceResult<void> destructure_dict(Vm& vm, ast::Destructuring d, const Dict& dict,
                                    const Action& action) {
  std::unordered_set<std::string> used;
  std::optional<ast::Expr> sink;
  for (const auto item : d.items()) {
    switch (item.variant()) {
      case ast::DestructuringItem::Variant::Pattern: {
        const auto p = *item.pattern();
        // A bare identifier serves as both key and target. Any other unnamed pattern offers no key
        // to look up, so it is refused.
        const auto ident = p.variant() == ast::Pattern::Variant::Normal
                               ? ast::Ident::from_untyped(p.to_untyped())
                               : std::nullopt;
        if (!ident) {
          return std::unexpected(error_at(item.to_untyped().span(),
                                          "cannot destructure unnamed pattern from dictionary"));
        }
        const Value* v = dict.get(ident->as_str());
        if (v == nullptr) {
          return std::unexpected(
              error_at(ident->to_untyped().span(),
                       "dictionary does not contain key " + library::repr_str(ident->as_str())));
        }
        auto r = action(vm, *ast::Expr::from_untyped(ident->to_untyped()), *v);
        if (!r) return r;
        used.emplace(ident->as_str());
        break;
      }
      case ast::DestructuringItem::Variant::Named: {
        const auto named = *item.as<ast::Named>();
        const Value* v = dict.get(named.name().as_str());
        if (v == nullptr) {
          return std::unexpected(error_at(
              named.name().to_untyped().span(),
              "dictionary does not contain key " + library::repr_str(named.name().as_str())));
        }
        // In `key: pattern` the name only selects the value; the pattern may itself be nested,
        // hence the recursion.
        auto r = destructure_impl(vm, named.pattern(), *v, action);
        if (!r) return r;
        used.emplace(named.name().as_str());
        break;
      }
      case ast::DestructuringItem::Variant::Spread:
        // Only remembered here, since the remaining keys are known once the other items are done.
        // `(..rest, a)` thus leaves `a` out of `rest`, just as `(a, ..rest)` does.
        sink = item.as<ast::Spread>()->sink_expr();
        break;
    }
  }
  if (sink) {
    Dict rest;
    if (dict.p) {
      for (const auto& [k, v] : dict.p->entries) {
        if (!used.contains(k.str())) library::dict_insert(rest, k.str(), v);
      }
    }
    return action(vm, *sink, Value(std::move(rest)));
  }
  // Keys that no item asked for are ignored when there is no spread to receive them.
  return {};
}

// Peels one layer of the pattern: a plain leaf goes to the action, a placeholder drops the value,
// and parentheses are unwrapped. A destructuring goes on by the value's type; the walkers borrow
// from `value`, which this call keeps alive until they return.
template <class Action>
SourceResult<void> destructure_impl(Vm& vm, ast::Pattern pattern, Value value,
                                    const Action& action) {
  switch (pattern.variant()) {
    case ast::Pattern::Variant::Normal:
      return action(vm, ast::Expr::from_untyped(pattern.to_untyped()).value_or(ast::Expr::none()),
                    std::move(value));
    case ast::Pattern::Variant::Placeholder:
      return {};
    case ast::Pattern::Variant::Parenthesized:
      return destructure_impl(vm, ast::Parenthesized::from_untyped(pattern.to_untyped())->pattern(),
                              std::move(value), action);
    case ast::Pattern::Variant::Destructuring:
      break;
  }
  const auto d = *ast::Destructuring::from_untyped(pattern.to_untyped());
  if (const Array* a = value.get_if<Array>()) return destructure_array(vm, d, *a, action);
  if (const Dict* m = value.get_if<Dict>()) return destructure_dict(vm, d, *m, action);
  return std::unexpected(
      error_at(pattern.to_untyped().span(),
               "cannot destructure " + std::string(library::type_name_of(value))));
}

}  // namespace

SourceResult<void> destructure(Vm& vm, ast::Pattern pattern, Value value) {
  return destructure_impl(vm, pattern, std::move(value), BindAction{});
}

// Without an initialiser the pattern receives the default `Value`.
SourceResult<Value> eval_let(Vm& vm, ast::LetBinding node) {
  Value value;
  if (auto init = node.init()) {
    auto v = eval_expr(vm, *init);
    if (!v) return v;
    value = std::move(*v);
  }
  // If the initialiser left a control flow event pending, nothing is bound and the event stays for
  // the caller to handle.
  if (vm.flow) return Value();
  const auto kind = node.kind();
  // The closure form carries a name instead of a pattern, so it is bound directly without the
  // pattern walker.
  if (kind.closure) {
    if (kind.name) vm.bind(*kind.name, std::move(value));
    return Value();
  }
  auto r = destructure(vm, kind.pattern.value_or(ast::Pattern::none()), std::move(value));
  if (!r) return std::unexpected(std::move(r.error()));
  return Value();
}

// The right side is evaluated in full before the first write, which makes swaps work: with `a` = 1
// and `b` = 2, `(a, b) = (b, a)` first builds the array (2, 1), then writes 2 to `a` and 1 to `b`.
SourceResult<Value> eval_destruct_assign(Vm& vm, ast::DestructAssignment node) {
  auto v = eval_expr(vm, node.value());
  if (!v) return v;
  auto r = destructure_impl(vm, node.pattern(), std::move(*v), AssignAction{});
  if (!r) return std::unexpected(std::move(r.error()));
  return Value();
}

}  // namespace morvane::eval
