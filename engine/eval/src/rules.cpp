// Set and show rules: a set rule into a style list, a show rule into a recipe. The code
// and markup sequences apply them to the rest of their block.

#include <algorithm>

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/recipe.hpp"
#include "morvane/library/foundations/showable.hpp"
#include "morvane/library/foundations/styles_list.hpp"
#include "vm.hpp"

namespace morvane::eval {

// The condition, the target and the arguments are evaluated in that order, and the first failure
// ends the rule. A false condition yields an empty list, for which `PendingRules::apply` adds
// nothing, so callers need no special case.
SourceResult<library::Styles> eval_set_rule(Vm& vm, ast::SetRule rule) {
  const Span span = rule.to_untyped().span();
  if (const auto condition = rule.condition()) {
    auto v = eval_expr(vm, *condition);
    if (!v) return std::unexpected(std::move(v.error()));
    auto b = library::Cast<bool>::from(*v);
    if (!b) return std::unexpected(error_at(condition->to_untyped().span(), std::move(b.error())));
    // A false condition leaves the target and its arguments unevaluated.
    if (!*b) return library::Styles{};
  }
  const ast::Expr target = rule.target();
  auto v = eval_expr(vm, target);
  if (!v) return std::unexpected(std::move(v.error()));
  auto f = library::func_from_value(*v);
  if (!f) {
    // Adds to the error in place, so it has to run before the error is moved out.
    hint_if_shadowed_std(vm, target, f.error());
    return std::unexpected(error_at(target.to_untyped().span(), std::move(f.error())));
  }
  // The cast above can yield a function without an element. Such a function has no properties to
  // set, and the element pointer is dereferenced below.
  if (f->element() == nullptr) {
    return std::unexpected(
        error_at(target.to_untyped().span(), "only element functions can be used in set rules"));
  }
  auto args = eval_args(vm, rule.args());
  if (!args) return std::unexpected(std::move(args.error()));
  if (args->span().is_detached()) args->set_span(span);
  auto styles = library::Element(*f->element()).set(vm.engine, *args);
  if (!styles) return std::unexpected(std::move(styles.error()));
  return std::move(*styles).spanned(span).liftable();
}

// For `show: f` the recipe leaves here without a selector, and `PendingRules::apply` then
// transforms the content at once instead of storing a style.
SourceResult<library::Recipe> eval_show_rule(Vm& vm, ast::ShowRule rule) {
  const Span span = rule.to_untyped().span();
  library::Recipe recipe;
  recipe.span = span;
  std::optional<library::Selector> selector;
  if (const auto sel = rule.selector()) {
    auto v = eval_expr(vm, *sel);
    if (!v) return std::unexpected(std::move(v.error()));
    auto s = library::Cast<library::ShowableSelector>::from(*v);
    if (!s) {
      hint_if_shadowed_std(vm, *sel, s.error());
      return std::unexpected(error_at(sel->to_untyped().span(), std::move(s.error())));
    }
    // Kept beside the recipe's value form because the page check at the end needs the selector's
    // kind and element.
    selector = s->selector;
    recipe.selector = library::Cast<library::ShowableSelector>::into(*s);
  }
  const ast::Expr transform = rule.transform();
  if (const auto set = transform.as<ast::SetRule>()) {
    // For `show x: set ..` the set rule runs here, once, and its styles are stored. A false
    // condition in it leaves an empty style list as the transformation.
    auto styles = eval_set_rule(vm, *set);
    if (!styles) return std::unexpected(std::move(styles.error()));
    recipe.transform.v = std::move(*styles);
  } else {
    auto v = eval_expr(vm, transform);
    if (!v) return std::unexpected(std::move(v.error()));
    auto t = library::Cast<library::Transformation>::from(*v);
    if (!t) return std::unexpected(error_at(transform.to_untyped().span(), std::move(t.error())));
    recipe.transform = std::move(*t);
  }
  // Pages are styled by set rules only; a show rule on them would silently do nothing.
  if (selector && selector->kind() == library::Selector::Kind::Elem &&
      selector->node().elem != nullptr && std::string_view(selector->node().elem->name) == "page") {
    warn_at(vm.engine, span, "`show page` is not supported and has no effect",
            {"customize pages with `set page(..)` instead"});
  }
  return recipe;
}

SourceResult<void> PendingRules::apply(Vm& vm, Rule rule) {
  if (auto* styles = std::get_if<library::Styles>(&rule)) {
    const auto& list = styles->list;
    // Pushed back to front: with c pending, a list [a, b] gives [c, b, a], which `take` turns into
    // [a, b, c]. The list keeps its own order and lands ahead of the older rules.
    for (auto it = list.end(); it != list.begin();) reversed_.push_back(*--it);
    return {};
  }
  auto& recipe = std::get<library::Recipe>(rule);
  // A recipe with a selector is one more style; one without transforms the rest now.
  if (recipe.selector) {
    reversed_.emplace_back(std::move(recipe));
    return {};
  }
  // Taking first puts the pending styles on the content, so they end up inside the recipe. `base_`
  // is refilled only on success.
  auto shown = library::styled_with_recipe(take(), vm.engine, std::move(recipe));
  if (!shown) return std::unexpected(std::move(shown.error()));
  base_ = std::move(*shown);
  return {};
}

Content PendingRules::take() {
  if (reversed_.empty()) return std::move(base_);
  std::reverse(reversed_.begin(), reversed_.end());
  // The exchange leaves `reversed_` empty, so rules applied after a transforming recipe start a
  // new run around its result.
  return library::styled_with_map(std::move(base_), library::Styles(std::exchange(reversed_, {})));
}

}  // namespace morvane::eval
