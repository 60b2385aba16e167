// Markup: the expressions of a text-mode node collected into one sequence.

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/label.hpp"
#include "vm.hpp"

namespace morvane::eval {

using syntax::SyntaxKind;

namespace {

// A label goes to the nearest content before it that is not a space, a paragraph break
// or a tag; never to content after it.
void attach_label(Vm& vm, std::vector<Content>& seq, library::LabelValue label, Span span) {
  for (auto it = seq.rbegin(); it != seq.rend(); ++it) {
    if (it->elem().can_type_id(library::type_id<library::Unlabellable>())) continue;
    if (it->label()) {
      warn_at(vm.engine, it->span(), "content labelled multiple times",
              {"only the last label is used, the rest are ignored"});
    }
    it->set_label(library::Label{label.name.into_raw()});
    return;
  }
  warn_at(vm.engine, span, "label `" + library::label_repr(label) + "` is not attached to anything");
}

}  // namespace

namespace {

// The rest of a markup node from `it`; a rule hands the rest of the same iterator to a
// nested call and styles what it returns, so every expression is evaluated once.
SourceResult<Content> eval_markup_rest(Vm& vm, MarkupIter& it, MarkupIter end, std::size_t room) {
  auto outer = std::exchange(vm.flow, std::nullopt);
  std::vector<Content> seq;
  seq.reserve(room);
  for (; it != end; ++it) {
    const ast::Expr expr = *it;
    const auto& node = expr.to_untyped();
    if (const auto set = expr.as<ast::SetRule>()) {
      auto styles = eval_set_rule(vm, *set);
      if (!styles) return std::unexpected(std::move(styles.error()));
      if (vm.flow) break;
      auto rest = eval_markup_rest(vm, ++it, end, room);
      if (!rest) return rest;
      seq.push_back(library::styled_with_map(std::move(*rest), std::move(*styles)));
      break;
    }
    if (const auto show = expr.as<ast::ShowRule>()) {
      auto recipe = eval_show_rule(vm, *show);
      if (!recipe) return std::unexpected(std::move(recipe.error()));
      if (vm.flow) break;
      auto rest = eval_markup_rest(vm, ++it, end, room);
      if (!rest) return rest;
      auto shown = library::styled_with_recipe(std::move(*rest), vm.engine, std::move(*recipe));
      if (!shown) return shown;
      seq.push_back(std::move(*shown));
      break;
    }
    auto v = eval_expr(vm, expr);
    if (!v) return std::unexpected(std::move(v.error()));
    if (const auto* label = v->get_if<library::LabelValue>()) {
      attach_label(vm, seq, *label, node.span());
    } else {
      Content c = library::display(*v);
      if (c.span().is_detached()) c.set_span(node.span());
      seq.push_back(std::move(c));
    }
    if (vm.flow) break;
  }
  if (outer) vm.flow = std::move(outer);
  return library::sequence(std::move(seq));
}

}  // namespace

SourceResult<Content> eval_markup(Vm& vm, ast::Markup markup) {
  const auto exprs = markup.exprs();
  auto it = exprs.begin();
  return eval_markup_rest(vm, it, exprs.end(), markup.to_untyped().children().size());
}

SourceResult<Content> eval_markup_block(Vm& vm, ast::ContentBlock block) {
  vm.scopes.enter();
  auto c = eval_markup(vm, block.body());
  if (c) vm.scopes.exit();
  return c;
}

}  // namespace morvane::eval
